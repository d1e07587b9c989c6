#pragma once
// The conversion pages' offline conversion: the published formulas on this machine instead of
// the service, for the sources that have one (GPS, Google/Amap, Baidu longitude/latitude). No
// key, no request; a coordinate run with RunOptions::offline takes this path.

#include <span>

#include "coords/CoordinateJob.h"

namespace tessary {

// The state of a row converted offline.
inline constexpr const char* kOfflineDoneState = "完成（离线）";
// The state of a line of two numbers that are no coordinate of the source system.
inline constexpr const char* kOutOfRangeState = "坐标超出范围";
// The "提示" text when the chosen source has no published formula.
inline constexpr const char* kNoOfflineFormula =
    "sogou、mapbar坐标没有公开的转换公式，不能离线转换；请取消勾选“离线转换”，用密钥联网转换";

// Addresses come only from the service.
inline constexpr const char* kNoOfflineAddresses = "坐标地址解析需要联网查询，不能离线解析";

// Why the page cannot convert from the source (its code; 0: the page's default) offline, or
// nullptr when it can.
const char* offlineRefusal(CoordinatePage page, int sourceCode);

// Fills the result, state and outcome (Done or Refused) of each job from its source line; the
// source must convert offline.
void convertOffline(CoordinatePage page, int sourceCode, std::span<CoordinateJob> jobs,
                    std::optional<CoordinateColumns> columns = std::nullopt);

}  // namespace tessary
