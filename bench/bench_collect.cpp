// Collection runs against the simulator: 20 cities x 10 keywords x 60 places per pair, per
// service, pacing off. Prints the rows collected (against the simulator's count, duplicates
// checked), the requests sent and the requests per place. Rates under pacing and latency are
// bench_latency's.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "collect/CollectionJob.h"
#include "store/SqliteStore.h"
#include "net/Pacer.h"
#include "net/MapServiceClient.h"
#include "support/CollectionWaiter.h"
#include "support/MapSim.h"

using namespace tessary;

namespace {

using Waiter = testing::CollectionWaiter;

struct Figures {
  std::size_t rows = 0;
  std::size_t distinct = 0;
  int requests = 0;
  int failed = 0;
  double seconds = 0;
};

Figures run(MapSource source, int cities, int keywords, int places, const std::string& key) {
  std::string cityText, keywordText;
  for (int c = 1; c <= cities; ++c)
    cityText += "城市" + std::to_string(c) +
                (source == MapSource::Amap ? "|3401" + std::to_string(10 + c) : "") + "\n";
  for (int k = 1; k <= keywords; ++k)
    keywordText += "词" + std::to_string(k) + "#" + std::to_string(places) + "\n";
  Waiter waiter;
  SqliteStore store(":memory:");
  CollectionJob job(waiter, store);
  auto start = std::chrono::steady_clock::now();
  std::string refused = job.start(source, cityText, keywordText, key);
  if (!refused.empty()) {
    std::fprintf(stderr, "%s\n", refused.c_str());
    return {};
  }
  waiter.wait();
  job.wait();
  Figures f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto records = job.records();
  f.rows = records.size();
  std::set<std::string> seen;
  for (const auto& r : records) seen.insert(r.title + "\x1f" + r.coordinate);
  f.distinct = seen.size();
  f.requests = job.outcome().requests;
  f.failed = static_cast<int>(job.outcome().failed);
  return f;
}

}  // namespace

int main() {
  testing::MapSim sim;
  sim.becomeServiceBase();
  const std::string key = "bench-key";
  {
    WebRequest request;
    request.url = sim.url("/mapsim/places/config?key=" + key + "&rate=0");
    MapServiceClient::fetch(request);
  }
  constexpr int kCities = 20, kKeywords = 10, kPlaces = 60;
  const MapSource sources[] = {MapSource::Baidu, MapSource::Amap, MapSource::Tencent};

  std::printf("pacing off: %d cities x %d keywords x %d places (simulator count %d per service)\n",
              kCities, kKeywords, kPlaces, kCities * kKeywords * kPlaces);
  std::printf("%-8s %8s %9s %9s %10s %7s %9s\n", "service", "rows", "distinct", "requests",
              "req/place", "failed", "wall s");
  Pacer::setAllPaced(false);
  for (MapSource source : sources) {
    Figures f = run(source, kCities, kKeywords, kPlaces, key);
    std::printf("%-8s %8zu %9zu %9d %10.3f %7d %9.2f%s\n", std::string(sourceName(source)).c_str(),
                f.rows, f.distinct, f.requests, f.rows ? double(f.requests) / f.rows : 0.0, f.failed, f.seconds,
                f.rows == static_cast<std::size_t>(kCities * kKeywords * kPlaces) && f.distinct == f.rows
                    ? ""
                    : "  MISMATCH");
  }

  return 0;
}
