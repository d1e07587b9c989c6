#include "widgets/RunLogEntries.h"

namespace tessary::app {
namespace {

bool collection(Page page) {
  return page == Page::CollectPlaces;
}

}  // namespace

std::vector<ResultModel::Column> runLogColumns(Page page) {
  if (collection(page))
    return {{QStringLiteral("城市"), 100},
            {QStringLiteral("关键词"), 100},
            {QStringLiteral("页码"), 60},
            {QStringLiteral("原因"), 380}};
  return {{QStringLiteral("行"), 100}, {QStringLiteral("原因"), 540}};
}

std::vector<std::string> runLogEntry(const RunEvent& event, bool collection) {
  if (collection) {
    std::string page;
    if (event.page > 0)
      page = std::to_string(event.page);
    else if (event.kind == RunEvent::Kind::RequestFailed && !event.city.empty())
      page = "城市查询";
    return {event.city, event.keyword, page, event.message};
  }
  std::string rows;
  if (event.firstRow > 0) {
    rows = std::to_string(event.firstRow);
    if (event.lastRow > event.firstRow) rows += "-" + std::to_string(event.lastRow);
  }
  return {rows, event.message};
}

}  // namespace tessary::app
