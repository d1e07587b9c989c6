#pragma once
// One collection over several services. Each service's run is a collection of its own, on a list
// of its own in the store ("collect.amap", ...), on its own worker with its own engine, keys and
// pace: the services are asked side by side, so several take about as long as the slowest, and
// each one is stored, continued and worded like any collection. Every row keeps the service that
// found it; the services' lists one after another, in the order the user chose, are the run's
// list. One service alone works on the page's own list, as a plain collection.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/CollectionJob.h"
#include "collect/PlaceMerge.h"

namespace tessary {

// What one service's run is given beside the cities and keywords.
struct ServiceCollection {
  MapSource source = MapSource::Baidu;
  std::string key;  // its key text (a pool), where its search takes one
  CollectOptions options;
};

// The services of a --service text ("amap,baidu,tencent"), in its order; the message when a name
// is unknown or repeated, or none is given.
std::optional<std::vector<MapSource>> parseServices(std::string_view text, std::string& error);

class MultiCollection {
 public:
  // The list a service's rows are kept on when several services collect together.
  static std::string listFor(MapSource source) {
    return std::string(CollectionJob::kList) + "." + std::string(sourceName(source));
  }

  // `sources`: one or more, none twice, in the order the user chose.
  MultiCollection(CollectionListener& listener, RunStore& store, std::vector<MapSource> sources);
  ~MultiCollection();  // stops the runs going and waits for them

  const std::vector<MapSource>& sources() const { return sources_; }
  // The store's list of each service, by sources().
  std::vector<std::string> lists() const;

  // The "提示" text when an input a service needs is missing (prefixed with the service's name
  // when there are several), else an empty text. `services` by sources().
  std::string missingInput(std::string_view cityText, std::string_view keywordText,
                           const std::vector<ServiceCollection>& services) const;
  // Checks every service's inputs first: on a refusal (prefixed with the service's name when
  // there are several) nothing starts. Otherwise every service's run starts afresh, its list
  // emptied. `services` by sources().
  std::string start(std::string_view cityText, std::string_view keywordText,
                    const std::vector<ServiceCollection>& services);
  // Continues each service's unfinished run; a service whose run ended whole stays as it is.
  std::string resume(const std::vector<ServiceCollection>& services);
  // The stored inputs of each service's last run that did not reach its end, by sources().
  std::vector<std::optional<CollectInputs>> unfinishedRuns() const;
  bool unfinished() const;

  void stop();
  void wait();
  bool running() const;

  // Every service's outcome, by sources(), and their sum: the worst end, counts added up.
  std::vector<RunOutcome> outcomes() const;
  RunOutcome outcome() const;
  // Every service's rows, by sources(), numbered from 1 across them.
  std::vector<PlaceRecord> records() const;
  // `records` (records()) merged, the services in the order chosen; with several services the
  // counts of what each adds go into each service's run log as well.
  MergedPlaces merge(const std::vector<PlaceRecord>& records, MergeOptions options);

 private:
  class Relay;
  CollectionListener& listener_;
  RunStore& store_;
  const std::vector<MapSource> sources_;
  std::vector<std::unique_ptr<Relay>> relays_;
  std::vector<std::unique_ptr<CollectionJob>> jobs_;
  std::mutex mutex_;  // the relays' shared counts
  std::size_t added_ = 0;
  int running_ = 0;
};

// The outcomes of several runs as one: the worst end (broken off, no key left, stopped,
// completed), every count added up.
RunOutcome combinedOutcome(const std::vector<RunOutcome>& outcomes);

// The end of a collection over several services: the collection's end text, then what each
// service adds ("高德 4,812，百度 4,390，腾讯 3,977；合并后 6,105 个地点，三家共有 2,950").
std::string multiEndingText(const RunOutcome& outcome, const MergedPlaces& merged, int maxPages = 100);

}  // namespace tessary
