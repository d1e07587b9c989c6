#include "app/pages/ListExport.h"

#include "widgets/PageFeed.h"
#include "widgets/ResultModel.h"
#include "widgets/PageFiles.h"
#include "collect/PlaceCoordinates.h"
#include "collect/PlaceMerge.h"
#include "collect/PlaceRecord.h"
#include "coords/PageCoordinates.h"
#include "io/ListFile.h"

namespace tessary::app {

ListExport::~ListExport() {
  if (worker_.joinable()) worker_.join();
}

bool ListExport::unexportedRows(const ResultModel& list) const {
  return list.rowCount() > 0 && list.revision() != exported_;
}

void ListExport::start(QWidget* parent, ResultModel& list, PageFeed& feed, Page page,
                       std::optional<CoordSystem> merged) {
  if (busy_) return;
  const std::optional<CoordinatePage> kind = pageRecord(page).coordinates;
  bool listSystem = false;
  bool placeFields = false;
  const bool places = !kind && !merged;
  const std::string path = askForFile(parent, FileQuestion::ExportList, &listSystem, places ? &placeFields : nullptr);
  if (path.empty()) return;  // cancelled: nothing written, nothing said
  const bool points = outputFormatFor(path).points;
  std::vector<std::string> titles = list.titles();
  std::vector<Row> rows;
  if (merged) {
    rows = list.snapshot();  // its columns are every field it has
  } else if (points && !kind) {
    // Collected places take every field into GIS files: phone, service id, service, keyword.
    titles.assign(kPlaceFieldNames.begin(), kPlaceFieldNames.end());
    rows = list.snapshot(static_cast<int>(kPlaceFieldNames.size()));
  } else if (placeFields) {
    // Workbooks and CSV: phone, the service's id and the service after the list's columns.
    titles.assign(kPlaceExportColumns.begin(), kPlaceExportColumns.end());
    rows = list.snapshot(static_cast<int>(kPlaceFieldNames.size()));
    for (Row& row : rows) row = PlaceRecord::fromFields(std::move(row)).exportCells();
  } else {
    rows = list.snapshot();
  }
  const std::uint64_t revision = list.revision();  // the snapshot took posted rows in
  if (worker_.joinable()) worker_.join();
  busy_ = true;
  RowPoint point = merged ? mergedPoint(*merged) : kind ? coordinatePagePoint(*kind) : placePoint();
  worker_ = std::thread([this, &feed, kind, path, listSystem, revision, point = std::move(point), titles = std::move(titles),
                         rows = std::move(rows)] {
        const bool coordinates = kind.has_value();
        if (coordinates) feed.status(kExportingStatus);
        ExportResult result = writeListFile(path, {!listSystem}, titles, rowsOf(rows), point);
        if (coordinates) feed.status(result.ok ? kExportedStatus : kExportFailedStatus);
        if (result.ok) exported_ = revision;
        // A written workbook may still have something to say: a text cut to fit its cell.
        std::string notice = coordinates ? kExportedNotice : kExportedNoticeCollection;
        if (!result.message.empty()) notice = result.ok ? notice + "\n" + result.message : result.message;
        feed.notice(notice);
        busy_ = false;
      });
}

}  // namespace tessary::app
