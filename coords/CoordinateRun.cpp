#include "coords/CoordinateRun.h"

#include <exception>
#include <utility>

#include "coords/CoordinateService.h"
#include "coords/OfflineConversion.h"
#include "net/Exchange.h"
#include "net/KeyPool.h"

namespace tessary {

namespace {

constexpr std::size_t kRowsPerNotice = 1000;

const std::vector<SourceChoice> kTencentChoices{
    {1, "gps"}, {2, "sogou"}, {3, "baidu"}, {4, "mapbar"}, {5, "google"}, {6, "sogou-mercator"},
};
const std::vector<SourceChoice> kBaiduChoices{{1, "gps"}, {3, "google"}};
const std::vector<SourceChoice> kNoChoices{};

}  // namespace

const std::vector<SourceChoice>& sourceChoices(CoordinatePage page) {
  switch (page) {
    case CoordinatePage::TencentConversion:
      return kTencentChoices;
    case CoordinatePage::BaiduConversion:
      return kBaiduChoices;
    case CoordinatePage::ReverseGeocoding:
      return kNoChoices;
  }
  return kNoChoices;
}

int defaultSourceCode(CoordinatePage page) {
  switch (page) {
    case CoordinatePage::TencentConversion:
      return 5;
    case CoordinatePage::BaiduConversion:
      return 3;
    case CoordinatePage::ReverseGeocoding:
      return 0;
  }
  return 0;
}

std::string joinedCoordinates(const std::vector<std::string>& coordinates) {
  std::string joined;
  for (const auto& c : coordinates) joined += (joined.empty() ? "" : ";") + c;
  return joined;
}

const CoordinateService& coordinateService(CoordinatePage page) {
  switch (page) {
    case CoordinatePage::TencentConversion: return tencentConversion();
    case CoordinatePage::BaiduConversion: return baiduConversion();
    case CoordinatePage::ReverseGeocoding: return reverseGeocoding();
  }
  return tencentConversion();
}

WebRequest coordinateRequest(CoordinatePage page, const std::vector<std::string>& coordinates, int sourceCode,
                             const std::string& key) {
  return coordinateService(page).request(coordinates, sourceCode ? sourceCode : defaultSourceCode(page), key);
}

CoordinateRun::CoordinateRun(CoordinatePage page, RunListener& listener) : page_(page), listener_(listener) {}

CoordinateRun::~CoordinateRun() {
  stop();
  wait();
}

std::string CoordinateRun::start(std::string inputText, RunOptions options) {
  if (!hasInputLine(inputText)) return pageTexts(page_).missingInput;
  if (options.offline)
    if (const char* refusal = offlineRefusal(page_, options.sourceCode)) return refusal;
  // The reverse-geocoding page's own message names only the coordinates; a missing key gets
  // the Tencent key message instead of a run whose every row fails.
  if (!options.offline && splitKeys(options.key).empty())
    return pageTexts(page_ == CoordinatePage::ReverseGeocoding ? CoordinatePage::TencentConversion : page_)
        .missingInput;
  stop();
  wait();
  stop_ = false;
  running_ = true;
  {
    std::lock_guard lock(mutex_);
    jobs_.clear();
  }
  worker_ = std::thread(&CoordinateRun::work, this, std::move(inputText), std::move(options));
  return {};
}

void CoordinateRun::stop() {
  if (running_) stop_ = true;
}

void CoordinateRun::wait() {
  if (worker_.joinable()) worker_.join();
}

void CoordinateRun::clear() {
  stop();
  wait();
  {
    std::lock_guard lock(mutex_);
    jobs_.clear();
  }
  listener_.rowsCleared();
}

std::vector<CoordinateJob> CoordinateRun::jobs() const {
  std::lock_guard lock(mutex_);
  return jobs_;
}

std::vector<Row> CoordinateRun::rows() const {
  std::lock_guard lock(mutex_);
  std::vector<Row> rows;
  rows.reserve(jobs_.size());
  for (const auto& job : jobs_) rows.push_back(job.cells());
  return rows;
}

std::string CoordinateRun::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void CoordinateRun::setStatus(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    status_ = text;
  }
  listener_.statusText(text);
}

void CoordinateRun::setRow(std::size_t index, std::string result, std::string state, bool succeeded) {
  Row cells;
  {
    std::lock_guard lock(mutex_);
    auto& job = jobs_[index];
    job.result = std::move(result);
    job.state = std::move(state);
    job.succeeded = succeeded;
    cells = job.cells();
  }
  listener_.rowChanged(index, cells);
}

// A run's plan: batches of rows, each batch one item of the engine. A batch the service declines
// as a whole is asked again line by line, so that one bad line costs the others nothing.
class CoordinateRun::Plan : public ExchangeJob {
 public:
  Plan(CoordinateRun& run, int sourceCode) : run_(run), service_(coordinateService(run.page_)), code_(sourceCode) {}

  void add(Exchange& exchange, std::vector<std::size_t> rows) {
    const std::uint64_t id = batches_.size();
    const std::uint64_t order = rows.front();
    batches_.push_back(std::move(rows));
    exchange.submit(id, order, service_.endpoint());
  }
  void setExchange(Exchange& exchange) { exchange_ = &exchange; }

