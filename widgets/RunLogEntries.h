#pragma once
// The run log's entries, which a page's feed writes and the log window shows.

#include <string>
#include <vector>

#include "widgets/Page.h"
#include "widgets/ResultModel.h"
#include "runs/RunOutcome.h"

namespace tessary::app {

// The log's columns: on the collection page "城市", "关键词", "页码", "原因"; on the coordinate
// pages "行", "原因".
std::vector<ResultModel::Column> runLogColumns(Page page);

// An entry in those columns. A collection request of page 0 is the city's lookup ("城市查询");
// rows read "7" or "101-200".
std::vector<std::string> runLogEntry(const RunEvent& event, bool collection);

}  // namespace tessary::app
