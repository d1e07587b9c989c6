// Complete collection (全覆盖) of the simulator's dense city, 20,000 places of one keyword
// clustered unevenly inside an outline that is no rectangle, with a neighbour's places around it,
// on each service: Tencent by rectangles (200 a query paged out, 20 a page), Amap's keyed API by
// rectangles (200, 25 a page), Baidu's by circles (150, 20 a page) and, with a key that has the
// rectangle permission, by rectangles, Tianditu's by rectangles (400, 100 a page). Pacing off. Prints, beside
// Tencent's plain region search:
//   recall    places collected that the simulator holds inside the area / places it holds there
//   outside   places collected that lie outside the area
//   dups      rows listed twice
//   requests  requests sent, and their ratio to the lower bound ceil(places / page size)
//   estimate  what the run announced once its first count was known ("≥" where that count stopped
//             at the service's ceiling), and its last estimate, once every piece was counted
// and Tencent's complete collection stopped halfway and continued from the store: its rows beside
// the uninterrupted run's, and the requests it asked twice. Tencent's complete collection runs on
// a store file, as the command line's does: its size once the run has ended, per place.
// Usage: bench_coverage [PLACES]   (default 20000)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "collect/CollectionJob.h"
#include "collect/PlaceSim.h"
#include "collect/PlaceSource.h"
#include "net/Pacer.h"
#include "store/SqliteStore.h"

using namespace tessary;

