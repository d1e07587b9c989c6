// The status and message every Tencent reply opens with, as any bytes.

#include "Replies.h"
#include "net/TencentStatus.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(fuzz::text(data, size));
  const auto status = readTencentStatus(body);
  const ReplyVerdict verdict = classifyTencentReply(body);
  FUZZ_CHECK(status.has_value() == (verdict.kind != ReplyKind::Unreadable));
  if (status) {
    FUZZ_CHECK(!status->message.empty());
    if (isValidUtf8(body)) FUZZ_CHECK(isValidUtf8(status->message));
  }
  fuzz::checkVerdict(verdict, body);
  return 0;
}
