// Every run (collection per service, the keyed Amap and Baidu place APIs, the three coordinate
// runs) against the simulator with 0, 50, 150, 300 and 1000 ms added to each reply and the
// services' limits on, each key's set here to the run's allowance: Tencent 5 requests a second
// per key, the Amap and Baidu place APIs and Baidu's keyed conversion 3, and for the services
// without keys Baidu 20 and Amap 10. For each run it prints the request rate the simulator saw
// beside the pace the run may keep (90% of the allowance, times the keys), the share of
// over-limit replies, and the same with two keys. Then the fault matrix under load: 10% of the
// replies HTTP 500, cut or garbage, at random, and every place and every row must arrive, each
// once. Last, the over-limit figure: each service's limit set below the published one, from a
// tenth of the engine's pace to the whole of it: after a minute of learning it, the share of
// requests refused for speed and how much of the limit the runs use.
// Usage: bench_latency [MS...]   (the added latencies; default 0 50 150 300 1000)
//        bench_latency --over-limit [SHARE...]   (the over-limit figure alone, at these shares of
//                                                  the pace; default 0.1 0.25 0.5 1)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "collect/CollectionJob.h"
#include "coords/CoordinateRun.h"
#include "net/MapServiceClient.h"
#include "net/Pacer.h"
#include "store/SqliteStore.h"
#include "support/MapSim.h"
#include "text/TextServices.h"

using namespace tessary;

namespace {

testing::MapSim* g_sim = nullptr;

std::string simGet(const std::string& pathAndQuery) {
  WebRequest request;
  request.url = g_sim->url(pathAndQuery);
  return MapServiceClient::fetch(request).body;
}

std::string freshKey(const std::string& stem) {
  static int n = 0;
  return "bench-" + stem + "-" + std::to_string(++n);
}

// Collects what a run reports: its end, and how often each coordinate row changed.
class Recorder : public CollectionListener {
 public:
  void rowsAdded(std::size_t, const std::vector<Row>&) override {}
  void rowChanged(std::size_t index, const Row&) override {
    std::lock_guard lock(mutex_);
    ++changes_[index];
  }
  void statusText(const std::string&) override {}
  void notice(const std::string&) override {}
  void progress(const std::string&, const std::string&, int) override {}
  void collectedCount(std::size_t) override {}
  void finished(const RunOutcome&) override {}
  // Rows changed more than once.
  std::size_t changedTwice() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [row, count] : changes_) n += count > 1;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::size_t, int> changes_;
};

struct Arrivals {
  long requests = 0;
  long limited = 0;
  double rate = 0;  // requests a second between the first and the last arrival
};

Arrivals arrivals() {
  std::istringstream in(simGet("/mapsim/arrivals?reset=1"));
  Arrivals a;
  long first = 0, last = 0;
  in >> a.requests >> a.limited >> first >> last;
  if (a.requests > 1 && last > first) a.rate = (a.requests - 1) * 1000.0 / static_cast<double>(last - first);
  return a;
}

struct Outcome {
  Arrivals seen;
  std::size_t done = 0;      // places collected, or rows converted or resolved
  std::size_t expected = 0;  // what the simulator holds
  std::size_t twice = 0;     // places or rows that arrived more than once
  std::size_t failed = 0;    // requests (collection) or rows the run counted as failed
};

Outcome collect(MapSource source, int cities, int keywords, int places, const std::string& keys, bool api = false) {
  std::string cityText, keywordText;
  for (int c = 1; c <= cities; ++c)
    cityText += "城市" + std::to_string(c) + (source == MapSource::Amap ? "|3401" + std::to_string(10 + c) : "") + "\n";
  static int round = 0;
  ++round;
  for (int k = 1; k <= keywords; ++k)
    keywordText += "词" + std::to_string(round) + "x" + std::to_string(k) + "#" + std::to_string(places) + "\n";
  Recorder recorder;
  SqliteStore store(":memory:");
  CollectionJob job(recorder, store);
  arrivals();
  CollectOptions options;
  options.api = api;
  if (!job.start(source, cityText, keywordText, keys, options).empty()) std::abort();
  job.wait();
  Outcome o;
  o.seen = arrivals();
  auto records = job.records();
  std::set<std::string> distinct;
  for (const auto& r : records) distinct.insert(r.title + "\x1f" + r.coordinate);
  o.done = distinct.size();
  o.twice = records.size() - distinct.size();
  o.expected = static_cast<std::size_t>(cities * keywords * places);
  o.failed = job.outcome().failed;
  return o;
}

