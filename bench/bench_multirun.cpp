// A collection over Amap, Baidu and Tencent at once against each service alone, through their
// keyed APIs with the services' own limits (Amap and Baidu 3 requests a second a key, Tencent 5)
// and 300 ms added to every reply: the three services side by side should take about as long as
// the slowest alone, not the sum. Prints each single service's wall time, the three together and
// their ratio to the slowest (goal <= 1.2), and checks that every place arrived with its service.
// Usage: bench_multirun [LATENCY_MS]   (default 300)

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "collect/MultiCollection.h"
#include "net/MapServiceClient.h"
#include "store/SqliteStore.h"
#include "support/CollectionWaiter.h"
#include "support/MapSim.h"
#include "text/TextServices.h"

using namespace tessary;

namespace {

using Waiter = testing::CollectionWaiter;

constexpr int kCities = 3, kKeywords = 2, kPlaces = 50;
// Each service its own key, as users have them: the simulator limits a key, whichever service asks.
std::string keyOf(MapSource source) {
  return "bench-multirun-" + std::string(sourceName(source));
}

struct Figures {
  double seconds = 0;
  std::map<std::string, std::size_t> rows;  // by service
  int requests = 0;
  std::size_t failed = 0;
};

Figures collect(const std::vector<MapSource>& sources) {
  std::string cities, keywords;
  for (int c = 1; c <= kCities; ++c) cities += "城市" + std::to_string(c) + "|3401" + std::to_string(10 + c) + "\n";
  for (int k = 1; k <= kKeywords; ++k) keywords += "多源词" + std::to_string(k) + "#" + std::to_string(kPlaces) + "\n";
  std::vector<ServiceCollection> services;
  for (MapSource source : sources) {
    ServiceCollection s;
    s.source = source;
    s.key = keyOf(source);
    s.options.api = true;
    services.push_back(s);
  }
  Waiter waiter;
  SqliteStore store(":memory:");
  MultiCollection run(waiter, store, sources);
  const auto start = std::chrono::steady_clock::now();
  if (std::string refused = run.start(cities, keywords, services); !refused.empty()) {
    std::fprintf(stderr, "%s\n", refused.c_str());
    std::exit(1);
  }
  waiter.wait();
  run.wait();
  Figures f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const PlaceRecord& r : run.records()) ++f.rows[r.service];
  f.requests = run.outcome().requests;
  f.failed = run.outcome().failed;
  return f;
}

void simGet(const testing::MapSim& sim, const std::string& pathAndQuery) {
  WebRequest request;
  request.url = sim.url(pathAndQuery);
  MapServiceClient::fetch(request);
}

}  // namespace

int main(int argc, char** argv) {
  const long latency = argc > 1 ? std::atol(argv[1]) : 300;
  testing::MapSim sim;
  sim.becomeServiceBase();
  // The keyed APIs' own limits stay (3 a second for Amap and Baidu, 5 for Tencent); pacing on.
  for (MapSource source : {MapSource::Amap, MapSource::Baidu, MapSource::Tencent})
    simGet(sim, "/mapsim/places/config?key=" + keyOf(source) + "&latency=" + std::to_string(latency));
  const std::size_t expected = static_cast<std::size_t>(kCities) * kKeywords * kPlaces;
  std::printf("%d cities x %d keywords x %d places a service, keyed APIs at their limits, %ld ms latency\n", kCities,
              kKeywords, kPlaces, latency);
  std::printf("%-22s %8s %9s %7s %8s\n", "run", "rows", "requests", "failed", "wall s");
  auto show = [&](const char* name, const Figures& f, std::size_t services) {
    std::size_t rows = 0;
    bool whole = f.rows.size() == services;
    for (const auto& [service, n] : f.rows) {
      rows += n;
      whole = whole && n == expected;
    }
    std::printf("%-22s %8zu %9d %7zu %8.2f%s\n", name, rows, f.requests, f.failed, f.seconds,
                whole && f.failed == 0 ? "" : "  MISMATCH");
  };
  double slowest = 0;
  for (MapSource source : {MapSource::Amap, MapSource::Baidu, MapSource::Tencent}) {
    const Figures f = collect({source});
    show(std::string(sourceName(source)).c_str(), f, 1);
    slowest = std::max(slowest, f.seconds);
  }
  const Figures all = collect({MapSource::Amap, MapSource::Baidu, MapSource::Tencent});
  show("amap,baidu,tencent", all, 3);
  std::printf("three together / slowest alone: %.2f (goal <= 1.2)\n", all.seconds / slowest);
  return 0;
}
