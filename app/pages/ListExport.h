#pragma once
// A page's export: asks for the file, takes the list as it shows at the click and writes it on
// a worker thread, so a long list never holds the window. Workbooks and CSV carry the list's
// columns (collected places, unless the user says otherwise, phone, id and service after
// them); GeoJSON and KML a point a row and, for collected places, every field. A merged list of
// several services is written as it shows, 来源 and the ids among its columns. The status
// lines and the closing notice reach the page through its feed.

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

#include "widgets/Page.h"
#include "geo/Transform.h"

class QWidget;

namespace tessary::app {

class PageFeed;
class ResultModel;

// The page messages around an export.
inline constexpr const char* kExportingStatus = "-----正在导出-----";
inline constexpr const char* kExportedStatus = "-----导出完成！-----";
inline constexpr const char* kExportFailedStatus = "-----导出失败-----";
inline constexpr const char* kExportedNotice = "导出完成！";           // coordinate pages
inline constexpr const char* kExportedNoticeCollection = "导出成功!";  // collection page

class ListExport {
 public:
  ~ListExport();  // waits for a file still being written

  // The coordinate pages show the status lines and then their notice; the collection page only
  // its notice. A failure ends with the failure's notice (and on the coordinate pages
  // kExportFailedStatus), never with a success message. A click while a file is still being
  // written is ignored.
  // `merged`: the list is a merged list of several services (its own columns, 来源 and each
  // service's id among them), its coordinates in that system.
  void start(QWidget* parent, ResultModel& list, PageFeed& feed, Page page,
             std::optional<CoordSystem> merged = std::nullopt);
  bool busy() const { return busy_; }
  // True when the list holds rows that no export wrote as they show now: 清空 asks first.
  bool unexportedRows(const ResultModel& list) const;

 private:
  std::thread worker_;
  std::atomic<bool> busy_{false};
  // The list's revision the last export that succeeded wrote; none at first.
  std::atomic<std::uint64_t> exported_{0};
};

}  // namespace tessary::app
