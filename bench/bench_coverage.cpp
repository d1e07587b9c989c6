// Complete collection (全覆盖) of the simulator's dense city, 20,000 places of one keyword
// clustered unevenly inside an outline that is no rectangle, with a neighbour's places around it;
// one search pages out at most 200. Pacing off. Prints, beside the plain region search:
//   recall    places collected that the simulator holds inside the area / places it holds there
//   outside   places collected that lie outside the area
//   dups      rows listed twice
//   requests  requests sent, and their ratio to the lower bound ceil(places / 20)
//   estimate  what the run announced once its first count was known
// Usage: bench_coverage [PLACES]   (default 20000)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "collect/CollectionJob.h"
#include "collect/PlaceSim.h"
#include "net/Pacer.h"

using namespace tessary;

namespace {

struct Figures {
  std::size_t rows = 0, inside = 0, outside = 0, dups = 0, truth = 0;
  int requests = 0;
  long estimate = 0;
  double seconds = 0;
  std::string end;
};

Figures run(const testing::MapSim& sim, const std::string& keyword, const std::string& key, bool complete) {
  std::multiset<std::string> truth;
  std::istringstream in(testing::placeSimGet(sim, "/mapsim/places/truth?keyword=" + urlEncode(keyword)));
  for (std::string line; std::getline(in, line);) truth.insert(line);

  testing::CollectRecorder recorder;
  CollectionJob job(recorder);
  CollectOptions options;
  options.complete = complete;
  auto start = std::chrono::steady_clock::now();
  std::string refused = job.start(MapSource::Tencent, "稠城", keyword, key, options);
  if (!refused.empty()) {
    std::fprintf(stderr, "%s\n", refused.c_str());
    return {};
  }
  recorder.waitFinished(1, std::chrono::hours(24));
  job.wait();
  Figures f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.truth = truth.size();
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
  f.requests = job.stats().requests;
  for (const CoverageProgress& p : recorder.coverage())
    if (p.estimatedRequests > 0) {
      f.estimate = p.estimatedRequests;
      break;
    }
  f.end = recorder.statuses().back();
  return f;
}

void print(const char* name, const Figures& f) {
  const double bound = std::ceil(static_cast<double>(f.truth) / 20);
  std::printf("%-9s %7zu %9.3f%% %8zu %5zu %9d %10.3f %9ld %8.2f  %s\n", name, f.rows,
              f.truth ? 100.0 * static_cast<double>(f.inside) / static_cast<double>(f.truth) : 0.0, f.outside, f.dups,
              f.requests, bound > 0 ? f.requests / bound : 0.0, f.estimate, f.seconds, f.end.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const long places = argc > 1 ? std::atol(argv[1]) : 20000;
  testing::MapSim sim;
  sim.becomeServiceBase();
  const std::string key = "bench-key";
  testing::placeSimGet(sim, "/mapsim/places/config?key=" + key + "&rate=0");
  Pacer::setAllPaced(false);

  const std::string keyword = "餐厅#" + std::to_string(places);
  std::printf("dense city 稠城, keyword %s, pacing off; lower bound = ceil(places inside / 20)\n", keyword.c_str());
  std::printf("%-9s %7s %10s %8s %5s %9s %10s %9s %8s  %s\n", "run", "rows", "recall", "outside", "dups", "requests",
              "req/bound", "estimate", "wall s", "end text");
  print("plain", run(sim, keyword, key, false));
  print("complete", run(sim, keyword, key, true));
  return 0;
}
