#pragma once
// What every run of a page's list shares, whatever it asks: the worker thread it works on, a
// stop that ends it within a second, the store's record of the run (begun, going on again,
// ended, and whether it can be continued), the outcome a front end may read while it goes, and
// the end texts handed to the listener (status, notice, finished). The collection and the
// coordinate runs derive from RunLifecycle and bring only their own: what to ask, how to read
// the answers, what follows an answer, and their words. Their worker reaches the run through a
// RunSession.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "runs/RunListener.h"
#include "runs/Quota.h"
#include "runs/RunOutcome.h"
#include "runs/RunStore.h"

namespace tessary {

class Exchange;
class ExchangeJob;
struct ExchangeSettings;
enum class ExchangeEnd;
class RunLifecycle;
class KeyLedger;

// What a run's worker sees of its run while one session of it works.
class RunSession {
 public:
  RunStore& store() const;
  const std::string& list() const;
  RunListener& listener() const;
  // The run's id in the store: the continued run's, or a new run's once recorded; 0 before.
  std::int64_t runId() const { return runId_; }
  bool continuing() const { return continuing_; }
  // A new run of the list, recorded with what it was given (never the keys); the list's earlier
  // runs can no longer be continued.
  void record(const std::map<std::string, std::string>& inputs);
  // True once a stop was asked for: the worker ends at its next step.
  bool stopping() const;
  // What the session has met so far; publish() shows it to RunLifecycle::outcome().
  RunOutcome& outcome() { return outcome_; }
  void publish();
  void setStatus(const std::string& text);
  // The one way a run's work reaches the store and its page: the batch is committed (where it
  // holds anything) before `tell` tells the listener, so what a page shows is in the store.
  void commitThenTell(StoreBatch& batch, const std::function<void()>& tell);
  // Works `job` through the run engine until every item has its outcome, a stop or no key left,
  // and notes in outcome() how it ended; `plan` submits what is known at the start. With a
  // `quota`, each key's requests, places and refusals go to the store's ledger, a key whose day
  // is over (by the ledger, or as the service says) rests until the next reset, the log gets
  // each key's day, and when every key's day is over the run waits for the reset (where
  // `quota.waitForReset`) or ends as having no key left.
  void runExchange(ExchangeJob& job, ExchangeSettings settings, const std::function<void(Exchange&)>& plan,
                   const QuotaSettings& quota = {});
  // Works a job beside the run's own with keys of its own (an Amap run's city outlines asked of
  // Tencent with a Tencent key), so that a key refused there costs the run's pool nothing. Its
  // requests count in the ledger under `quota`; it ends as the engine does (a stop included) and
  // waits for no reset. The run's outcome is not touched.
  ExchangeEnd runBeside(ExchangeJob& job, ExchangeSettings settings, const std::function<void(Exchange&)>& plan,
                        const QuotaSettings& quota);
  // While runExchange works a quota (`plan` included): the requests the run expects to make
  // (`atLeast` where more may follow), worded with the keys' daily allowances for the listener,
  // and for the status box where the run takes a tenth of the keys' day or more. Nothing for a
  // keyless run.
  void estimate(long requests, bool atLeast);
  // The days part of an estimate ("现有2个密钥每日约400次，约需4天"); empty where unknown.
  std::string quotaDays(long requests) const;
  // The status box and the listener's quotaText both show `text`.
  void tellQuota(const std::string& text);

 private:
  friend class RunLifecycle;
  RunSession(RunLifecycle& run, std::int64_t continues) : run_(run), runId_(continues), continuing_(continues != 0) {}

  // Waits until `until` on the wall clock (a steady clock stands still while the machine
  // sleeps), showing the time it goes on at (`shownTime`, seconds after 00:00 China time) and
  // the time left; false when stopped first.
  bool waitUntil(const QuotaSettings& quota, WallClock::time_point until, int shownTime);

  RunLifecycle& run_;
  KeyLedger* ledger_ = nullptr;
  std::int64_t runId_;
  const bool continuing_;
  RunOutcome outcome_;
};

class RunLifecycle {
 public:
  RunLifecycle(const RunLifecycle&) = delete;
  RunLifecycle& operator=(const RunLifecycle&) = delete;

  bool running() const { return running_.load(); }
  // Asks the run to end; it ends within a second, in-flight transfers included, and writes the
  // page's stopped status. Does nothing when idle.
  void stop();
  // Blocks until the worker has ended.
  void wait();
  // Stops a run going on first (within a second), then empties the list: rows a run added
  // after the clear would number from 1 again and look like a fresh run's.
  void clear();
  std::string status() const;
  // How the last run ended (while one is going: what it has met so far).
  RunOutcome outcome() const;

 protected:
  RunLifecycle(RunListener& listener, RunStore& store, std::string list);
  // A derived run whose worker uses its own members stops and waits in its own destructor.
  ~RunLifecycle();

  // The worker's own part of a session: a new run records itself (RunSession::record) once its
  // inputs are in, then works its plan. An exception ends it as broken off.
  using Work = std::function<void(RunSession&)>;
  // How a session's end is worded on the page.
  using Wording = std::function<EndingTexts(const RunOutcome&)>;
  // Starts a session on the worker thread, the status box saying `runningText`: a new run, or
  // the stored run `continues` going on again. The caller has made sure none is going.
  void startWorker(std::int64_t continues, std::string runningText, Work work, Wording wording);

  // The list's last run when it can be continued; nothing while a run is going.
  std::optional<RunRecord> unfinishedRecord() const;
  RunStore& store() const { return store_; }
  const std::string& list() const { return list_; }

 private:
  friend class RunSession;
  void work(std::int64_t continues, const std::string& runningText, const Work& work, const Wording& wording);
  void setStatus(const std::string& text);
  void publish(const RunOutcome& outcome);

  RunListener& listener_;
  RunStore& store_;
  const std::string list_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  mutable std::mutex mutex_;
  std::string status_ = "0";
  RunOutcome outcome_;
};

}  // namespace tessary