  WebRequest request(std::uint64_t id, const std::string& key) override {
    return service_.request(coordinates(batches_[id]), code_, key);
  }

  void outcome(std::uint64_t id, const ItemOutcome& outcome) override {
    const std::vector<std::size_t> rows = batches_[id];
    switch (outcome.kind) {
      case ItemOutcome::Kind::SetAside:
        return;  // the rows keep their waiting text until the last round
      case ItemOutcome::Kind::Failed:
        for (auto row : rows) run_.setRow(row, "", outcome.message, false);
        return;
      case ItemOutcome::Kind::Answered:
        break;
    }
    CoordinateReading reading = service_.read(outcome.body, coordinates(rows));
    if (reading.ok) {
      for (std::size_t k = 0; k < rows.size(); ++k)
        run_.setRow(rows[k], reading.results[k], reading.state, !reading.results[k].empty());
    } else if (rows.size() > 1) {
      for (auto row : rows) add(*exchange_, {row});
    } else {
      run_.setRow(rows[0], "", reading.state, false);
    }
  }

  void keyDropped(const std::string& text) override { run_.setStatus(text); }

 private:
  std::vector<std::string> coordinates(const std::vector<std::size_t>& rows) const {
    std::vector<std::string> out;
    std::lock_guard lock(run_.mutex_);
    for (auto row : rows) out.push_back(*normalizedCoordinate(run_.jobs_[row].source));
    return out;
  }

  CoordinateRun& run_;
  const CoordinateService& service_;
  const int code_;
  std::vector<std::vector<std::size_t>> batches_;  // the plan; a batch's id is its index
  Exchange* exchange_ = nullptr;
};

void CoordinateRun::work(std::string input, RunOptions options) {
  const PageTexts& texts = pageTexts(page_);
  listener_.rowsCleared();
  setStatus(texts.running);
  ExchangeEnd end = ExchangeEnd::Done;
  std::string noKeyReason;
  try {
    std::vector<std::string> lines = inputLines(input);
    input.clear();
    input.shrink_to_fit();

    // Rows go to the front end in slices so that a long list appears without a stall. An
    // offline run converts each slice before it shows: nothing is left to wait for.
    for (std::size_t first = 0; first < lines.size() && !stop_; first += kRowsPerNotice) {
      std::size_t last = std::min(lines.size(), first + kRowsPerNotice);
      std::vector<CoordinateJob> slice(last - first);
      for (std::size_t i = first; i < last; ++i) {
        CoordinateJob& job = slice[i - first];
        job.serial = std::to_string(i + 1);
        job.source = std::move(lines[i]);
        job.state = texts.waiting;
      }
      if (options.offline) convertOffline(page_, options.sourceCode, slice);
      std::vector<Row> added;
      added.reserve(slice.size());
      {
        std::lock_guard lock(mutex_);
        for (CoordinateJob& job : slice) {
          added.push_back(job.cells());
          jobs_.push_back(std::move(job));
        }
      }
      listener_.rowsAdded(first, added);
    }
    lines = {};
    if (!options.offline) {
      ExchangeSettings settings;
      settings.keys = options.key;
      settings.rate = options.rate;
      settings.timeouts = options.timeouts;
      settings.stop = &stop_;
      Plan plan(*this, options.sourceCode ? options.sourceCode : defaultSourceCode(page_));
      Exchange exchange(plan, std::move(settings));
      plan.setExchange(exchange);

      const std::size_t count = jobs().size();
      const std::size_t batchLimit =
          std::max<std::size_t>(1, std::min(options.batchSize, coordinateService(page_).batchLimit()));
      std::vector<std::size_t> batch;
      for (std::size_t row = 0; row < count && !stop_; ++row) {
        bool wellFormed = false;
        {
          std::lock_guard lock(mutex_);
          wellFormed = normalizedCoordinate(jobs_[row].source).has_value();
        }
        if (!wellFormed) {
          setRow(row, "", kMalformedLineState, false);
          continue;
        }
        batch.push_back(row);
        if (batch.size() == batchLimit) plan.add(exchange, std::exchange(batch, {}));
      }
      if (!batch.empty()) plan.add(exchange, std::move(batch));
      end = exchange.run();
      noKeyReason = exchange.noKeyReason();
    }
  } catch (const std::exception& e) {
    // Out of memory on a huge list, for one: tell the user, and do not claim completion.
    listener_.notice(std::string("运行出错：") + e.what());
    end = ExchangeEnd::Stopped;
  }
  if (stop_) end = ExchangeEnd::Stopped;

  switch (end) {
    case ExchangeEnd::Stopped:
      setStatus(texts.stopped);
      break;
    case ExchangeEnd::NoKeyLeft:
      setStatus(noKeyLeftText(noKeyReason));
      listener_.notice(noKeyLeftText(noKeyReason));
      break;
    case ExchangeEnd::Done:
      setStatus(texts.completed);
      listener_.notice(texts.completedNotice);
      break;
  }
  running_ = false;
  listener_.finished(end != ExchangeEnd::Done);
}

}  // namespace tessary
