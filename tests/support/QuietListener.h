#pragma once
// A run listener that takes every report and keeps none: for benchmarks that time the run alone.

#include "runs/RunListener.h"

namespace tessary::testing {

class QuietListener : public RunListener {
 public:
  void rowsAdded(std::size_t, const std::vector<Row>&) override {}
  void rowChanged(std::size_t, const Row&) override {}
  void statusText(const std::string&) override {}
  void notice(const std::string&) override {}
  void finished(const RunOutcome&) override {}
};

}  // namespace tessary::testing
