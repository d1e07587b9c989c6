#pragma once
// The run of the three coordinate pages (Tencent conversion, Baidu conversion, reverse
// geocoding). One CoordinateRun belongs to one page: the page's list of CoordinateJob rows lives
// in the store, where the run also keeps its inputs; the run reads the rows still to do from
// there in order, sends them in batches through the run engine on a worker thread, writes each
// outcome back and then reports it through a RunListener. A stopped, refused or crashed run goes
// on from the store. The window and the command line drive the same object.

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "coords/CoordinateJob.h"
#include "runs/RunListener.h"
#include "net/MapServiceClient.h"

namespace tessary {

// An input read piece by piece: each call gives the next block of whole lines (false at the
// end), so that no run needs its whole input in memory.
using TextSource = std::function<bool(std::string& block)>;
// The text as one block.
TextSource textSource(std::string text);

struct RunOptions {
  int sourceCode = 0;  // 0: the page's default
  std::string key;     // the key text; several keys make a pool
  Timeouts timeouts;
  // Conversion requests carry up to this many coordinates (the services take 100).
  std::size_t batchSize = 100;
  // Requests a second the service allows each key; unset: its published allowance.
  std::optional<double> rate;
  // Converts on this machine with the published formulas (OfflineConversion): no key, no
  // request. The conversion pages only, for sources that have a formula.
  bool offline = false;
};

class CoordinateRun {
 public:
  // The list is the store's (pageTexts(page).list): rows already there are the page's list.
  CoordinateRun(CoordinatePage page, RunListener& listener, RunStore& store);
  ~CoordinateRun();  // stops a running run and waits for it
  CoordinateRun(const CoordinateRun&) = delete;
  CoordinateRun& operator=(const CoordinateRun&) = delete;

  CoordinatePage page() const { return page_; }

  // Checks the input box and the key (offline: no key, but a source with a formula). On
  // refusal (an input missing, or a run going) returns the "提示" text and changes nothing.
  // Otherwise replaces the list with the new lines (numbered from 1) and starts the worker;
  // returns an empty text.
  std::string start(std::string inputText, RunOptions options);
  // The same for input read as the run goes (a file of any size): the worker takes the lines
  // into the store block by block. Blocks up to the first line are read here.
  std::string start(TextSource input, RunOptions options);
  // True when the list's last run did not reach its end (stopped, no key left, broken off by
  // a crash or an error) or left rows whose request failed; false while a run is going.
  bool hasUnfinishedRun() const;
  // True when the unfinished run was given these lines and this source, online or offline: the
  // window then asks whether to go on.
  bool canContinue(std::string_view inputText, int sourceCode, bool offline = false) const;
  bool canContinue(const TextSource& input, int sourceCode, bool offline = false) const;
  // True when the list's last run, ended or not, was given these lines and this source.
  bool sameInputs(const TextSource& input, int sourceCode, bool offline) const;
  // Continues the unfinished run with its own lines and source, online or offline as it began:
  // only rows still waiting or whose request failed are sent or converted. options.sourceCode
  // and options.offline are ignored. Returns a "提示" text when there is nothing to continue,
  // the key an online run needs is missing or a run is going.
  std::string resume(RunOptions options);
  // Asks the run to end; the worker ends within a second, in-flight transfers included, and
  // writes the page's stopped status. Does nothing when idle.
  void stop();
  // Stops a run first, then empties the list.
  void clear();
  // Blocks until the worker has ended.
  void wait();
  bool running() const { return running_.load(); }

  // The list, read from the store.
  std::vector<CoordinateJob> jobs() const;
  std::vector<Row> rows() const;
  std::string status() const;
  // How the last run ended (while one is going: what it has met so far).
  RunOutcome outcome() const;

 private:
  class Plan;
  std::string launch(TextSource input, RunOptions options, std::int64_t resumeRun);
  void work(TextSource input, RunOptions options, std::int64_t resumeRun);
  std::int64_t fill(const TextSource& input, int sourceCode, bool offline);
  void setStatus(const std::string& text);

  const CoordinatePage page_;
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
