// What keeping every row in the SQLite store costs a run, side by side with the same run on a
// store that only holds the rows in memory (what a run without the store would do):
//   1. a Tencent conversion of 1,000,000 rows through the simulator at zero latency (pacing
//      and the simulator's limit off, so the run goes as fast as the machine allows);
//   2. the offline conversion (离线转换) of 100,000 and 1,000,000 rows, beside the formulas
//      alone on the same rows.
// Each side runs three times, alternately (memory, SQLite, SQLite, memory, memory, SQLite, so
// that neither gains from its place: a warm simulator, page cache and allocator); the best time
// of each is printed, as the machine may be busy with other work during any one run, with the
// processor time the program used beside it, and the size of the store file the SQLite run left
// (journal included) per row.
// Usage: bench_store [ROWS]   (default 1000000)

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "coords/CoordinateRun.h"
#include "coords/OfflineConversion.h"
#include "net/MapServiceClient.h"
#include "net/Pacer.h"
#include "store/SqliteStore.h"
#include "support/MapSim.h"
#include "support/QuietListener.h"

using namespace tessary;

namespace {

using Clock = std::chrono::steady_clock;

// The rows in vectors: everything a run asks of its store, without SQLite or a file.
class MemoryStore : public RunStore {
 public:
  void commit(StoreBatch& batch) override {
    std::lock_guard lock(mutex_);
    auto& rows = lists_[batch.list];
    for (StoredRow& row : batch.appended) {
      row.position = rows.size();
      rows.push_back(row);
    }
    for (const StoredRow& row : batch.changed) rows[row.position] = row;
  }
  std::size_t rowCount(const std::string& list, StateSet states) override {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const StoredRow& row : lists_[list]) n += (stateBit(row.state) & states) != 0;
    return n;
  }
  std::vector<StoredRow> rows(const std::string& list, std::size_t from, std::size_t limit, StateSet states) override {
    std::lock_guard lock(mutex_);
    std::vector<StoredRow> out;
    const auto& rows = lists_[list];
    for (std::size_t i = from; i < rows.size() && out.size() < limit; ++i)
      if (stateBit(rows[i].state) & states) out.push_back(rows[i]);
    return out;
  }
  void clearRows(const std::string& list) override {
    std::lock_guard lock(mutex_);
    lists_[list].clear();
  }
  std::int64_t beginRun(const std::string& list, const std::map<std::string, std::string>& inputs) override {
    std::lock_guard lock(mutex_);
    run_ = {++runs_, list, inputs, RunState::Running, ""};
    return run_.id;
  }
  void setRunState(std::int64_t, RunState state, const std::string& status) override {
    std::lock_guard lock(mutex_);
    run_.state = state;
    run_.status = status;
  }
  std::optional<RunRecord> lastRun(const std::string&) override {
    std::lock_guard lock(mutex_);
    return run_.id ? std::optional<RunRecord>(run_) : std::nullopt;
  }
  std::vector<StoredItem> items(std::int64_t) override { return {}; }
  std::vector<RunEvent> events(std::int64_t) override { return {}; }
  void addKeyDay(const KeyDay&) override {}
  std::vector<KeyDay> keyDays(const std::string&, const std::string&) override { return {}; }
  std::optional<std::string> kept(const std::string&) override { return std::nullopt; }
  void keep(const std::string&, const std::string&) override {}

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<StoredRow>> lists_;
  RunRecord run_;
  std::int64_t runs_ = 0;
};

std::string lines(std::size_t count) {
  std::string text;
  char line[64];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "%.6f,%.6f\n", 22 + (i % 1997) * 0.009, 105 + (i / 1997 % 997) * 0.02);
    text += line;
  }
  return text;
}

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The processor time this process (every thread; the simulator is a process of its own) has
// used so far.
double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

struct Taken {
  double seconds = 1e300;    // from the start to the end of the run
  double processor = 1e300;  // of the program (not the simulator), which a busy machine does not stretch
};

