#pragma once
// The run of the three coordinate pages (Tencent conversion, Baidu conversion, reverse
// geocoding). One CoordinateRun belongs to one page: the page's list of CoordinateJob rows lives
// in the store, where the run also keeps its inputs; the run reads the rows still to do from
// there in order, sends them in batches through the run engine on a worker thread, writes each
// outcome back and then reports it through a RunListener. A stopped, refused or crashed run goes
// on from the store. The window and the command line drive the same object; the worker, the
// stop and the store's run record are RunLifecycle's.

#include <cstdint>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coords/CoordinateJob.h"
#include "net/MapServiceClient.h"
#include "runs/RunLifecycle.h"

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
  // The keys' daily quotas: when they renew, and whether the run waits for that once every
  // key's day is over (else it ends and can be continued).
  QuotaSettings quota;
};

// stop(), wait(), clear() (a run going on stops first), running(), status() and outcome() are
// RunLifecycle's.
class CoordinateRun : public RunLifecycle {
 public:
  // The list is the store's (pageTexts(page).list): rows already there are the page's list.
  CoordinateRun(CoordinatePage page, RunListener& listener, RunStore& store);
  ~CoordinateRun();  // stops a running run and waits for it

  CoordinatePage page() const { return page_; }

  // Checks the input box and the key (offline: no key, but a source with a formula). On
  // refusal (an input missing, or a run going) returns the "提示" text and changes nothing.
  // Otherwise replaces the list with the new lines (numbered from 1) and starts the worker;
  // returns an empty text.
  std::string start(std::string inputText, RunOptions options);
  // The same for input read as the run goes (a file of any size): the worker takes the lines
  // into the store block by block. Blocks up to the first line are read here.
  std::string start(TextSource input, RunOptions options);
  // What start() would answer these lines and options without starting: its "提示" text, or an
  // empty text when it would start. The window asks before it discards an unfinished run only
  // when the new one would start.
  std::string refusal(std::string_view inputText, const RunOptions& options) const;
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

  // The list, read from the store.
  std::vector<CoordinateJob> jobs() const;
  std::vector<Row> rows() const;

 private:
  class Plan;
  // A session of the run: the stored run `continues` going on, or a new one over `input`.
  std::string launch(std::int64_t continues, TextSource input, RunOptions options);
  std::string refusal(bool hasInput, const RunOptions& options) const;
  void work(RunSession& session, TextSource input, const RunOptions& options);
  bool fill(RunSession& session, const TextSource& input, int sourceCode, bool offline);

  const CoordinatePage page_;
};

}  // namespace tessary
