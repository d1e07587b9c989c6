#include "coords/CoordinateRun.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "coords/CoordinateService.h"
#include "coords/OfflineConversion.h"
#include "net/Exchange.h"
#include "net/KeyPool.h"
#include "text/TextServices.h"

namespace tessary {

namespace {

// Rows go into the store and to the front end in slices, so that a long list appears without
// a stall; the run reads the rows still to do back in slices of the same size.
constexpr std::size_t kRowsPerSlice = 1000;

// What identifies a run's lines without keeping them twice: their number and a hash, and the
// header line. Comment lines do not count.
struct LinesDigest {
  RowLines sorter;
  std::size_t count = 0;
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  void add(std::string_view line) {
    for (unsigned char c : line) hash = (hash ^ c) * 1099511628211ull;
    hash = (hash ^ '\n') * 1099511628211ull;
    ++count;
  }
  // True when the line is a row of the list.
  bool take(std::string_view line) {
    if (!sorter.take(line)) return false;
    add(line);
    return true;
  }
};

LinesDigest digestOf(const TextSource& input) {
  LinesDigest lines;
  std::string block;
  while (input(block)) forEachInputLine(block, [&](std::string_view line) { lines.take(line); });
  return lines;
}

std::map<std::string, std::string> runInputs(int sourceCode, bool offline, const LinesDigest& lines) {
  std::map<std::string, std::string> inputs{{"source", std::to_string(sourceCode)},
                                            {"lines", std::to_string(lines.count)},
                                            {"hash", std::to_string(lines.hash)}};
  if (offline) inputs.emplace("offline", "1");
  if (!lines.sorter.header().empty()) inputs.emplace("header", lines.sorter.header());
  return inputs;
}

}  // namespace

std::string joinedCoordinates(const std::vector<std::string>& coordinates) {
  std::string joined;
  for (const auto& c : coordinates) joined += (joined.empty() ? "" : ";") + c;
  return joined;
}

TextSource textSource(std::string text) {
  auto held = std::make_shared<std::optional<std::string>>(std::move(text));
  return [held](std::string& block) {
    if (!*held) return false;
    block = std::move(**held);
    held->reset();
    return true;
  };
}

CoordinateRun::CoordinateRun(CoordinatePage page, RunListener& listener, RunStore& store)
    : RunLifecycle(listener, store, pageTexts(page).list), page_(page) {}

CoordinateRun::~CoordinateRun() {
  stop();
  wait();
}

std::string CoordinateRun::start(std::string inputText, RunOptions options) {
  return start(textSource(std::move(inputText)), std::move(options));
}

std::string CoordinateRun::start(TextSource input, RunOptions options) {
  if (running()) return pageTexts(page_).alreadyRunning;
  std::string first;
  bool found = false;
  // Comments and a header alone are no input.
  RowLines rows;
  while (!found && input(first))
    forEachInputLine(first, [&](std::string_view line) { found = found || rows.take(line); });
  if (std::string refused = refusal(found, options); !refused.empty()) return refused;
  if (!options.sourceCode) options.sourceCode = coordinatePageRecord(page_).defaultSource;
  // The blocks read to find the first line come first.
  auto head = std::make_shared<std::optional<std::string>>(std::move(first));
  TextSource lines = [head, rest = std::move(input)](std::string& block) {
    if (!*head) return rest(block);
    block = std::move(**head);
    head->reset();
    return true;
  };
  return launch(0, std::move(lines), std::move(options));
}

std::string CoordinateRun::refusal(bool hasInput, const RunOptions& options) const {
  if (running()) return pageTexts(page_).alreadyRunning;
  if (!hasInput) return pageTexts(page_).missingInput;
  if (options.offline)
    if (const char* refused = offlineRefusal(page_, options.sourceCode)) return refused;
  // A missing key is said at once, not by a run whose every row fails.
  if (!options.offline && splitKeys(options.key).empty()) return pageTexts(page_).missingKey;
  return {};
}

std::string CoordinateRun::refusal(std::string_view inputText, const RunOptions& options) const {
  // Comments and a header alone are no input.
  RowLines rows;
  bool found = false;
  forEachInputLine(inputText, [&](std::string_view line) { found = found || rows.take(line); });
  return refusal(found, options);
}

bool CoordinateRun::hasUnfinishedRun() const { return unfinishedRecord().has_value(); }

bool CoordinateRun::canContinue(std::string_view inputText, int sourceCode, bool offline) const {
  return canContinue(textSource(std::string(inputText)), sourceCode, offline);
}

bool CoordinateRun::canContinue(const TextSource& input, int sourceCode, bool offline) const {
  return hasUnfinishedRun() && sameInputs(input, sourceCode, offline);
}

bool CoordinateRun::sameInputs(const TextSource& input, int sourceCode, bool offline) const {
  auto run = store().lastRun(list());
  return run && run->inputs == runInputs(sourceCode ? sourceCode : coordinatePageRecord(page_).defaultSource, offline,
                                         digestOf(input));
}

std::string CoordinateRun::resume(RunOptions options) {
  if (running()) return pageTexts(page_).alreadyRunning;
  auto run = unfinishedRecord();
  if (!run) return std::string("没有可继续的") + pageTexts(page_).work;
  // An offline run goes on offline, without a key.
  options.offline = run->inputs["offline"] == "1";
  if (!options.offline && splitKeys(options.key).empty()) return pageTexts(page_).missingKey;
  options.sourceCode = std::atoi(run->inputs["source"].c_str());
  if (!options.sourceCode) options.sourceCode = coordinatePageRecord(page_).defaultSource;
  return launch(run->id, nullptr, std::move(options));
}

std::string CoordinateRun::launch(std::int64_t continues, TextSource input, RunOptions options) {
  startWorker(
      continues, pageTexts(page_).running,
      [this, input = std::move(input), options = std::move(options)](RunSession& session) mutable {
        work(session, std::move(input), options);
      },
      [page = page_](const RunOutcome& outcome) { return coordinateEnding(page, outcome); });
  return {};
}

std::vector<CoordinateJob> CoordinateRun::jobs() const {
  std::vector<CoordinateJob> jobs;
  for (const auto& row : store().rows(list(), 0, static_cast<std::size_t>(-1))) jobs.push_back(CoordinateJob::fromStored(row));
  return jobs;
}

std::vector<Row> CoordinateRun::rows() const {
  std::vector<Row> rows;
  for (const auto& job : jobs()) rows.push_back(job.cells());
  return rows;
}

// The new list: every input line a waiting row, written and shown slice by slice. The run is
// recorded once the list is whole; a stop before that leaves no run to continue (false).
bool CoordinateRun::fill(RunSession& session, const TextSource& input, int sourceCode, bool offline) {
  RunStore& store = session.store();
  RunListener& listener = session.listener();
  store.clearRows(session.list());
  listener.rowsCleared();
  const char* waiting = pageTexts(page_).waiting;
  LinesDigest lines;
  StoreBatch slice;
  slice.list = session.list();
  auto flush = [&] {
    session.commitThenTell(slice, [&] {
      std::vector<Row> rows;
      rows.reserve(slice.appended.size());
      for (const auto& row : slice.appended) rows.push_back(CoordinateJob::fromStored(row).cells());
      if (!rows.empty()) listener.rowsAdded(slice.appended.front().position, rows);
    });
    slice.appended.clear();
  };
  std::string block;
  while (!session.stopping() && input(block)) {
    forEachInputLine(block, [&](std::string_view line) {
      if (session.stopping() || !lines.take(line)) return;
      StoredRow row;
      row.state = ItemState::Waiting;
      row.fields = {std::string(line), "", waiting};
      slice.appended.push_back(std::move(row));
      if (slice.appended.size() == kRowsPerSlice) flush();
    });
  }
  if (session.stopping()) return false;
  flush();
  session.record(runInputs(sourceCode, offline, lines));
  return true;
}

// A run's plan: the rows still to do, read from the store in order as the engine needs more,
// in batches, each batch one item of the engine. A batch the service declines as a whole is
// asked again line by line, so that one bad line costs the others nothing. Every outcome is
// written to the store before the listener hears of it.
class CoordinateRun::Plan : public ExchangeJob {
 public:
  Plan(RunSession& session, CoordinatePage page, const RunOptions& options)
      : session_(session),
        page_(page),
        service_(coordinatePageRecord(page).service()),
        code_(options.sourceCode),
        batchLimit_(std::max<std::size_t>(1, std::min(options.batchSize, service_.batchLimit()))),
        latFirst_(coordinatePageRecord(page).latFirst),
        degrees_(!coordinatePageRecord(page).source(options.sourceCode) ||
                 !coordinatePageRecord(page).source(options.sourceCode)->metres) {
    pending_.list = session_.list();
    pending_.run = session_.runId();
    // The run's header (kept with its inputs, for a continued run too) may name the columns.
    if (const auto run = session_.store().lastRun(session_.list()))
      if (const auto header = run->inputs.find("header"); header != run->inputs.end())
        columns_ = coordinateColumns(header->second);
  }

