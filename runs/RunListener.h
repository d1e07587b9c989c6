#pragma once
// How a run (the collection, a conversion, a reverse-geocoding run) tells its front end what
// happens. Calls arrive on the run's worker thread, except the rowsCleared of the run's clear(),
// which arrives on the thread that cleared: a listener takes calls from any thread. Each call
// comes after the store has committed what it reports; the window posts them to its own thread,
// the command line writes them out.

#include <cstddef>
#include <string>
#include <vector>

#include "runs/RunOutcome.h"
#include "text/Row.h"

namespace tessary {

class RunListener {
 public:
  virtual ~RunListener() = default;
  // The list was emptied (a new run replaces the list, or the user cleared it).
  virtual void rowsCleared() {}
  // rows were appended; the first of them has index `first` (0-based list position).
  virtual void rowsAdded(std::size_t first, const std::vector<Row>& rows) = 0;
  virtual void rowChanged(std::size_t index, const Row& row) = 0;
  // Replaces the whole text of the page's status box.
  virtual void statusText(const std::string& text) = 0;
  // A message for a box titled "提示".
  virtual void notice(const std::string& text) = 0;
  // An entry for the run's log (a failure, a skipped city, a dropped key, a cut).
  virtual void logged(const RunEvent& event) { (void)event; }
  // A keyed run's quota: the estimate of its requests and days before it asks, refined once
  // known, and the wait for the next reset. The status box shows it as well.
  virtual void quotaText(const std::string& text) { (void)text; }
  // Coordinate pages: rows handled so far, and the time left.
  virtual void rowProgress(const RunProgress& progress) { (void)progress; }
  // The run has ended; the outcome says how (the status and notice have been sent).
  virtual void finished(const RunOutcome& outcome) = 0;
};

}  // namespace tessary
