#pragma once
// What every collection run does with its plan, whatever it asks: the plan's items and the
// places they bring reach the store and the list in the order of the walk, each once everything
// before it is settled (the engine may answer out of order; an item answered only in the
// engine's last round comes at the end). Every outcome is written to the store before the
// listener hears of it: the items (waiting, answered with their places held, done, failed), the
// rows and the log, in one commit. A continued run walks the same plan; an item the store has as
// done or answered is taken from there instead of being asked again.
//
// The page walk (city, keyword, page: CollectionJob.cpp) and the complete collection
// (collect/CoverageRun) decide what to ask and what follows an answer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "collect/CollectionJob.h"

namespace tessary {

namespace collect_detail {
// A place as the store keeps it: its fields after the number.
PlaceRecord storedPlace(std::string serial, std::vector<std::string> fields);
}  // namespace collect_detail

// One item of a collection's plan, plain data.
struct PlanItem {
  PlanItem() = default;
  PlanItem(std::size_t city, std::size_t keyword, int page, std::string rectangle = {})
      : city(city), keyword(keyword), page(page), rectangle(std::move(rectangle)) {}

  std::size_t city = 0;
  std::size_t keyword = 0;
  int page = 0;  // from 1; 0: a lookup of the city
  // 全覆盖: the rectangle's path from the area's square; for a lookup, "outline" after the city's
  // id was found.
  std::string rectangle;
};

// A walk works within one session of its run, recorded in the store before the walk begins; it
// counts what it meets in the session's outcome and tells `listener` once the store has it.
class CollectionWalk : public ExchangeJob {
 public:
  void keyDropped(const std::string& text) override;
  void keptTooFast(const std::string& text) override;

 protected:
  CollectionWalk(RunSession& session, CollectionListener& listener, const CollectInputs& inputs);
  ~CollectionWalk() override;

  // The item's place in the walk; also its id in the store, the same in every session.
  virtual std::uint64_t order(const PlanItem& item) const = 0;
  // Its kind and inputs in the store.
  virtual void describe(const PlanItem& item, StoredItem& stored) const = 0;
  // Among the items ready to go, the lowest is sent first.
  virtual std::uint64_t priority(const PlanItem& item) const = 0;
  // An item an earlier session settled: planned on from what the store has, never asked again.
  virtual void replay(const PlanItem& item, const StoredItem& stored) = 0;

  // Before planning: the engine, and what an earlier session of the run left in the store.
  void open(Exchange& exchange, std::vector<StoredItem> stored);
  // After planning what is known at the start.
  void opened();
  // Asks the item at `endpoint`, or replays it when the store has it settled; an item planned
  // before in this session is left alone.
  void schedule(const PlanItem& item, const Endpoint& endpoint);
  const PlanItem& asked(std::uint64_t id) const { return items_[id]; }
  // Asks an item again whose reply was refused for its form (the run asks it otherwise now).
  void askAgain(std::uint64_t id, const Endpoint& endpoint);
  // While opening: whether an earlier session settled the item (schedule() would replay it).
  bool settledBefore(const PlanItem& item) const;

  // An answered item with its places: `head` is what the store keeps to plan on without asking
  // again (what the reply said of further pages, places listed), the places follow it there.
  // With a `failure` (a reply read only in part) its places are listed and the store keeps it
  // failed, so that a continued run asks it again.
  void settleAnswered(const PlanItem& item, std::vector<std::string> head, std::vector<PlaceRecord> places,
                      std::string failure = {});
  // An item without places (a lookup, a failure, one set aside to be asked again at the end).
  void settle(const PlanItem& item);
  // A replayed item: its places come from the store when it was answered but not yet listed.
  void restore(const PlanItem& item, const StoredItem& stored);
  // Ends an outcome: settled items into the list, answered ones kept, one commit, the listener.
  void stepDone();

  void write(const PlanItem& item, ItemState state, std::vector<std::string> result, std::string message = {});
  // An entry of the run's log: stored and heard of only when it happens (`live`), not when a
  // continued run meets it again in the store. The status box shows `status` unless empty.
  void log(const RunEvent& event, bool live, std::string status);
  void skip(std::size_t city, bool live, const std::string& message);
  void failed(const PlanItem& item, const std::string& message);
  // A reply that could not be read whole (SearchResult::malformed): a failed request of its own
  // kind, counted and logged; returns the log's words.
  std::string failedReading(const PlanItem& item, const SearchResult& result);
  // What the listener hears once the next commit is through.
  void tell(std::function<void()> note);
  // Requests sent so far in this session.
  int requests() const;

  RunSession& session_;
  CollectionListener& listener_;
  const std::unique_ptr<PlaceSearch> search_;
  const std::vector<std::string> cities_;
  const std::vector<std::string> keywords_;
  RunOutcome& outcome_;

 private:
  struct Slot {
    PlanItem item;
    bool settled = false;
    bool answered = false;  // false: failed, set aside, a lookup, or taken from the store
    bool held = false;      // written to the store as answered, its places with it
    bool shown = true;      // shows in the progress boxes when it reaches the list
    std::vector<PlaceRecord> places;
    std::string failure;  // answered, but read only in part: the store keeps it failed
  };

  void settle(const PlanItem& item, std::vector<PlaceRecord> places, bool answered, std::string failure = {});
  void stamp(const PlanItem& item, std::vector<PlaceRecord>& places) const;
  void release();
  void holdAnswered();
  void announce(const StoreBatch& batch, std::size_t first, std::size_t end);
  void flush();
  void showProgress(const PlanItem& item);
  // How far the session is: items settled of those planned so far, and the time left at the
  // session's pace.
  void tellProgress();

  Exchange* exchange_ = nullptr;
  std::vector<PlanItem> items_;          // items asked in this session; an item's id is its index
  std::map<std::uint64_t, Slot> slots_;  // planned items not yet in the list, in walk order
  std::map<std::uint64_t, std::vector<std::string>> held_;  // answered items' heads until they are listed
  std::map<std::int64_t, StoredItem> stored_;               // while opening: what the store has of the run
  std::set<std::uint64_t> planned_;                        // every item planned in this session
  std::optional<PlanItem> shown_;
  std::size_t waiting_ = 0;           // planned items asked in this session and not yet settled
  std::size_t settledInSession_ = 0;  // items this session settled: the pace
  std::chrono::steady_clock::time_point openedAt_;
  StoreBatch pending_;
  std::vector<std::function<void(const StoreBatch&)>> notes_;  // what the listener hears after the commit
};

}  // namespace tessary
