#pragma once
// Rows handed to a writer in order, as often as it needs to go over them (an .xls workbook goes
// over them three times), so that no writer needs a whole list in memory: a list kept in the
// store is read slice by slice each time.

#include <functional>
#include <vector>

#include "text/Row.h"

namespace tessary {

using RowSource = std::function<void(const std::function<void(const Row&)>& take)>;

// Rows the caller holds; they must outlive the source.
inline RowSource rowsOf(const std::vector<Row>& rows) {
  return [&rows](const std::function<void(const Row&)>& take) {
    for (const Row& row : rows) take(row);
  };
}

}  // namespace tessary
