#pragma once
// Where the window keeps its pages' lists and runs: one SQLite file, by default "tessary.sqlite"
// in the user's data folder, TESSARY_STORE=FILE for another (the demo and the tests use a
// throwaway one). One run at a time keeps a file: while another window or a command line run
// holds it (store/StoreLock), the window works in memory instead and says so, as it does when
// the file cannot be opened. A damaged file is set aside under a name of its own, untouched,
// and the window starts a fresh one in its place.

#include <QString>

#include <memory>
#include <string>

#include "runs/RunStore.h"

namespace tessary {
class StoreLock;
}

namespace tessary::app {

class WindowStore {
 public:
  // path: empty for defaultPath(); ":memory:" for a store that goes with the window.
  explicit WindowStore(std::string path);
  ~WindowStore();

  RunStore& store() const { return *store_; }
  // What the user should know about the file (nothing will be kept, the damaged file set
  // aside), for a "提示" box; empty when the file is in use as it was.
  const QString& problem() const { return problem_; }

  // TESSARY_STORE, else the file in the user's data folder.
  static std::string defaultPath();

 private:
  std::unique_ptr<StoreLock> lock_;
  std::unique_ptr<RunStore> store_;
  QString problem_;
};

}  // namespace tessary::app
