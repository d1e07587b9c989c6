#pragma once
// The store in one SQLite file (WAL journal, so that a commit survives the process being
// killed): each page's list, and its runs with their inputs, plans and logs. Tables:
//   row_blocks(list, first, count, rows per state, data)   a list's rows, about a page of them a
//     record (store/RowBlock.h)        row_identities(list, identity)   what keeps a list unique
//   runs(id, list, state, status, started, ended)   run_inputs(run, name, value)
//   items(run, id, kind, inputs, state, message, result)   events(run, seq, kind, ...)
//     inputs, result: JSON arrays (runs/Fields.h)
//   kept(name, value)
//   key_days(service, key_hash, day, key_tail, requests, places, refusals, state)
// The file says that it is a store (PRAGMA application_id) and which version of this layout it
// holds (PRAGMA user_version); opening brings an older one up to date, and refuses a newer one and
// another program's database before anything is written to them. Every failure is a
// sqlite::SqliteError whose message names the file and what to do.

#include <mutex>
#include <string>

#include "runs/RunStore.h"
#include "store/Sqlite.h"

namespace tessary {

class SqliteStore : public RunStore {
 public:
  // Opens or creates the file (":memory:": a store that lives as long as the object), after a
  // quick check of it: nothing is written to a damaged file or one refused. Throws
  // sqlite::SqliteError, with a message for the user, when the file cannot be used (damaged() for
  // a damaged one).
  explicit SqliteStore(const std::string& path);

  // The layout's version this program writes.
  static int layoutVersion();

  void commit(StoreBatch& batch) override;
  std::size_t rowCount(const std::string& list, StateSet states = kAllStates) override;
  std::vector<StoredRow> rows(const std::string& list, std::size_t from, std::size_t limit,
                              StateSet states = kAllStates) override;
  void clearRows(const std::string& list) override;

  std::int64_t beginRun(const std::string& list, const std::map<std::string, std::string>& inputs) override;
  void setRunState(std::int64_t run, RunState state, const std::string& status) override;
  std::optional<RunRecord> lastRun(const std::string& list) override;
  std::vector<StoredItem> items(std::int64_t run) override;
  std::vector<RunEvent> events(std::int64_t run) override;

  void addKeyDay(const KeyDay& counts) override;
  std::vector<KeyDay> keyDays(const std::string& service, const std::string& keyHash) override;

  std::optional<std::string> kept(const std::string& name) override;
  void keep(const std::string& name, const std::string& value) override;

 private:
  void check();
  // Brings the layout up to date and marks the file as a store; identifiedAt: the version of a
  // file that already carries the store's mark, else -1.
  void upgrade(int identifiedAt);
  // Runs `work` under the mutex; every statement is reset after it, so that no lock is held
  // between calls. A lock another program holds longer than the busy timeout is waited out a
  // few times more; any other failure, and a damaged file from then on, throws the error for
  // the user.
  template <typename Work>
  auto guarded(Work&& work) -> decltype(work());

  // Earlier runs of the list cannot be continued any more; their plans go.
  void replaceRuns(const std::string& list);
  void appendRows(const std::string& list, std::vector<StoredRow>& appended);
  void changeRows(const std::string& list, const std::vector<StoredRow>& changed);
  void writeBlocks(const std::string& list, std::size_t first, const std::vector<StoredRow>& rows, bool replace);
  void moveRowsIntoBlocks();

  const std::string path_;
  std::mutex mutex_;
  sqlite::Database db_;
  bool damaged_ = false;
};

}  // namespace tessary
