#pragma once
// Every reply of the Tencent location service (place search, district search, conversion,
// reverse geocoding) opens with a status and a message; one classifier sorts them for all.

#include <optional>
#include <string>
#include <string_view>

#include "net/Exchange.h"
#include "net/ReplyJson.h"

namespace tessary {

struct TencentStatus {
  long code = 0;
  std::string message;  // "腾讯服务返回状态 N" when the reply names none
};

// The reply's status and message; nothing when it is no JSON object with a status.
std::optional<TencentStatus> readTencentStatus(std::string_view body);
std::optional<TencentStatus> tencentStatusOf(const ReplyJson& reply);

// What each published status means for a run (the service's status table, lbs.qq.com
// WebService API "状态码说明"): 0 good; 120 over the per-second limit; 121 the key's daily quota
// used up; the key refused for good (not authorised, wrong key, service not enabled); any other
// status is the service's answer about the request itself.
ReplyVerdict classifyTencentReply(const std::string& body);

}  // namespace tessary
