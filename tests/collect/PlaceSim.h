#pragma once
// Steering the simulator's place searches from a test, and a listener that keeps what a
// collection run reported.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "collect/CollectionListener.h"
#include "coords/RecordingListener.h"
#include "net/MapServiceClient.h"
#include "support/MapSim.h"
#include "text/TextServices.h"

namespace tessary::testing {

inline std::string placeSimGet(const MapSim& sim, const std::string& pathAndQuery) {
  WebRequest request;
  request.url = sim.url(pathAndQuery);
  return MapServiceClient::fetch(request).body;
}

// Options such as "fault=slow&count=1" for a keyword (or a Baidu lookup's city name).
inline void configureTag(const MapSim& sim, const std::string& tag, const std::string& options) {
  placeSimGet(sim, "/mapsim/places/config?tag=" + urlEncode(tag) + "&" + options);
}
inline void configurePlaceKey(const MapSim& sim, const std::string& key, const std::string& options) {
  placeSimGet(sim, "/mapsim/places/config?key=" + urlEncode(key) + "&" + options);
}

struct SeenRequest {
  std::string target, host, userAgent, referer;
};

// The requests the simulator saw for a keyword or lookup city (or, with key, a Tencent key).
inline std::vector<SeenRequest> placeLog(const MapSim& sim, const std::string& tag, bool key = false) {
  std::istringstream in(placeSimGet(sim, std::string("/mapsim/places/log?") + (key ? "key=" : "tag=") +
                                             urlEncode(tag)));
  std::vector<SeenRequest> seen;
  for (std::string line; std::getline(in, line);) {
    SeenRequest r;
    std::istringstream fields(line);
    std::getline(fields, r.target, '\t');
    std::getline(fields, r.host, '\t');
    std::getline(fields, r.userAgent, '\t');
    std::getline(fields, r.referer, '\t');
    seen.push_back(r);
  }
  return seen;
}

// A keyword no other test uses, with the number of places the simulator gives it.
inline std::string freshWord(const std::string& stem, int places) {
  static std::atomic<int> counter{0};
  return stem + std::to_string(++counter) + "#" + std::to_string(places);
}

class CollectRecorder : public Recording<CollectionListener> {
 public:
  void progress(const std::string& city, const std::string& keyword, int page) override {
    std::lock_guard lock(mutex_);
    progress_.emplace_back(city, keyword, page);
  }
  void collectedCount(std::size_t count) override {
    std::lock_guard lock(mutex_);
    collected_ = count;
  }
  // Keeps the places whole, then takes their rows as any listener does.
  void placesAdded(std::size_t first, const std::vector<PlaceRecord>& places) override {
    {
      std::lock_guard lock(mutex_);
      places_.insert(places_.end(), places.begin(), places.end());
    }
    CollectionListener::placesAdded(first, places);
  }
  std::vector<PlaceRecord> places() const {
    std::lock_guard lock(mutex_);
    return places_;
  }
  // The requests that failed for good, as "city/keyword/page: message".
  std::vector<std::string> failures() const {
    std::vector<std::string> failures;
    for (const RunEvent& e : events())
      if (e.kind == RunEvent::Kind::RequestFailed)
        failures.push_back(e.city + "/" + e.keyword + "/" + std::to_string(e.page) + ": " + e.message);
    return failures;
  }
  void coverageProgress(const CoverageProgress& progress) override {
    {
      std::lock_guard lock(mutex_);
      coverage_.push_back(progress);
    }
    if (onCoverageProgress) onCoverageProgress(progress);
  }
  // As onRowsAdded, for a complete collection's progress.
  std::function<void(const CoverageProgress&)> onCoverageProgress;
  std::vector<CoverageProgress> coverage() const { std::lock_guard lock(mutex_); return coverage_; }
  std::vector<std::tuple<std::string, std::string, int>> progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
  }
  std::size_t collected() const { std::lock_guard lock(mutex_); return collected_; }

 private:
  std::vector<std::tuple<std::string, std::string, int>> progress_;
  std::vector<CoverageProgress> coverage_;
  std::vector<PlaceRecord> places_;  // as heard, in order
  std::size_t collected_ = 0;
};

}  // namespace tessary::testing
