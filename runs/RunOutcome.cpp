#include "runs/RunOutcome.h"

#include <cmath>

#include "net/KeyPool.h"
#include "runs/Quota.h"

namespace tessary {

std::string RunEvent::text() const {
  std::string where;
  if (!city.empty()) {
    where = city;
    if (!keyword.empty()) where += " / " + keyword;
    if (page > 0)
      where += " / 第" + std::to_string(page) + "页";
    else if (kind == Kind::RequestFailed && keyword.empty())
      where += " 城市查询";
  } else if (firstRow > 0) {
    where = "第" + std::to_string(firstRow) + (lastRow > firstRow ? "-" + std::to_string(lastRow) : "") + "行";
  }
  return where.empty() ? message : where + "：" + message;
}

std::optional<EndingTexts> sharedEnding(const RunOutcome& outcome, const std::string& frame, const std::string& goOn) {
  std::string text;
  if (outcome.end == RunEnd::NoKeyLeft) {
    text = noKeyLeftText(outcome.keyTails, outcome.reason);
    // Waiting helps a spent day, never a refused key.
    if (outcome.quotaResetSeconds)
      return EndingTexts{frame + text + frame,
                         text + "。配额将于" + resetTimeText(*outcome.quotaResetSeconds) + "（中国时间）恢复，换用其他密钥或等配额恢复后，" +
                             goOn + "；勾选“配额用完后次日自动继续”，配额恢复后会自动继续"};
    return EndingTexts{frame + text + frame, text + "。请换用其他密钥后，" + goOn};
  }
  if (outcome.end == RunEnd::BrokeOff) {
    text = "运行出错，已停止：" + outcome.reason;
    return EndingTexts{frame + text + frame, text};
  }
  return std::nullopt;
}

std::string progressText(const RunProgress& progress) {
  std::string text = std::to_string(progress.done) + "/" + std::to_string(progress.total);
  if (!progress.secondsLeft || progress.done >= progress.total) return text;
  long seconds = std::lround(std::max(0.0, *progress.secondsLeft));
  text += "，剩余约";
  if (seconds >= 3600) text += std::to_string(seconds / 3600) + "小时";
  if (seconds >= 60) text += std::to_string(seconds / 60 % 60) + "分";
  if (seconds < 3600) text += std::to_string(seconds % 60) + "秒";
  return text;
}

}  // namespace tessary