  // exchange: none for an offline run.
  void begin(Exchange* exchange) {
    exchange_ = exchange;
    total_ = session_.store().rowCount(session_.list());
    done_ = total_ - session_.store().rowCount(session_.list(), kToDo);
    startedAt_ = Clock::now();
    session_.listener().rowProgress({done_, total_, std::nullopt});
    if (exchange) {
      // Every row still to do, in full batches: lines that are no coordinate make it fewer.
      const std::size_t left = total_ - done_;
      session_.estimate(static_cast<long>((left + batchLimit_ - 1) / batchLimit_), false);
    }
  }

  WebRequest request(std::uint64_t id, const std::string& key) override {
    return service_.request(batches_.at(id).coordinates, code_, key);
  }

  void refill() override {
    std::size_t submitted = 0;
    while (!exhausted_ && submitted < kItemsPerRefill && !session_.stopping()) {
      std::vector<StoredRow> rows = session_.store().rows(session_.list(), cursor_, kRowsPerSlice, kToDo);
      if (rows.empty()) {
        exhausted_ = true;
        break;
      }
      cursor_ = rows.back().position + 1;
      Batch batch;
      for (const StoredRow& row : rows) {
        CoordinateJob job = CoordinateJob::fromStored(row);
        CoordinateLine line = readCoordinateLine(job.source, latFirst_, degrees_, columns_);
        if (line.state) {
          change(row.position, job.source, "", line.state, ItemState::Refused);
          logRows(RunEvent::Kind::RowRefused, {row.position}, line.state);
          continue;
        }
        batch.positions.push_back(row.position);
        batch.sources.push_back(std::move(job.source));
        batch.coordinates.push_back(std::move(line.coordinate));
        if (batch.positions.size() == batchLimit_) submitted += submit(std::exchange(batch, {}));
      }
      if (!batch.positions.empty()) submitted += submit(std::move(batch));
    }
    flush();
  }