Outcome convert(CoordinatePage page, int lines, const std::string& keys) {
  std::string input;
  for (int i = 0; i < lines; ++i) {
    // The Baidu page takes longitude first.
    const double lat = 20 + (i % 500) * 0.01, lng = 100 + (i / 500) * 0.01;
    const bool baidu = page == CoordinatePage::BaiduConversion;
    char line[64];
    std::snprintf(line, sizeof line, "%.5f,%.5f\n", baidu ? lng : lat, baidu ? lat : lng);
    input += line;
  }
  Recorder recorder;
  SqliteStore store(":memory:");
  CoordinateRun run(page, recorder, store);
  RunOptions options;
  options.key = keys;
  arrivals();
  if (!run.start(input, options).empty()) std::abort();
  run.wait();
  Outcome o;
  o.seen = arrivals();
  for (const auto& job : run.jobs()) o.done += job.succeeded();
  o.expected = static_cast<std::size_t>(lines);
  o.failed = o.expected - o.done;
  o.twice = recorder.changedTwice();
  return o;
}

// Sets latency (and a fault) on the keys of `keys` and on the services without keys, and the
// services' limits: those of the real services unless `keyLimit` and `keylessLimit` say
// otherwise (0: keep them).
void configure(const std::vector<std::string>& keys, long latency, const std::string& fault = "fault=none",
               long keyLimit = 0, long keylessLimit = 0) {
  const std::string common = "latency=" + std::to_string(latency) + "&" + fault;
  const std::string keyRate = keyLimit > 0 ? "&rate=" + std::to_string(keyLimit) : "";
  for (const auto& key : keys) {
    simGet("/mapsim/coords/config?key=" + urlEncode(key) + "&" + common + keyRate);
    simGet("/mapsim/places/config?key=" + urlEncode(key) + "&" + common + keyRate);
  }
  const auto limit = [&](long real) { return "&rate=" + std::to_string(keylessLimit > 0 ? keylessLimit : real); };
  simGet("/mapsim/places/config?service=baidumap&" + common + limit(20));
  simGet("/mapsim/places/config?service=baidu&" + common + limit(20));
  simGet("/mapsim/places/config?service=amap&" + common + limit(10));
}

struct Run {
  const char* name;
  double allowance;  // requests a second one key (or the program) may make
  bool keyed;
  Outcome (*go)(const std::string& keys, int scale);
};

const Run kRuns[] = {
    {"collect baidu", 20, false, [](const std::string& k, int) { return collect(MapSource::Baidu, 20, 2, 35, k); }},
    {"collect amap", 10, false, [](const std::string& k, int) { return collect(MapSource::Amap, 20, 2, 45, k); }},
    {"collect tencent", 5, true, [](const std::string& k, int s) { return collect(MapSource::Tencent, 5 * s, 2, 45, k); }},
    {"collect amap api", 3, true,
     [](const std::string& k, int s) { return collect(MapSource::Amap, 8 * s, 2, 45, k, true); }},
    {"collect baidu api", 3, true,
     [](const std::string& k, int s) { return collect(MapSource::Baidu, 6 * s, 2, 45, k, true); }},
    {"convert tencent", 5, true, [](const std::string& k, int s) { return convert(CoordinatePage::TencentConversion, 3000 * s, k); }},
    {"convert baidu", 3, true, [](const std::string& k, int s) { return convert(CoordinatePage::BaiduConversion, 2000 * s, k); }},
    {"geocode", 5, true, [](const std::string& k, int s) { return convert(CoordinatePage::ReverseGeocoding, 30 * s, k); }},
};

// A run that goes on until it is stopped, for the over-limit figure.
struct EndlessRun {
  const char* name;
  double allowance;  // requests a second one key (or the program) may make
  bool keyed;
  // Starts the run on `store` with the key; the run owns what it needs until stop().
  std::function<std::function<void()>(RunStore& store, const std::string& key)> start;
};

