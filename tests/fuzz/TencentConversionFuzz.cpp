// The Tencent coordinate conversion's replies, as any bytes, through its reader and classifier.

#include "Replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tessary::fuzz::checkCoordinateReply(tessary::tencentConversion(), tessary::fuzz::text(data, size));
  return 0;
}
