// The Amap place search's replies, as any bytes, through its reader and classifier.

#include "Replies.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(fuzz::text(data, size));
  const SearchResult page = readAmapPlaces(body, "咖啡");
  if (page.noResults) FUZZ_CHECK(page.places.empty());
  fuzz::checkPage(MapSource::Amap, page, body);
  fuzz::checkVerdict(classifyAmapPlaceReply(body), body);
  return 0;
}