// Collects many cities and keywords of many pages each: far more than three minutes of requests.
std::function<std::function<void()>(RunStore&, const std::string&)> endlessCollection(MapSource source, bool api) {
  return [source, api](RunStore& store, const std::string& key) -> std::function<void()> {
    static int round = 0;
    ++round;
    std::string cities, keywords;
    for (int c = 1; c <= 200; ++c)
      cities += "限城" + std::to_string(c) + (source == MapSource::Amap ? "|34" + std::to_string(1000 + c) : "") + "\n";
    for (int k = 1; k <= 10; ++k) keywords += "限" + std::to_string(round) + "x" + std::to_string(k) + "#200\n";
    auto recorder = std::make_shared<Recorder>();
    auto job = std::make_shared<CollectionJob>(*recorder, store);
    CollectOptions options;
    options.api = api;
    if (!job->start(source, cities, keywords, key, options).empty()) std::abort();
    return [recorder, job]() mutable {
      job->stop();
      job->wait();
      job.reset();  // before the listener it reports to
    };
  };
}

std::function<std::function<void()>(RunStore&, const std::string&)> endlessConversion(CoordinatePage page) {
  return [page](RunStore& store, const std::string& key) -> std::function<void()> {
    std::string input;
    for (int i = 0; i < 100000; ++i) {
      // The Baidu page takes longitude first.
      const double lat = 30 + (i % 500) * 0.01, lng = 110 + (i / 500) * 0.01;
      const bool baidu = page == CoordinatePage::BaiduConversion;
      char line[64];
      std::snprintf(line, sizeof line, "%.5f,%.5f\n", baidu ? lng : lat, baidu ? lat : lng);
      input += line;
    }
    auto recorder = std::make_shared<Recorder>();
    auto run = std::make_shared<CoordinateRun>(page, *recorder, store);
    RunOptions options;
    options.key = key;
    options.batchSize = 1;  // one request a row: the run lasts
    if (!run->start(input, options).empty()) std::abort();
    return [recorder, run]() mutable {
      run->stop();
      run->wait();
      run.reset();  // before the listener it reports to
    };
  };
}

// Arrivals of one key (or one service without keys) at the simulator: requests, refused.
std::pair<long, long> arrivalsOf(const std::string& who, bool reset) {
  std::istringstream in(simGet("/mapsim/arrivals?who=" + urlEncode(who) + (reset ? "&reset=1" : "")));
  long requests = 0, limited = 0;
  in >> requests >> limited;
  return {requests, limited};
}