// One run of the Tencent conversion page (GPS to Tencent) on `store`.
Taken timedRun(RunStore& store, const std::string& input, bool offline, const std::string& key) {
  testing::QuietListener quiet;
  CoordinateRun run(CoordinatePage::TencentConversion, quiet, store);
  RunOptions options;
  options.sourceCode = 1;
  options.offline = offline;
  options.key = key;
  const auto started = Clock::now();
  const double processor = processorSeconds();
  if (!run.start(input, options).empty()) std::abort();
  run.wait();
  const Taken taken{seconds(started), processorSeconds() - processor};
  if (run.outcome().found != inputLines(input).size()) {
    std::fprintf(stderr, "the run converted %zu rows, not all of them\n", run.outcome().found);
    std::exit(1);
  }
  return taken;
}

// A store file of its own, removed afterwards.
struct StoreFile {
  StoreFile() {
    char pattern[] = "/tmp/tessary-bench-store-XXXXXX";
    folder = mkdtemp(pattern);
  }
  ~StoreFile() { std::filesystem::remove_all(folder); }
  std::string path() const { return folder + "/run.db"; }
  std::string folder;
};

void compare(const char* what, std::size_t rows, const std::function<Taken(RunStore&)>& run) {
  Taken memory, sqlite;
  std::uintmax_t bytes = 0;
  auto keepBest = [](Taken& best, const Taken& t) {
    best.seconds = std::min(best.seconds, t.seconds);
    best.processor = std::min(best.processor, t.processor);
  };
  for (int round = 0; round < 3; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      if ((round + turn) % 2 == 0) {
        MemoryStore store;
        keepBest(memory, run(store));
      } else {
        StoreFile file;
        {
          SqliteStore store(file.path());
          keepBest(sqlite, run(store));
        }
        bytes = 0;
        for (const auto& part : std::filesystem::directory_iterator(file.folder)) bytes += part.file_size();
      }
    }
  }
  auto cost = [](double with, double without) { return 100 * (with - without) / with; };
  std::printf("%-34s %9zu rows: memory %6.2f s (%8.0f rows/s)  SQLite %6.2f s (%8.0f rows/s)  store costs %+5.1f%%\n",
              what, rows, memory.seconds, rows / memory.seconds, sqlite.seconds, rows / sqlite.seconds,
              cost(sqlite.seconds, memory.seconds));
  std::printf("%-34s %9s       processor: memory %6.2f s  SQLite %6.2f s  store costs %+5.1f%%\n", "", "",
              memory.processor, sqlite.processor, cost(sqlite.processor, memory.processor));
  std::printf("%-34s %9s       SQLite/memory: time %.2fx  processor %.2fx; store file %ju bytes, %.0f a row\n", "",
              "", sqlite.seconds / memory.seconds, sqlite.processor / memory.processor, bytes,
              static_cast<double>(bytes) / static_cast<double>(rows));
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  testing::MapSim sim;
  sim.becomeServiceBase();
  Pacer::setAllPaced(false);
  WebRequest config;
  config.url = sim.url("/mapsim/coords/config?key=bench-store&rate=0");
  MapServiceClient::fetch(config);

  const std::string input = lines(count);
  compare("conversion through the simulator", count,
          [&](RunStore& store) { return timedRun(store, input, false, "bench-store"); });
  for (std::size_t n : {std::size_t{100000}, count}) {
    const std::string some = lines(n);
    std::vector<CoordinateJob> jobs;
    for (const std::string& line : inputLines(some)) jobs.push_back({"", line, "", "", ItemState::Waiting});
    const auto started = Clock::now();
    convertOffline(CoordinatePage::TencentConversion, 1, jobs);
    const double formulas = seconds(started);
    compare("offline conversion", n, [&](RunStore& store) { return timedRun(store, some, true, ""); });
    std::printf("%-34s %9zu rows: the formulas alone %.3f s\n", "", n, formulas);
  }
}