  void outcome(std::uint64_t id, const ItemOutcome& outcome) override {
    if (outcome.kind == ItemOutcome::Kind::SetAside) return;  // the rows wait for the last round
    auto node = batches_.extract(id);
    Batch& batch = node.mapped();
    if (outcome.kind == ItemOutcome::Kind::Failed) {
      for (std::size_t k = 0; k < batch.positions.size(); ++k)
        change(batch.positions[k], batch.sources[k], "", outcome.message, ItemState::Failed);
      logRows(RunEvent::Kind::RequestFailed, batch.positions, outcome.message);
    } else {
      CoordinateReading reading = service_.read(outcome.body, batch.coordinates);
      if (reading.ok) {
        for (std::size_t k = 0; k < batch.positions.size(); ++k) {
          const bool converted = !reading.results[k].empty();
          change(batch.positions[k], batch.sources[k], reading.results[k], pageTexts(page_).succeededState,
                 converted ? ItemState::Done : ItemState::Refused);
        }
      } else if (batch.positions.size() > 1) {
        for (std::size_t k = 0; k < batch.positions.size(); ++k)
          submit({{batch.positions[k]}, {batch.sources[k]}, {batch.coordinates[k]}});
      } else {
        change(batch.positions[0], batch.sources[0], "", reading.state, ItemState::Refused);
        logRows(RunEvent::Kind::RowRefused, batch.positions, reading.state);
      }
    }
  }

  // The replies that came together go to the store in one transaction.
  void roundEnded() override { flush(); }

  // An offline run: the rows still to do converted here slice by slice, each slice written back
  // before the listener hears of it, as the service's answers are. A stop ends it between slices.
  void convertHere() {
    while (!session_.stopping()) {
      std::vector<StoredRow> rows = session_.store().rows(session_.list(), cursor_, kRowsPerSlice, kToDo);
      if (rows.empty()) break;
      cursor_ = rows.back().position + 1;
      std::vector<CoordinateJob> jobs;
      jobs.reserve(rows.size());
      for (const StoredRow& row : rows) jobs.push_back(CoordinateJob::fromStored(row));
      convertOffline(page_, code_, jobs, columns_);
      for (std::size_t k = 0; k < jobs.size(); ++k) {
        CoordinateJob& job = jobs[k];
        const bool converted = job.succeeded();
        if (!converted) logRows(RunEvent::Kind::RowRefused, {rows[k].position}, job.state);
        change(rows[k].position, job.source, std::move(job.result), std::move(job.state),
               converted ? ItemState::Done : ItemState::Refused);
      }
      flush();
    }
  }

