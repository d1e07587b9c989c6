#include "app/ListReopen.h"

#include <chrono>
#include <exception>

#include "widgets/PageFeed.h"
#include "widgets/ResultModel.h"
#include "collect/CollectionJob.h"

namespace tessary::app {
namespace {

constexpr std::size_t kRowsPerSlice = 2000;
constexpr auto kBacklogWait = std::chrono::milliseconds(2);

}  // namespace

std::string storedListName(Page page) {
  const std::optional<CoordinatePage> kind = pageRecord(page).coordinates;
  return kind ? pageTexts(*kind).list : CollectionJob::kList;
}

ListReopen::ListReopen(RunStore& store, Page page, PageFeed& feed)
    : reader_(&ListReopen::read, this, std::ref(store), page, std::ref(feed)) {}

ListReopen::~ListReopen() {
  stop_ = true;
  wait();
}

void ListReopen::wait() {
  // The list takes rows in on the thread that waits here: the reader no longer waits for it.
  hurry_ = true;
  if (reader_.joinable()) reader_.join();
}

void ListReopen::read(RunStore& store, Page page, PageFeed& feed) {
  const std::optional<CoordinatePage> kind = pageRecord(page).coordinates;
  const std::string list = storedListName(page);
  try {
    if (auto run = store.lastRun(list)) {
      for (const RunEvent& event : store.events(run->id)) feed.logged(event);
      // A run still "going" was broken off with the program: it stands stopped.
      std::string status = run->status;
      if (run->state == RunState::Running) status = kind ? pageTexts(*kind).stopped : CollectTexts::stopped;
      if (!status.empty()) feed.statusText(status);
    }
    std::size_t total = 0;
    while (!stop_) {
      // The store reads faster than the list takes rows in: one slice ahead at most, so that
      // no single step of the window's event loop has to take in a long backlog.
      while (!stop_ && !hurry_ && feed.list()->postedBacklog() >= kRowsPerSlice)
        std::this_thread::sleep_for(kBacklogWait);
      std::vector<StoredRow> stored = store.rows(list, total, kRowsPerSlice);
      if (stored.empty()) break;
      // A row as the list shows it: its number, then the fields the store keeps.
      std::vector<Row> rows;
      rows.reserve(stored.size());
      for (StoredRow& row : stored) {
        Row shown{std::to_string(row.position + 1)};
        shown.insert(shown.end(), std::make_move_iterator(row.fields.begin()),
                     std::make_move_iterator(row.fields.end()));
        rows.push_back(std::move(shown));
      }
      feed.rowsAdded(stored.front().position, rows);
      total = stored.back().position + 1;
    }
    if (stop_) return;
    if (!kind) {
      feed.collectedCount(total);
    } else if (total > 0) {
      const std::size_t toDo = store.rowCount(list, stateBit(ItemState::Waiting) | stateBit(ItemState::Failed));
      feed.rowProgress({total - toDo, total, std::nullopt});
    }
  } catch (const std::exception& e) {
    feed.notice(std::string("无法读取保存的列表：") + e.what());
  }
}

}  // namespace tessary::app
