#pragma once
// Every reply of the Tencent location service (place search, conversion, reverse geocoding)
// opens with a status and a message; one classifier sorts them for all three.

#include <optional>
#include <string>
#include <string_view>

#include "net/Exchange.h"

namespace tessary {

struct TencentStatus {
  long code = 0;
  std::string message;  // escapes decoded; "腾讯服务返回状态 N" when the reply names none
};

// The reply's status and message; nothing when it carries no status.
std::optional<TencentStatus> readTencentStatus(std::string_view body);

// 0: good; 120: over the per-second limit; 121: the daily quota used up; 110..199 and 311: the
// key refused; any other status is the service's answer about the request itself.
ReplyVerdict classifyTencentReply(const std::string& body);

}  // namespace tessary
