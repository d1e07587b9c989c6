// The Baidu city lookup's and place search's replies, as any bytes, through their readers and
// classifiers.

#include "Replies.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(fuzz::text(data, size));
  const CityLookup lookup = readBaiduCityLookup(body);
  if (lookup.code) FUZZ_CHECK(!lookup.code->empty() && lookup.code->find_first_not_of("0123456789") == std::string::npos);
  if (isValidUtf8(body)) FUZZ_CHECK(isValidUtf8(lookup.refusal));
  fuzz::checkPage(MapSource::Baidu, readBaiduPlaces(body, "合肥"), body);
  fuzz::checkVerdict(classifyBaiduLookupReply(body), body);
  fuzz::checkVerdict(classifyBaiduPlaceReply(body), body);
  return 0;
}
