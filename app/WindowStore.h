#pragma once
// Where the window keeps its pages' lists and runs: one SQLite file, by default "tessary.sqlite"
// in the user's data folder, TESSARY_STORE=FILE for another (the demo and the tests use a
// throwaway one). One window at a time keeps a file: a second window on the same file would
// replace the first one's runs under it, so it works in memory instead and says so, as it does
// when the file cannot be opened.

#include <QString>

#include <memory>
#include <string>

#include "runs/RunStore.h"

class QLockFile;

namespace tessary::app {

class WindowStore {
 public:
  // path: empty for defaultPath(); ":memory:" for a store that goes with the window.
  explicit WindowStore(std::string path);
  ~WindowStore();

  RunStore& store() const { return *store_; }
  // Why nothing will be kept, for a "提示" box; empty when the file is in use.
  const QString& problem() const { return problem_; }

  // TESSARY_STORE, else the file in the user's data folder.
  static std::string defaultPath();

 private:
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<RunStore> store_;
  QString problem_;
};

}  // namespace tessary::app
