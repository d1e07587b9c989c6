// The Amap and Baidu place APIs' JSON replies, as any bytes, through their readers and classifiers.

#include "Replies.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(fuzz::text(data, size));
  const SearchResult amap = readAmapApiPlaces(body, "咖啡");
  fuzz::checkPage(MapSource::Amap, amap, body, true);
  fuzz::checkVerdict(classifyAmapApiReply(body), body);
  const SearchResult baidu = readBaiduApiPlaces(body);
  fuzz::checkPage(MapSource::Baidu, baidu, body, true);
  fuzz::checkVerdict(classifyBaiduApiReply(body), body);
  fuzz::checkVerdict(classifyBaiduRectangleReply(body), body);
  return 0;
}
