// What keeping every row in the SQLite store costs a run, side by side with the same run on a
// store that only holds the rows in memory (what a run without the store would do):
//   1. a Tencent conversion of 1,000,000 rows through the simulator at zero latency (pacing
//      and the simulator's limit off, so the run goes as fast as the machine allows);
//   2. the offline conversion (离线转换) of 100,000 and 1,000,000 rows, beside the formulas
//      alone on the same rows.
// Usage: bench_store [ROWS]   (default 1000000)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "coords/CoordinateRun.h"
#include "coords/OfflineConversion.h"
#include "net/MapServiceClient.h"
#include "net/Pacer.h"
#include "store/SqliteStore.h"
#include "support/MapSim.h"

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
  std::optional<std::string> kept(const std::string&) override { return std::nullopt; }
  void keep(const std::string&, const std::string&) override {}

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<StoredRow>> lists_;
  RunRecord run_;
  std::int64_t runs_ = 0;
};

class Quiet : public RunListener {
 public:
  void rowsAdded(std::size_t, const std::vector<Row>&) override {}
  void rowChanged(std::size_t, const Row&) override {}
  void statusText(const std::string&) override {}
  void notice(const std::string&) override {}
  void finished(const RunOutcome&) override {}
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

// One run of the Tencent conversion page (GPS to Tencent) on `store`; its seconds.
double timedRun(RunStore& store, const std::string& input, bool offline, const std::string& key) {
  Quiet quiet;
  CoordinateRun run(CoordinatePage::TencentConversion, quiet, store);
  RunOptions options;
  options.sourceCode = 1;
  options.offline = offline;
  options.key = key;
  const auto started = Clock::now();
  if (!run.start(input, options).empty()) std::abort();
  run.wait();
  const double taken = seconds(started);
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

void compare(const char* what, std::size_t rows, double memory, double sqlite) {
  std::printf("%-34s %9zu rows: memory %6.2f s (%8.0f rows/s)  SQLite %6.2f s (%8.0f rows/s)  store costs %+5.1f%%\n",
              what, rows, memory, rows / memory, sqlite, rows / sqlite, 100 * (sqlite - memory) / sqlite);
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
  {
    MemoryStore memory;
    StoreFile file;
    SqliteStore sqlite(file.path());
    const double inMemory = timedRun(memory, input, false, "bench-store");
    const double onFile = timedRun(sqlite, input, false, "bench-store");
    compare("conversion through the simulator", count, inMemory, onFile);
  }
  for (std::size_t n : {std::size_t{100000}, count}) {
    const std::string some = lines(n);
    std::vector<CoordinateJob> jobs;
    for (const std::string& line : inputLines(some)) jobs.push_back({"", line, "", "", ItemState::Waiting});
    const auto started = Clock::now();
    convertOffline(CoordinatePage::TencentConversion, 1, jobs);
    const double formulas = seconds(started);
    MemoryStore memory;
    StoreFile file;
    SqliteStore sqlite(file.path());
    const double inMemory = timedRun(memory, some, true, "");
    const double onFile = timedRun(sqlite, some, true, "");
    compare("offline conversion", n, inMemory, onFile);
    std::printf("%-34s %9zu rows: the formulas alone %.3f s\n", "", n, formulas);
  }
}
