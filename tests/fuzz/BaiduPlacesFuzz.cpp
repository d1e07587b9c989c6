// The Baidu city lookup's and place search's replies, as any bytes, through their readers and
// classifiers.

#include "Replies.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(fuzz::text(data, size));
  if (auto code = readBaiduCityCode(body))
    FUZZ_CHECK(!code->empty() && code->find_first_not_of("0123456789") == std::string::npos);
  fuzz::checkPage(MapSource::Baidu, readBaiduPlaces(body, "合肥"), body);
  fuzz::checkVerdict(classifyBaiduLookupReply(body), body);
  fuzz::checkVerdict(classifyBaiduPlaceReply(body), body);
  return 0;
}
