#include "net/TencentStatus.h"

#include "net/PatternMatcher.h"
#include "text/TextServices.h"

namespace tessary {

namespace {
constexpr const char* kStatusPattern = "\"status\": (-?\\d{1,9})";
constexpr const char* kMessagePattern = "message\": \"(.*?)\"";
}  // namespace

std::optional<TencentStatus> readTencentStatus(std::string_view body) {
  PatternMatcher status;
  status.run(kStatusPattern, body, false, false, false);
  if (status.count() == 0) return std::nullopt;
  TencentStatus result;
  result.code = std::stol(status.groupText(0, 0));
  PatternMatcher message;
  message.run(kMessagePattern, body, false, false, false);
  result.message = decodeEscapes(message.groupText(0, 0));
  if (result.message.empty()) result.message = "腾讯服务返回状态 " + std::to_string(result.code);
  return result;
}

ReplyVerdict classifyTencentReply(const std::string& body) {
  auto status = readTencentStatus(body);
  if (!status) return {ReplyKind::Unreadable, {}};
  const long code = status->code;
  if (code == 120) return {ReplyKind::OverLimit, status->message};
  if (code == 121) return {ReplyKind::QuotaUsedUp, status->message};
  if ((code >= 110 && code <= 199) || code == 311) return {ReplyKind::KeyRefused, status->message};
  return {ReplyKind::Good, status->message};
}

}  // namespace tessary