namespace {

struct Figures {
  std::size_t rows = 0, inside = 0, outside = 0, dups = 0, truth = 0;
  int requests = 0;
  long estimate = 0, lastEstimate = 0;
  bool estimateAtLeast = false;
  double seconds = 0;
  std::string end;
  std::vector<Row> list;
  std::size_t pageSize = 20;
};

std::multiset<std::string> truthOf(const testing::MapSim& sim, const std::string& keyword) {
  std::multiset<std::string> truth;
  std::istringstream in(testing::placeSimGet(sim, "/mapsim/places/truth?keyword=" + urlEncode(keyword)));
  for (std::string line; std::getline(in, line);) truth.insert(line);
  return truth;
}

// One session of a run: started (or continued) and waited for; with `stopAt`, stopped once that
// many requests were sent.
Figures session(CollectionJob& job, testing::CollectRecorder& recorder, const std::string& keyword,
                const std::string& key, bool complete, bool resume = false, int stopAt = 0,
                MapSource source = MapSource::Tencent) {
  CollectOptions options;
  options.complete = complete;
  const int before = recorder.finishes();
  auto start = std::chrono::steady_clock::now();
  std::string refused =
      resume ? job.resume(key, options)
             : job.start(source, placeSource(source).cityCodes == CityCodes::Unused ? "稠城" : "稠城|990100", keyword,
                         key, options);
  if (!refused.empty()) {
    std::fprintf(stderr, "%s\n", refused.c_str());
    std::exit(2);
  }
  while (stopAt > 0 && job.running()) {
    auto progress = recorder.coverage();
    if (!progress.empty() && progress.back().requests >= stopAt) job.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  recorder.waitFinished(before + 1, std::chrono::hours(24));
  job.wait();
  Figures f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.requests = job.outcome().requests;
  for (const CoverageProgress& p : recorder.coverage())
    if (p.estimatedRequests > 0) {
      if (f.estimate == 0) {
        f.estimate = p.estimatedRequests;
        f.estimateAtLeast = p.estimateAtLeast;
      }
      f.lastEstimate = p.estimatedRequests;
    }
  f.end = recorder.statuses().back();
  return f;
}

// The list against the places the simulator holds inside the city.
void judge(Figures& f, const CollectionJob& job, const std::multiset<std::string>& truth) {
  f.truth = truth.size();
  f.list = job.rows();
  std::set<std::string> seen;
  for (const PlaceRecord& r : job.records()) {
    ++f.rows;
    if (!seen.insert(r.title).second)
      ++f.dups;
    else if (truth.count(r.title))
      ++f.inside;
    else
      ++f.outside;
  }
}

void print(const std::string& name, const Figures& f) {
  const double bound = std::ceil(static_cast<double>(f.truth) / static_cast<double>(f.pageSize));
  const std::string estimate =
      (f.estimateAtLeast ? ">=" : "") + std::to_string(f.estimate) + " / " + std::to_string(f.lastEstimate);
  std::printf("%-16s %7zu %9.3f%% %8zu %5zu %9d %10.3f %13s %8.2f  %s\n", name.c_str(), f.rows,
              f.truth ? 100.0 * static_cast<double>(f.inside) / static_cast<double>(f.truth) : 0.0, f.outside, f.dups,
              f.requests, bound > 0 ? f.requests / bound : 0.0, estimate.c_str(), f.seconds, f.end.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const long places = argc > 1 ? std::atol(argv[1]) : 20000;
  testing::MapSim sim;
  sim.becomeServiceBase();
  const std::string key = "bench-key", boundsKey = "bench-key-bounds";
  testing::placeSimGet(sim, "/mapsim/places/config?key=" + key + "&rate=0");
  testing::placeSimGet(sim, "/mapsim/places/config?key=" + boundsKey + "&rate=0&bounds=1");
  Pacer::setAllPaced(false);

  const std::string keyword = "餐厅#" + std::to_string(places);
  const auto truth = truthOf(sim, keyword);
  std::printf("dense city 稠城, keyword %s, pacing off; lower bound = ceil(places inside / page size)\n",
              keyword.c_str());
  std::printf("%-16s %7s %10s %8s %5s %9s %10s %13s %8s  %s\n", "run", "rows", "recall", "outside", "dups",
              "requests", "req/bound", "est first/last", "wall s", "end text");
  auto whole = [&](const std::string& name, bool complete, MapSource source, std::size_t pageSize,
                   const std::string& path = ":memory:", const std::string& runKey = "bench-key") {
    SqliteStore store(path);
    testing::CollectRecorder recorder;
    CollectionJob job(recorder, store);
    Figures f = session(job, recorder, keyword, runKey, complete, false, 0, source);
    f.pageSize = pageSize;
    judge(f, job, truth);
    print(name, f);
    return f;
  };
  whole("tencent plain", false, MapSource::Tencent, 20);
  char folder[] = "/tmp/tessary-bench-coverage-XXXXXX";
  const std::string file = std::string(mkdtemp(folder)) + "/run.db";
  const Figures complete = whole("tencent complete", true, MapSource::Tencent, 20, file);
  std::uintmax_t bytes = 0;
  for (const char* part : {"", "-wal", "-shm"})
    if (std::filesystem::exists(file + part)) bytes += std::filesystem::file_size(file + part);
  std::printf("store file of Tencent's complete collection: %ju bytes, %.0f bytes a place\n", bytes,
              static_cast<double>(bytes) / static_cast<double>(complete.rows));
  std::filesystem::remove_all(folder);
  whole("amap complete", true, MapSource::Amap, 25);
  whole("baidu complete", true, MapSource::Baidu, 20);
  whole("baidu rectangles", true, MapSource::Baidu, 20, ":memory:", boundsKey);
  whole("tianditu complete", true, MapSource::Tianditu, 100);

  // Stopped once half the requests are sent, then continued by a new job on the same store.
  SqliteStore resumedStore(":memory:");
  testing::CollectRecorder first, second;
  CollectionJob stopped(first, resumedStore);
  Figures one = session(stopped, first, keyword, key, true, false, complete.requests / 2);
  CollectionJob resumed(second, resumedStore);
  Figures two = session(resumed, second, keyword, key, true, true);
  judge(two, resumed, truth);
  two.requests += one.requests;
  two.seconds += one.seconds;
  print("tencent resumed", two);
  std::printf("resumed after a stop at %d requests: rows %s the uninterrupted run's, requests repeated %d "
              "(at most 16 are in flight unpaced)\n",
              one.requests, two.list == complete.list ? "equal to" : "DIFFERENT FROM",
              two.requests - complete.requests);
  return 0;
}
