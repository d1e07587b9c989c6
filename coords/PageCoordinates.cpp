#include "coords/PageCoordinates.h"

namespace tessary {

std::optional<CellCoordinates> sourceCoordinates(CoordinatePage page, int sourceCode) {
  const CoordinatePageRecord& record = coordinatePageRecord(page);
  const CoordinateSource* source = record.source(sourceCode);
  if (!source || !source->system) return std::nullopt;
  return CellCoordinates{*source->system, record.latFirst};
}

RowPoint coordinatePagePoint(CoordinatePage page) {
  if (const auto& result = coordinatePageRecord(page).result) return {2, [how = *result](const Row&) { return how; }};
  return {1, [page](const Row&) { return sourceCoordinates(page, 0); }};
}

}  // namespace tessary
