// How soon a stop takes effect while a reply is still on its way (the simulator holds every
// reply for 20 s): the bare client's cancel, a coordinate run's stop and a collection run's
// stop, each measured from the request to stop until the run reports its end, side by side.
// Then a coordinate run against a service that says "too fast" to everything, which the run
// asks again and again at its slowest pace until the stop.

#include <chrono>
#include <cstdio>
#include <thread>

#include "collect/CollectionJob.h"
#include "store/SqliteStore.h"
#include "collect/PlaceSim.h"
#include "coords/CoordinateRun.h"
#include "coords/RecordingListener.h"
#include "coords/SimControl.h"
#include "net/MapServiceClient.h"
#include "support/MapSim.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main() {
  using namespace tessary;
  using namespace tessary::testing;
  MapSim sim;
  sim.becomeServiceBase();
  const int rounds = 5;

  double client = 0, coordinates = 0, collection = 0, tooFast = 0;
  for (int i = 0; i < rounds; ++i) {
    std::atomic<bool> cancel{false};
    WebRequest r;
    r.url = sim.url("/hang?ms=20000");
    r.cancel = &cancel;
    Clock::time_point pressed;
    std::thread canceller([&] {
      std::this_thread::sleep_for(200ms);
      pressed = Clock::now();
      cancel = true;
    });
    MapServiceClient::fetch(r);
    const auto ended = Clock::now();
    canceller.join();
    client += msBetween(pressed, ended);

    std::string key = freshKey("bench");
    configureKey(sim, key, "fault=slow&slowMs=20000");
    RecordingListener listener;
    SqliteStore store(":memory:");
    CoordinateRun run(CoordinatePage::TencentConversion, listener, store);
    RunOptions options;
    options.key = key;
    run.start("30,110\n31,111", options);
    while (requestLog(sim, key).empty()) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(100ms);
    pressed = Clock::now();
    run.stop();
    listener.waitFinished();
    coordinates += msBetween(pressed, listener.finishedAt());
    run.wait();

    const std::string word = freshWord("慢", 50);
    configureTag(sim, word, "latency=20000");
    CollectRecorder recorder;
    CollectionJob job(recorder, store);
    job.start(MapSource::Amap, "合肥|340100", word, "");
    std::this_thread::sleep_for(300ms);
    pressed = Clock::now();
    job.stop();
    recorder.waitFinished();
    collection += msBetween(pressed, recorder.finishedAt());
    job.wait();

    RunOptions limitedOptions;
    limitedOptions.key = freshKey("bench");
    configureKey(sim, limitedOptions.key, "fault=ratelimit");
    RecordingListener limitedListener;
    SqliteStore limitedStore(":memory:");
    CoordinateRun limited(CoordinatePage::TencentConversion, limitedListener, limitedStore);
    limited.start("30,110\n31,111", limitedOptions);
    while (requestLog(sim, limitedOptions.key).size() < 4) std::this_thread::sleep_for(10ms);
    pressed = Clock::now();
    limited.stop();
    limitedListener.waitFinished();
    tooFast += msBetween(pressed, limitedListener.finishedAt());
    limited.wait();
  }
  std::printf("stop to end, mean of %d, reply held 20 s:\n", rounds);
  std::printf("  MapServiceClient cancel: %7.1f ms\n", client / rounds);
  std::printf("  coordinate run stop:     %7.1f ms (%.1f x the client's cancel)\n", coordinates / rounds,
              coordinates / client);
  std::printf("  collection run stop:     %7.1f ms (%.1f x the client's cancel)\n", collection / rounds,
              collection / client);
  std::printf("  run against \"too fast\": %7.1f ms (%.1f x the client's cancel)\n", tooFast / rounds,
              tooFast / client);
  return 0;
}
