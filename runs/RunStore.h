#pragma once
// The run's memory, as the core sees it: each page's list and the runs that filled it (their
// inputs, their plan with what is done, what failed and what is left, their log). A run writes
// through commit() before its listener hears of anything, so what a front end has shown
// survives a crash, and a run can always be continued from here. store/SqliteStore is the one
// implementation (a file, or ":memory:"). Every call may come from any thread; each is atomic.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runs/RunOutcome.h"

namespace tessary {

// Where a plan item or a row stands. Items use Waiting, Answered, Done and Failed; rows of a
// coordinate list Waiting, Done, Refused and Failed; collected places are Done.
enum class ItemState {
  Waiting = 0,   // not asked yet, or asked without an outcome
  Done = 1,      // answered and taken into the list
  Failed = 2,    // failed for good in its run: a continued run asks it again
  Refused = 3,   // the service answered no (a malformed coordinate, say): not asked again
  Answered = 4,  // answered, its result held until the list takes it in the walk's order
};

// One row of a page's list. The row's number ("编号") is its position + 1.
struct StoredRow {
  static constexpr std::size_t kNotAdded = static_cast<std::size_t>(-1);
  std::size_t position = 0;  // appended rows: set by commit(), kNotAdded for a duplicate
  ItemState state = ItemState::Done;
  std::string identity;             // "" or what makes the row unique in its list (read back "")
  std::vector<std::string> fields;  // the record's fields in the page's order, number excluded
};

// One item of a run's plan, general enough for every kind of run: a city lookup, a page of a
// keyword in a city, a rectangle of a city's coverage.
struct StoredItem {
  std::int64_t id = 0;              // chosen by the run: the same item gets the same id on resume
  std::string kind;                 // "lookup", "page", ...
  std::vector<std::string> inputs;  // what identifies it (city, keyword, page, ...)
  ItemState state = ItemState::Waiting;
  std::string message;              // Failed: why
  std::vector<std::string> result;  // what the run needs to plan on without asking again
};

enum class RunState {
  Running = 0,     // going, or broken off by a crash
  Completed = 1,   // nothing left to do
  Unfinished = 2,  // stopped, no key left, broken off, or failed items left: it can continue
  Replaced = 3,    // a later run of the list replaced it
};

struct RunRecord {
  std::int64_t id = 0;
  std::string list;
  std::map<std::string, std::string> inputs;  // what the run was given (never the keys)
  RunState state = RunState::Running;
  std::string status;  // the status text it ended with
  // Not Completed or Replaced: when no run of the list is going, it can be continued.
  bool unfinished() const { return state == RunState::Running || state == RunState::Unfinished; }
};

// One key's quota day at one service, as the ledger keeps it. The key itself is never kept: its
// hash (net/KeyPool keyHash) identifies it, its tail names it.
enum class KeyDayState { Open = 0, Over = 1, AccountOver = 2 };
struct KeyDay {
  std::string service;  // the quota the requests count against (runs/Quota.h)
  std::string keyHash;
  std::string keyTail;
  std::string day;  // "2026-12-13": the quota day, China time, from its reset on
  long requests = 0;
  long places = 0;    // places (or rows) its answers brought
  long refusals = 0;  // replies that refused the key (too fast, its day over, refused)
  KeyDayState state = KeyDayState::Open;
  bool operator==(const KeyDay&) const = default;
};

// What one commit() writes, all or nothing.
struct StoreBatch {
  std::string list;
  std::int64_t run = 0;             // the run the items and events belong to
  std::vector<StoredRow> appended;  // numbered by the store at the list's end
  std::vector<StoredRow> changed;   // replaced at their positions
  std::vector<StoredItem> items;    // added or replaced by id
  std::vector<RunEvent> events;

  bool empty() const { return appended.empty() && changed.empty() && items.empty() && events.empty(); }
};

// Bits of ItemState for the row queries.
using StateSet = unsigned;
constexpr StateSet stateBit(ItemState state) {
  return 1u << static_cast<unsigned>(state);
}
inline constexpr StateSet kAllStates = ~0u;

class RunStore {
 public:
  virtual ~RunStore() = default;

  // Writes the batch in one transaction. Appended rows whose identity the list already holds
  // are left out (position kNotAdded); the others get the next positions in order.
  virtual void commit(StoreBatch& batch) = 0;

  virtual std::size_t rowCount(const std::string& list, StateSet states = kAllStates) = 0;
  // Up to `limit` rows from position `from` on, in order, of the given states.
  virtual std::vector<StoredRow> rows(const std::string& list, std::size_t from, std::size_t limit,
                                      StateSet states = kAllStates) = 0;
  // Empties the list; its runs cannot be continued any more (they are Replaced).
  virtual void clearRows(const std::string& list) = 0;

  // A new run of the list; earlier runs of the list are replaced (their plans dropped).
  virtual std::int64_t beginRun(const std::string& list, const std::map<std::string, std::string>& inputs) = 0;
  // The run ends (Completed or Unfinished) with its status text, or goes on again (Running).
  virtual void setRunState(std::int64_t run, RunState state, const std::string& status) = 0;
  // The list's latest run.
  virtual std::optional<RunRecord> lastRun(const std::string& list) = 0;
  virtual std::vector<StoredItem> items(std::int64_t run) = 0;
  virtual std::vector<RunEvent> events(std::int64_t run) = 0;

  // The ledger of each key's days: adds the counts to the key's day at the service (made when
  // new), and raises its state to `counts.state`.
  virtual void addKeyDay(const KeyDay& counts) = 0;
  // Every day the ledger has of the key at the service, oldest first.
  virtual std::vector<KeyDay> keyDays(const std::string& service, const std::string& keyHash) = 0;

  // Reference data a run fetched once and later runs take from here (a city's outline), by name;
  // it outlives lists and runs.
  virtual std::optional<std::string> kept(const std::string& name) = 0;
  virtual void keep(const std::string& name, const std::string& value) = 0;
};

}  // namespace tessary
