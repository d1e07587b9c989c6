// The Tencent place search's replies, as any bytes, through its reader (places and "count")
// and the classifier all Tencent services share.

#include "Replies.h"
#include "net/TencentStatus.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(fuzz::text(data, size));
  const SearchResult page = readTencentPlaces(body);
  fuzz::checkPage(MapSource::Tencent, page, body);
  if (page.totalCount) FUZZ_CHECK(pagesFor(*page.totalCount, 20) >= 0);
  fuzz::checkVerdict(classifyTencentReply(body), body);
  return 0;
}
