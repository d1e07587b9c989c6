// Result list under load: rows from a worker thread in batches of 100, as a fast
// collection run delivers them.
//   1. 100,000 rows: GUI-thread CPU time spent taking them in (goal: under 1 s) and the
//      longest the event loop stood still meanwhile (goal: under 100 ms); then the same with
//      every batch committed to the window's store file before the list hears of it, as a run
//      does, side by side.
//   2. 1,000,000 rows held: growth of the process's resident memory (goal: under 400 MB).
//   3. The window reopened on a store of 100,000 and of 1,000,000 places: how long opening
//      holds the window, the longest stall while the list fills, and when the list is whole.
// Usage: gui_list_bench   (runs offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/MainWindow.h"
#include "widgets/ResultModel.h"
#include "app/Startup.h"
#include "collect/CollectionJob.h"
#include "store/SqliteStore.h"

namespace {

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

std::vector<std::string> place(int n) {
  return {std::to_string(n),
          "老王火锅店(人民路" + std::to_string(n % 997) + "号店)",
          "116.397128,39.916527",
          "北京市东城区人民路" + std::to_string(n % 1000) + "号附近",
          "东城区",
          "美食行业"};
}

struct Run {
  double guiCpu = 0;
  double wall = 0;
  long maxStallMs = 0;
};

// A batch of rows on its way to the list: straight to it, or through the store first.
using Deliver = std::function<void(std::vector<std::vector<std::string>>)>;

// Counts the longest time the event loop goes without running a 5 ms timer.
class StallWatch {
 public:
  StallWatch() {
    QObject::connect(&beat_, &QTimer::timeout, [this] { longest_ = std::max<long>(longest_, sinceTick_.restart()); });
    sinceTick_.start();
    beat_.start(5);
  }
  long longestMs() const { return longest_; }

 private:
  QTimer beat_;
  QElapsedTimer sinceTick_;
  long longest_ = 0;
};

// A worker delivers `rows` rows in batches of 100 while the GUI thread runs its event loop.
Run feed(tessary::app::ResultModel& model, int rows, bool paced, const Deliver& deliver) {
  Run run;
  const int target = model.rowCount() + rows;
  std::atomic<bool> done{false};
  const double cpu0 = threadCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  StallWatch stalls;
  std::thread worker([&] {
    for (int sent = 0; sent < rows; sent += 100) {
      std::vector<std::vector<std::string>> batch;
      batch.reserve(100);
      for (int i = 0; i < 100; ++i) batch.push_back(place(sent + i));
      deliver(std::move(batch));
      if (paced && sent % 10000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
  });
  while (!done || model.rowCount() < target) QApplication::processEvents(QEventLoop::AllEvents, 5);
  // Let the view paint what arrived last.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 50) QApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  run.guiCpu = threadCpuSeconds() - cpu0;
  run.wall = wall.elapsed() / 1000.0;
  run.maxStallMs = stalls.longestMs();
  return run;
}

// The place as the store keeps it: its fields after the number.
tessary::StoredRow stored(std::vector<std::string> row) {
  row.erase(row.begin());
  return {0, tessary::ItemState::Done, {}, std::move(row)};
}

// A store file holding `rows` collected places.
void fillStore(const std::string& path, int rows) {
  tessary::SqliteStore store(path);
  for (int sent = 0; sent < rows; sent += 10'000) {
    tessary::StoreBatch batch;
    batch.list = tessary::CollectionJob::kList;
    for (int i = 0; i < 10'000 && sent + i < rows; ++i) batch.appended.push_back(stored(place(sent + i)));
    store.commit(batch);
  }
}

// Opens a window on a store of `rows` places and waits until the list shows them all.
void reopen(const QString& dir, int rows) {
  const std::string path = QDir(dir).filePath(QStringLiteral("reopen-%1.sqlite").arg(rows)).toStdString();
  fillStore(path, rows);
  tessary::app::MainWindow::Options options;
  options.keysPath = QDir(dir).filePath("keys.ini").toStdString();
  options.storePath = path;
  options.removeOldShortcut = false;
  options.fetchNotice = false;
  QElapsedTimer wall;
  wall.start();
  tessary::app::MainWindow window(options);
  window.show();
  const qint64 opening = wall.elapsed();
  StallWatch stalls;
  tessary::app::ResultModel& model = *window.list(tessary::app::Page::CollectPlaces);
  while (model.rowCount() < rows) QApplication::processEvents(QEventLoop::AllEvents, 5);
  std::printf(
      "window reopened on %d places: opening held it %lld ms, then the longest stall %ld ms "
      "(goal < 100 ms) until the list was whole at %.3f s\n",
      rows, static_cast<long long>(opening), stalls.longestMs(), wall.elapsed() / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tessary::app::prepareApplication(app);

  QTemporaryDir scratch;
  tessary::app::MainWindow::Options options;
  options.keysPath = scratch.filePath("keys.ini").toStdString();
  options.storePath = scratch.filePath("store.sqlite").toStdString();
  options.removeOldShortcut = false;
  options.fetchNotice = false;
  tessary::app::MainWindow window(options);
  window.show();
  QApplication::processEvents();
  tessary::app::ResultModel& model = *window.list(tessary::app::Page::CollectPlaces);

  const Deliver straight = [&](std::vector<std::vector<std::string>> batch) { model.postRows(std::move(batch)); };
  Run small = feed(model, 100'000, false, straight);
  std::printf(
      "100,000 rows in batches of 100: GUI-thread CPU %.3f s (goal < 1 s), wall %.3f s, "
      "longest event-loop stall %ld ms (goal < 100 ms)\n",
      small.guiCpu, small.wall, small.maxStallMs);

  // As a run delivers them: each batch committed to the window's store, then shown.
  model.clear();
  QApplication::processEvents();
  tessary::RunStore& store = window.store();
  const Deliver committed = [&](std::vector<std::vector<std::string>> batch) {
    tessary::StoreBatch commit;
    commit.list = "bench";
    for (const auto& row : batch) commit.appended.push_back(stored(row));
    store.commit(commit);
    model.postRows(std::move(batch));
  };
  Run kept = feed(model, 100'000, false, committed);
  std::printf(
      "the same through the store file: GUI-thread CPU %.3f s, wall %.3f s (%.2fx), longest stall %ld ms "
      "(goal < 100 ms)\n",
      kept.guiCpu, kept.wall, kept.wall / small.wall, kept.maxStallMs);

  model.clear();
  QApplication::processEvents();
  const long before = residentKb();
  Run big = feed(model, 1'000'000, true, straight);
  const long after = residentKb();
  std::printf(
      "1,000,000 rows held: resident memory grew %.1f MB (goal < 400 MB); GUI-thread CPU %.3f s, "
      "wall %.3f s, longest stall %ld ms\n",
      (after - before) / 1024.0, big.guiCpu, big.wall, big.maxStallMs);

  model.clear();
  for (int rows : {100'000, 1'000'000}) reopen(scratch.path(), rows);
  return 0;
}
