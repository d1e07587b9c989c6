#pragma once
// Made-up lists for drawing the map windows (--render-windows) and for the map's benchmark:
// places around China's cities as the three services give them, and rows of the coordinate
// pages, a few of them failed, waiting or far away. Always the same for the same count.

#include <vector>

#include "widgets/Page.h"
#include "runs/RunListener.h"

namespace tessary::app {

// `count` rows for the page's list, laid out as its runs post them (collected places with their
// hidden fields). The collection list ends with a place outside China and one whose numbers
// are swapped.
std::vector<Row> demoRows(Page page, int count);

}  // namespace tessary::app
