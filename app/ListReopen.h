#pragma once
// The window reopens as it was left: a page's list, its last run's status and log, the
// collection's count and a coordinate run's progress come back from the store. The rows are
// read on a thread of their own and reach the list in slices, as a run's rows do, so that a
// long list shows without holding up the window.

#include <atomic>
#include <thread>

#include "widgets/Page.h"
#include "runs/RunStore.h"

namespace tessary::app {

class PageFeed;

// The list's name in the store.
std::string storedListName(Page page);

class ListReopen {
 public:
  ListReopen(RunStore& store, Page page, PageFeed& feed);
  ~ListReopen();  // stops reading and waits
  ListReopen(const ListReopen&) = delete;
  ListReopen& operator=(const ListReopen&) = delete;

  // Blocks until the whole list is read (the last rows may still be on their way to the list,
  // ahead of anything posted after): a run, a clear or an export waits for it.
  void wait();

 private:
  void read(RunStore& store, Page page, PageFeed& feed);

  std::atomic<bool> stop_{false};
  std::atomic<bool> hurry_{false};  // someone waits: read on without waiting for the list
  std::thread reader_;
};

}  // namespace tessary::app
