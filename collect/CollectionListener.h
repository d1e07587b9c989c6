#pragma once
// What a collection run reports beyond the rows and texts every run reports: the progress
// boxes (当前城市, 当前关键词, 页码) and the count box (成功采集).

#include <cstddef>
#include <string>

#include "collect/PlaceRecord.h"
#include "runs/RunListener.h"

namespace tessary {

struct CoverageProgress {
  int searched = 0;         // rectangles whose count was read
  int requests = 0;         // requests sent so far
  long estimatedRequests = 0;  // what the whole collection needs, about; 0 while unknown
  bool estimateAtLeast = false;  // some count stopped at the service's ceiling: a lower bound
};

class CollectionListener : public RunListener {
 public:
  // The page about to be fetched; city is the name part of the city line. A run's start sends
  // ("0", "0", 0), what the boxes show before any run.
  virtual void progress(const std::string& city, const std::string& keyword, int page) = 0;
  // The rows in the list.
  virtual void collectedCount(std::size_t count) = 0;
  // A complete collection moved on; the window shows coverageProgressText() in the status box.
  virtual void coverageProgress(const CoverageProgress& progress) { (void)progress; }
  // Places were added to the list, the first at index `first`. A front end that keeps the
  // fields without a column (the window's map) takes them here; by default the listener hears
  // of the rows as the list's columns.
  virtual void placesAdded(std::size_t first, const std::vector<PlaceRecord>& places) {
    std::vector<Row> rows;
    rows.reserve(places.size());
    for (const PlaceRecord& place : places) rows.push_back(place.cells());
    rowsAdded(first, rows);
  }
  // Collection rows never change once added.
  void rowChanged(std::size_t, const Row&) override {}
};

}  // namespace tessary
