#include "net/TencentStatus.h"

namespace tessary {

std::optional<TencentStatus> tencentStatusOf(const ReplyJson& reply) {
  const std::optional<long> code = replyCount(reply, "status");
  if (!code) return std::nullopt;
  TencentStatus status{*code, replyText(reply, "message")};
  if (status.message.empty()) status.message = "腾讯服务返回状态 " + std::to_string(*code);
  return status;
}

std::optional<TencentStatus> readTencentStatus(std::string_view body) {
  const std::optional<ReplyJson> reply = replyObject(body);
  return reply ? tencentStatusOf(*reply) : std::nullopt;
}

ReplyVerdict classifyTencentReply(const std::string& body) {
  auto status = readTencentStatus(body);
  if (!status) return {ReplyKind::Unreadable, {}};
  const long code = status->code;
  if (code == 120) return {ReplyKind::OverLimit, status->message};
  if (code == 121) return {ReplyKind::QuotaUsedUp, status->message};
  // 110-199: the key's authorisation (origin, signature, IP, feature, an invalid key, the
  // service not enabled); 301 and 311: the key missing or malformed.
  if ((code >= 110 && code <= 199) || code == 301 || code == 311) return {ReplyKind::KeyRefused, status->message};
  return {ReplyKind::Good, status->message};
}

}  // namespace tessary