  void keyDropped(const std::string& text) override {
    RunEvent event;
    event.kind = RunEvent::Kind::KeyDropped;
    event.message = text;
    pending_.events.push_back(event);
    notes_.push_back([this, event] {
      session_.listener().logged(event);
      session_.setStatus(event.message);
    });
    flush();
  }

  void keptTooFast(const std::string& text) override {
    notes_.push_back([this, text] { session_.setStatus(text); });
    flush();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr StateSet kToDo = stateBit(ItemState::Waiting) | stateBit(ItemState::Failed);
  static constexpr std::size_t kItemsPerRefill = 32;

  struct Batch {
    std::vector<std::size_t> positions;
    std::vector<std::string> sources;      // the rows' input lines, as the list shows them
    std::vector<std::string> coordinates;  // as the request carries them
  };

  std::size_t submit(Batch batch) {
    const std::uint64_t id = nextId_++;
    const std::uint64_t order = batch.positions.front();
    batches_.emplace(id, std::move(batch));
    exchange_->submit(id, order, service_.endpoint());
    return 1;
  }

  void change(std::size_t position, const std::string& source, std::string result, std::string state,
              ItemState outcome) {
    StoredRow row;
    row.position = position;
    row.state = outcome;
    row.fields = {source, std::move(result), std::move(state)};
    pending_.changed.push_back(std::move(row));
    ++handled_;
  }

  void logRows(RunEvent::Kind kind, const std::vector<std::size_t>& positions, const std::string& message) {
    RunEvent event;
    event.kind = kind;
    event.firstRow = positions.front() + 1;
    event.lastRow = positions.back() + 1;
    event.message = message;
    pending_.events.push_back(event);
    notes_.push_back([this, event] { session_.listener().logged(event); });
  }

  // Commits what the last steps wrote, then tells the listener: rows, log, progress.
  void flush() {
    if (pending_.empty() && notes_.empty()) return;
    session_.commitThenTell(pending_, [this] {
      for (const StoredRow& row : pending_.changed)
        session_.listener().rowChanged(row.position, CoordinateJob::fromStored(row).cells());
      for (auto& note : notes_) note();
    });
    pending_.changed.clear();
    pending_.events.clear();
    notes_.clear();
    if (handled_ == 0) return;
    done_ += handled_;
    handledInSession_ += handled_;
    handled_ = 0;
    const double elapsed = std::chrono::duration<double>(Clock::now() - startedAt_).count();
    const double left = static_cast<double>(total_ - std::min(done_, total_));
    session_.listener().rowProgress({done_, total_, left * elapsed / static_cast<double>(handledInSession_)});
  }

  RunSession& session_;
  const CoordinatePage page_;
  const CoordinateService& service_;
  const int code_;
  const std::size_t batchLimit_;
  const bool latFirst_, degrees_;  // how the input lines read
  std::optional<CoordinateColumns> columns_;  // where the header puts the coordinates
  Exchange* exchange_ = nullptr;
  std::unordered_map<std::uint64_t, Batch> batches_;  // asked and not yet settled
  std::uint64_t nextId_ = 0;
  std::size_t cursor_ = 0;  // the next list position to read
  bool exhausted_ = false;
  StoreBatch pending_;
  std::vector<std::function<void()>> notes_;  // what the listener hears after the commit
  std::size_t total_ = 0, done_ = 0, handled_ = 0, handledInSession_ = 0;
  Clock::time_point startedAt_;
};

void CoordinateRun::work(RunSession& session, TextSource input, const RunOptions& options) {
  const bool listed = !input || fill(session, input, options.sourceCode, options.offline);
  input = nullptr;
  if (listed && options.offline) {
    Plan plan(session, page_, options);
    plan.begin(nullptr);
    plan.convertHere();
  } else if (listed) {
    ExchangeSettings settings;
    settings.keys = options.key;
    settings.rate = options.rate;
    settings.timeouts = options.timeouts;
    Plan plan(session, page_, options);
    QuotaSettings quota = options.quota;
    quota.service = coordinatePageRecord(page_).quota;
    quota.perDay = coordinatePageRecord(page_).perDay;
    session.runExchange(plan, std::move(settings), [&](Exchange& exchange) { plan.begin(&exchange); }, quota);
  }
  // The counts are the whole list's, whichever session of the run handled a row.
  RunStore& store = session.store();
  RunOutcome& outcome = session.outcome();
  outcome.found = store.rowCount(list(), stateBit(ItemState::Done));
  outcome.retryable = store.rowCount(list(), stateBit(ItemState::Failed));
  outcome.failed = outcome.retryable + store.rowCount(list(), stateBit(ItemState::Refused));
}

}  // namespace tessary
