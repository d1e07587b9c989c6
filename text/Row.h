#pragma once
// A row of a list: the texts of its cells in column order, UTF-8. The runs fill lists with rows
// and the writers write them, so a row knows neither.

#include <string>
#include <vector>

namespace tessary {

using Row = std::vector<std::string>;

}  // namespace tessary
