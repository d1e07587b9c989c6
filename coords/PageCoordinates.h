#pragma once
// How the coordinate pages' cells read: the input lines by the run's source, the converted
// coordinates by the page.

#include <optional>

#include "coords/CoordinateJob.h"
#include "geo/CellCoordinates.h"

namespace tessary {

// The input lines of a coordinate page for a run's source code (0: the page's default);
// nothing where the source has no published formula (Sogou, Mapbar, Sogou Mercator).
std::optional<CellCoordinates> sourceCoordinates(CoordinatePage page, int sourceCode);
// The converted coordinates of a conversion page: Tencent GCJ-02 latitude first, Baidu BD-09
// longitude first; nothing for reverse geocoding, whose result is an address.
std::optional<CellCoordinates> resultCoordinates(CoordinatePage page);
// The conversion pages' converted coordinate; the address page's input coordinate.
RowPoint coordinatePagePoint(CoordinatePage page);

}  // namespace tessary
