#include "coords/OfflineConversion.h"

#include <vector>

#include "coords/PageCoordinates.h"

namespace tessary {

const char* offlineRefusal(CoordinatePage page, int sourceCode) {
  if (!coordinatePageRecord(page).result) return kNoOfflineAddresses;
  if (!sourceCoordinates(page, sourceCode)) return kNoOfflineFormula;
  return nullptr;
}

void convertOffline(CoordinatePage page, int sourceCode, std::span<CoordinateJob> jobs,
                    std::optional<CoordinateColumns> columns) {
  const CellCoordinates from = *sourceCoordinates(page, sourceCode);
  const CellCoordinates to = *coordinatePageRecord(page).result;
  std::vector<LngLat> points;
  std::vector<CoordinateJob*> converting;
  points.reserve(jobs.size());
  converting.reserve(jobs.size());
  for (CoordinateJob& job : jobs) {
    // The same lines the services are sent.
    const CoordinateLine line = readCoordinateLine(job.source, from.latFirst, true, columns);
    auto point = line.state ? std::nullopt : readCell(line.coordinate, from);
    if (!point) {
      job.state = line.state ? line.state : kMalformedLineState;
      job.outcome = ItemState::Refused;
    } else if (!validCoordinate(*point, from.system)) {
      job.state = kOutOfRangeState;
      job.outcome = ItemState::Refused;
    } else {
      points.push_back(*point);
      converting.push_back(&job);
    }
  }
  transform(points, from.system, to.system);
  for (std::size_t i = 0; i < points.size(); ++i) {
    // To the services' 6 places: more digits only suggest a precision the formulas lack.
    converting[i]->result = roundedCellText(points[i], to);
    converting[i]->state = kOfflineDoneState;
    converting[i]->outcome = ItemState::Done;
  }
}

}  // namespace tessary
