#pragma once
// What a collection run reports beyond the rows and texts every run reports: the progress
// boxes (当前城市, 当前关键词, 页码) and the count box (成功采集).

#include <cstddef>
#include <string>

#include "runs/RunListener.h"

namespace tessary {

class CollectionListener : public RunListener {
 public:
  // The page about to be fetched; city is the name part of the city line. A run's start sends
  // ("0", "0", 0), what the boxes show before any run.
  virtual void progress(const std::string& city, const std::string& keyword, int page) = 0;
  // The rows in the list.
  virtual void collectedCount(std::size_t count) = 0;
  // Collection rows never change once added.
  void rowChanged(std::size_t, const Row&) override {}
};

}  // namespace tessary
