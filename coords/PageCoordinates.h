#pragma once
// How the coordinate pages' cells read: the input lines by the run's source, the converted
// coordinates by the page (CoordinatePageRecord::result).

#include <optional>

#include "coords/CoordinateJob.h"
#include "geo/CellCoordinates.h"

namespace tessary {

// The input lines of a coordinate page for a run's source code (0: the page's default);
// nothing where the source has no published formula (Sogou, Mapbar, Sogou Mercator).
std::optional<CellCoordinates> sourceCoordinates(CoordinatePage page, int sourceCode);
// The conversion pages' converted coordinate; the address page's input coordinate.
RowPoint coordinatePagePoint(CoordinatePage page);

}  // namespace tessary