// Each service's limit set below the published one, at a tenth, a quarter, a half and the whole
// of the engine's pace, as when a key is shared with another program or the service lowered it.
// Every run goes at once (each key is limited on its own; the services without keys are limited
// as one client), for three minutes; the first minute is the engine learning the limit, the next
// two are measured: the share of requests the service refused for speed (goal: at most 5%) and
// the requests it answered a second against the limit (goal: at least 0.85).
void overLimitFigure(const std::vector<double>& shares) {
  const EndlessRun runs[] = {
      {"collect tencent", 5, true, endlessCollection(MapSource::Tencent, false)},
      {"collect amap api", 3, true, endlessCollection(MapSource::Amap, true)},
      {"collect baidu api", 3, true, endlessCollection(MapSource::Baidu, true)},
      {"collect baidu", 20, false, endlessCollection(MapSource::Baidu, false)},
      {"collect amap", 10, false, endlessCollection(MapSource::Amap, false)},
      {"convert tencent", 5, true, endlessConversion(CoordinatePage::TencentConversion)},
      {"convert baidu", 3, true, endlessConversion(CoordinatePage::BaiduConversion)},
      {"geocode", 5, true, endlessConversion(CoordinatePage::ReverseGeocoding)},
  };
  constexpr int kLearnSeconds = 60, kMeasureSeconds = 120;
  std::printf("\nover-limit: 50 ms latency, each limit below the published one; after %d s of learning, %d s measured\n",
              kLearnSeconds, kMeasureSeconds);
  std::printf("%-18s %6s %7s %7s %9s %9s %9s %15s\n", "run", "share", "limit", "pace", "requests", "refused",
              "refused%", "answered/limit");
  for (double share : shares) {
    std::vector<std::unique_ptr<SqliteStore>> stores;
    std::vector<std::string> who;
    std::vector<double> limits;
    std::vector<std::function<void()>> stops;
    for (const EndlessRun& run : runs) {
      const double limit = run.allowance * Pacer::kHeadroom * share;
      const std::string key = run.keyed ? freshKey("limit") : "";
      char rate[32];
      std::snprintf(rate, sizeof rate, "%.4f", limit);
      if (run.keyed) {
        simGet("/mapsim/coords/config?key=" + urlEncode(key) + "&latency=50&rate=" + rate);
        simGet("/mapsim/places/config?key=" + urlEncode(key) + "&latency=50&rate=" + rate);
        who.push_back(key);
      } else {
        // Baidu's city lookups count with its searches.
        const std::string service = std::string(run.name) == "collect baidu" ? "baidu" : "amap";
        simGet("/mapsim/places/config?service=" + service + "&latency=50&rate=" + rate);
        if (service == "baidu") simGet("/mapsim/places/config?service=baidumap&latency=50");
        who.push_back(service);
      }
      limits.push_back(limit);
      stores.push_back(std::make_unique<SqliteStore>(":memory:"));
      stops.push_back(run.start(*stores.back(), key));
    }
    std::this_thread::sleep_for(std::chrono::seconds(kLearnSeconds));
    for (const std::string& w : who) arrivalsOf(w, true);
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    for (std::size_t i = 0; i < std::size(runs); ++i) {
      const auto [requests, refused] = arrivalsOf(who[i], false);
      const double answered = static_cast<double>(requests - refused) / kMeasureSeconds;
      std::printf("%-18s %6.2f %7.3f %7.2f %9ld %9ld %8.1f%% %15.3f\n", runs[i].name, share, limits[i],
                  runs[i].allowance * Pacer::kHeadroom, requests, refused,
                  requests ? 100.0 * static_cast<double>(refused) / static_cast<double>(requests) : 0.0,
                  answered / limits[i]);
      std::fflush(stdout);
    }
    for (auto& stop : stops) stop();
  }
  configure({}, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const bool overLimitOnly = argc >= 2 && std::string(argv[1]) == "--over-limit";
  std::vector<double> shares;
  for (int i = 2; i < argc && overLimitOnly; ++i) shares.push_back(std::strtod(argv[i], nullptr));
  if (shares.empty()) shares = {0.1, 0.25, 0.5, 1.0};
  std::vector<long> latencies;
  for (int i = 1; i < argc && !overLimitOnly; ++i) latencies.push_back(std::strtol(argv[i], nullptr, 10));
  if (latencies.empty() && !overLimitOnly) latencies = {0, 50, 150, 300, 1000};
  testing::MapSim sim;
  g_sim = &sim;
  sim.becomeServiceBase();
  if (overLimitOnly) {
    overLimitFigure(shares);
    return 0;
  }

  std::printf("rate: requests a second the simulator saw; pace: 90%% of the allowance x keys;\n"
              "over-limit: share of replies that said \"too fast\"\n\n");
  std::printf("%-18s %6s %5s %9s %8s %10s %11s %8s\n", "run", "ms", "keys", "requests", "rate/s", "pace/s",
              "rate/pace", "over-limit");
  for (long latency : latencies) {
    for (const Run& run : kRuns) {
      for (int keyCount : {1, 2}) {
        if (keyCount == 2 && !run.keyed) continue;
        std::vector<std::string> keys;
        for (int i = 0; i < keyCount; ++i) keys.push_back(freshKey(run.keyed ? "k" : "none"));
        configure(keys, latency, "fault=none", run.keyed ? std::lround(run.allowance) : 0);
        std::string keyText;
        for (const auto& k : keys) keyText += (keyText.empty() ? "" : ";") + k;
        Outcome o = run.go(run.keyed ? keyText : "", keyCount);
        double pace = run.allowance * Pacer::kHeadroom * keyCount;
        std::printf("%-18s %6ld %5d %9ld %8.2f %10.2f %11.3f %7.2f%%%s\n", run.name, latency, keyCount,
                    o.seen.requests, o.seen.rate, pace, o.seen.rate / pace,
                    o.seen.requests ? 100.0 * o.seen.limited / o.seen.requests : 0.0,
                    o.done == o.expected && o.twice == 0 ? "" : "  MISMATCH");
        std::fflush(stdout);
      }
    }
  }

  std::printf("\nfault matrix: 150 ms latency, 10%% of replies HTTP 500, cut or garbage at random\n");
  std::printf("%-18s %9s %9s %9s %7s\n", "run", "expected", "arrived", "twice", "");
  for (const Run& run : kRuns) {
    std::vector<std::string> keys{freshKey("fault")};
    configure(keys, 150, "fault=mixed&chance=10", run.keyed ? std::lround(run.allowance) : 0);
    Outcome o = run.go(run.keyed ? keys[0] : "", 1);
    std::printf("%-18s %9zu %9zu %9zu %7s\n", run.name, o.expected, o.done, o.twice,
                o.done == o.expected && o.twice == 0 ? "ok" : "LOST");
    std::fflush(stdout);
  }
  overLimitFigure(shares);
  return 0;
}
