#include "collect/CoverageRun.h"

#include <algorithm>
#include <cstdlib>

#include "geo/Transform.h"

namespace tessary {

namespace {

constexpr const char* kOutline = "outline";  // PlanItem::rectangle of the outline lookup
// What the store keeps after the count of a rectangle asked as the circle around it.
constexpr const char* kByCircle = " circle";
// ... and after the count of a rectangle split in halves (a count without it split in quarters).
constexpr const char* kHalved = " halves";
// The run log's note, once, when the key is refused rectangles.
constexpr const char* kCirclesNote = "密钥无矩形搜索权限，改按圆形搜索";

// The walk's numbering: each city and keyword a chain of 18 bits, its lookups first (chain 0 of
// the city), then within a chain the rectangles depth first, five digits a level (0 for a level
// the path does not reach, so that a rectangle goes before its quarters) and the page: 46 bits.
constexpr unsigned kWalkBits = 46;
constexpr std::uint64_t kChains = std::uint64_t{1} << (64 - kWalkBits);
static_assert(CoveragePlanner::kMaxDepth <= 18, "18 levels of five digits and a page fill 46 bits");

// What the store keeps a city's outline under: outlines are in the service's own system.
std::string outlineName(MapSource source, const std::string& city) {
  return std::string(sourceName(source)) + "-outline:" + city;
}

// A run's outline item keeps the outline and the service that drew it ("tencent"); a plan stored
// before outlines could come from elsewhere keeps the outline alone, the service's own.
MapSource originOf(const StoredItem& stored, MapSource own) {
  if (stored.result.size() < 2) return own;
  return sourceFromName(stored.result[1]).value_or(own);
}

// The lender's district search for the outlines of several cities, with a key pool of its own.
// Item 2i asks city i by its line; where the lender gives the outline only for the city's id,
// item 2i+1 asks that.
class LentOutlines : public ExchangeJob {
 public:
  LentOutlines(const PlaceSource& lender, std::vector<std::string> lines)
      : lender_(lender), lines_(std::move(lines)), ids_(lines_.size()), outlines_(lines_.size()) {}

  void begin(Exchange& exchange) {
    exchange_ = &exchange;
    for (std::size_t i = 0; i < lines_.size(); ++i) exchange.submit(2 * i, 2 * i, endpoint());
  }
  // The city's outline in the lender's system, where it gave one.
  const std::optional<CoverageArea>& outline(std::size_t city) const { return outlines_[city]; }
  // Why the first city without an outline has none; empty where every city has one.
  const std::string& failure() const { return failure_; }

  WebRequest request(std::uint64_t item, const std::string& key) override {
    const std::size_t city = item / 2;
    return item % 2 == 0 ? lender_.districts->cityRequest(lines_[city], key)
                         : lender_.districts->outlineRequest(ids_[city], key);
  }
  void outcome(std::uint64_t item, const ItemOutcome& outcome) override {
    const std::size_t city = item / 2;
    if (outcome.kind == ItemOutcome::Kind::SetAside) return;  // asked once more at the end
    if (outcome.kind == ItemOutcome::Kind::Failed) return fail(outcome.message);
    const DistrictReply reply = lender_.districts->read(outcome.body);
    if (!reply.refusal.empty()) return fail(reply.refusal);
    if (item % 2 == 0 && lender_.districts->outlineRequest) {
      if (reply.id.empty()) return fail("未找到城市" + cityName(lines_[city]));
      ids_[city] = reply.id;
      exchange_->submit(item + 1, item + 1, endpoint());
    } else if (!(outlines_[city] = CoverageArea::outline(reply.outline))) {
      fail("未找到城市轮廓" + cityName(lines_[city]));
    }
  }
  void keyDropped(const std::string& text) override { fail(text); }
  void keptTooFast(const std::string&) override {}

 private:
  const Endpoint& endpoint() const { return lender_.search(true).pages; }
  void fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
  }

  const PlaceSource& lender_;
  Exchange* exchange_ = nullptr;
  const std::vector<std::string> lines_;
  std::vector<std::string> ids_;
  std::vector<std::optional<CoverageArea>> outlines_;
  std::string failure_;
};

// What a complete collection asks pieces with: the source's keyed search, by rectangles or,
// where the source looks in circles, by circles. A key that may have the rectangle permission
// (Baidu) is tried with rectangles first.
CoverageLimits limitsFor(const PlaceSearch& search, MicroDegrees smallestSide) {
  const SearchFacts& facts = search.facts();
  return {facts.resultCap, facts.pageSize, smallestSide, facts.area == AreaSearch::Circle, facts.countCeiling};
}

}  // namespace

CoverageRun::CoverageRun(RunSession& session, CollectionListener& listener, const CollectInputs& inputs,
                         const CollectOptions& options)
    : CollectionWalk(session, listener, inputs),
      source_(inputs.source),
      bounds_(inputs.bounds),
      lender_(outlineLender() && outlineLender()->id != inputs.source && !options.outlineKey.empty() ? outlineLender()
                                                                                                      : nullptr),
      outlineKey_(lender_ ? options.outlineKey : ""),
      timeouts_(options.timeouts),
      quota_(options.quota),
      limits_(limitsFor(*search_, inputs.smallestSide)),
      districtIds_(cities_.size()),
      plans_(cities_.size() * keywords_.size()) {
  outcome_.rectangles = 0;
}

CoverageRun::~CoverageRun() = default;

bool CoverageRun::fits(const CollectInputs& inputs) {
  return inputs.cities.size() * (inputs.keywords.size() + 1) < kChains;
}

void CoverageRun::begin(Exchange& exchange, std::vector<StoredItem> stored, bool resuming) {
  open(exchange, std::move(stored));
  std::vector<std::size_t> borrowing;  // cities whose outline the lender is asked for
  for (std::size_t c = 0; c < cities_.size(); ++c) {
    const std::string name = cityName(cities_[c]);
    const PlanItem outline{c, 0, 0, kOutline};
    if (bounds_) {
      startKeywords(c, CoverageArea::rectangle(*bounds_));
    } else if (settledBefore(outline)) {
      schedule(outline, pieceEndpoint());  // the outline an earlier session covered the city by
    } else if (name.empty()) {
      skip(c, !resuming, "未找到城市，已跳过");
    } else if (!lender_) {
      ownOutline(c);
    } else if (auto kept = session_.store().kept(outlineName(lender_->id, name))) {
      outlineFound(c, lentOutline(outlineFromText(*kept)), lender_->id, OutlineFrom::Store);
    } else {
      borrowing.push_back(c);
    }
  }
  if (!borrowing.empty()) borrowOutlines(borrowing);
  opened();
  // Before any count: each keyword's square of each city is asked at least once.
  session_.estimate(static_cast<long>(cities_.size() * keywords_.size()), true);
}

std::vector<OutlineRing> CoverageRun::lentOutline(std::vector<OutlineRing> rings) const {
  // The lender draws in its own system (Tencent GCJ-02), the pieces are in the run's (Baidu BD-09).
  for (OutlineRing& ring : rings)
    for (LngLatPoint& point : ring) {
      const LngLat p = transform(LngLat{point.lng, point.lat}, lender_->search(true).cells, search_->facts().cells);
      point = {p.lng, p.lat};
    }
  return rings;
}

void CoverageRun::ownOutline(std::size_t city) {
  if (auto kept = session_.store().kept(outlineName(source_, cityName(cities_[city])))) {
    outlineFound(city, outlineFromText(*kept), source_, OutlineFrom::Store);
  } else if (const DistrictSearch* districts = placeSource(source_).districts; !districts) {
    skip(city, true, "无法取得城市轮廓，已跳过");
  } else {
    // Where the service draws an outline only for a district's id (Tencent), the id comes first.
    schedule({city, 0, 0, districts->outlineRequest ? "" : kOutline}, pieceEndpoint());
  }
}

void CoverageRun::borrowOutlines(const std::vector<std::size_t>& cities) {
  std::vector<std::string> lines, names;
  for (std::size_t city : cities) {
    lines.push_back(cities_[city]);
    names.push_back(cityName(cities_[city]));
  }
  LentOutlines job(*lender_, lines);
  ExchangeSettings settings;
  settings.keys = outlineKey_;
  settings.timeouts = timeouts_;
  QuotaSettings quota = quota_;
  quota.service = lender_->search(true).quota;  // the lender's key's day, whatever service the run asks
  quota.perDay = lender_->search(true).perDay;
  quota.waitForReset = false;                   // the service's own outline does instead
  const ExchangeEnd end = session_.runBeside(
      job, std::move(settings), [&](Exchange& exchange) { job.begin(exchange); }, quota);
  if (end == ExchangeEnd::Stopped) {
    for (std::size_t city : cities) ownOutline(city);  // not asked: the run ends at once
    return;
  }
  if (!job.failure().empty()) {
    RunEvent event;
    event.kind = RunEvent::Kind::Note;
    event.message = std::string(lender_->caption) + "的城市轮廓未能取得（" + job.failure() + "），改用" +
                    placeSource(source_).caption + "的行政区查询";
    log(event, true, "");
  }
  for (std::size_t i = 0; i < cities.size(); ++i) {
    if (const std::optional<CoverageArea>& area = job.outline(i)) {
      session_.store().keep(outlineName(lender_->id, names[i]), outlineText(area->rings()));
      outlineFound(cities[i], lentOutline(area->rings()), lender_->id, OutlineFrom::Reply);
    } else {
      ownOutline(cities[i]);
    }
  }
}

const Endpoint& CoverageRun::pieceEndpoint() const { return search_->pageEndpoint(); }

WebRequest CoverageRun::request(std::uint64_t id, const std::string& key) {
  const PlanItem& item = asked(id);
  const std::string& line = cities_[item.city];
  if (item.page > 0) {
    const CoveragePlanner& plan = planner(item);
    const std::string& keyword = keywords_[item.keyword];
    if (!plan.askedByCircle(item.rectangle, item.page)) {
      askedByCircle_.erase(id);
      return search_->rectangleRequest(plan.rectangle(item.rectangle), keyword, item.page, key);
    }
    askedByCircle_.insert(id);
    const CoverageCircle circle = plan.circle(item.rectangle);
    return search_->circleRequest(circle.lat, circle.lng, circle.radius, keyword, item.page, key);
  }
  const DistrictSearch& districts = *placeSource(source_).districts;
  if (item.rectangle == kOutline && districts.outlineRequest)
    return districts.outlineRequest(districtIds_[item.city], key);
  return districts.cityRequest(line, key);
}

ReplyVerdict CoverageRun::classify(std::uint64_t id, const Endpoint& endpoint, const std::string& body) {
  if (asked(id).page > 0 && !askedByCircle_.count(id)) return search_->classifyRectangleReply(body);
  return endpoint.classify(body);
}

void CoverageRun::outcome(std::uint64_t id, const ItemOutcome& outcome) {
  const PlanItem item = asked(id);
  if (outcome.kind == ItemOutcome::Kind::Failed) {
    failed(item, outcome.message);
    settle(item);
  } else if (outcome.kind == ItemOutcome::Kind::SetAside) {
    settle(item);  // asked again at the end; the list does not wait for it meanwhile
  } else if (item.page == 0) {
    lookedUp(item, outcome.body);
    settle(item);
  } else if (SearchResult result = search_->readPage(outcome.body, {}, keywords_[item.keyword]); !result.ok()) {
    // A rectangle refused for any reason but the key's day or pace, where circles may stand in:
    // the same piece is asked once as the circle around it. Answered, the key lacks the
    // rectangle permission and the run goes on in circles; refused too, the key is refused.
    if (search_->facts().area == AreaSearch::CircleOrPermittedRectangle && item.page == 1 &&
        !askedByCircle_.count(id) && checkedByCircle_.insert(id).second) {
      useCircles();
      askAgain(id, pieceEndpoint());
    } else {
      failed(item, result.refusal);
      settle(item);
    }
  } else if (!result.malformed.empty() && result.entries == 0) {
    failedReading(item, result);  // no list to read: as if the request had failed
    settle(item);
  } else {
    if (checkedByCircle_.count(id)) circlesAnswered(true);
    const std::string failure = result.malformed.empty() ? "" : failedReading(item, result);
    std::string head;
    bool keep = true;
    if (item.page == 1) {
      // A reply without a count holds what it lists, or as much as the cap when it is full.
      const long count = result.totalCount.value_or(
          result.entries < limits_.pageSize ? static_cast<long>(result.entries) : limits_.cap);
      const bool byCircle = askedByCircle_.count(id) > 0;
      const bool halved = planner(item).halves(item.rectangle, count, byCircle);
      head = std::to_string(count) + (byCircle ? kByCircle : "") + (halved ? kHalved : "");
      keep = counted(item, count, byCircle, halved, true);
    }
    std::vector<PlaceRecord> places;
    for (PlaceRecord& place : result.places)
      if (keep && planner(item).keeps(place, item.rectangle)) places.push_back(std::move(place));
    outcome_.found += places.size();
    settleAnswered(item, {head, std::to_string(places.size())}, std::move(places), failure);
  }
  reportProgress();
  stepDone();
}

std::uint64_t CoverageRun::order(const PlanItem& item) const {
  const std::uint64_t group = item.city * (keywords_.size() + 1);
  if (item.page == 0) return group << kWalkBits | (item.rectangle == kOutline ? 1 : 0);
  const std::uint64_t walk =
      CoveragePlanner::walkKey(item.rectangle) * 16 + static_cast<std::uint64_t>(std::min(item.page, 15));
  return (group + item.keyword + 1) << kWalkBits | walk;
}

void CoverageRun::describe(const PlanItem& item, StoredItem& stored) const {
  stored.kind = item.page > 0 ? "rectangle" : item.rectangle == kOutline ? "outline" : "lookup";
  stored.inputs = {cities_[item.city], item.page == 0 ? "" : keywords_[item.keyword], std::to_string(item.page),
                   item.page == 0 ? "" : item.rectangle};
}

std::uint64_t CoverageRun::priority(const PlanItem& item) const {
  // Lookups open the way for their keywords; rectangles go in the list's order.
  return item.page == 0 ? 0 : order(item);
}

void CoverageRun::replay(const PlanItem& item, const StoredItem& stored) {
  const std::string first = stored.result.empty() ? "" : stored.result[0];
  if (item.page == 0) {
    if (item.rectangle == kOutline)
      outlineFound(item.city, outlineFromText(first), originOf(stored, source_), OutlineFrom::Plan);
    else
      cityFound(item.city, first, false);
    return;
  }
  outcome_.found += stored.result.size() > 1 ? std::strtoul(stored.result[1].c_str(), nullptr, 10) : 0;
  restore(item, stored);
  if (item.page != 1) return;
  // A run that went on in circles goes on in circles, without asking a rectangle to learn it again.
  if (first.ends_with(kByCircle)) {
    useCircles();
    circlesAnswered(false);
  }
  counted(item, std::atol(first.c_str()), first.ends_with(kByCircle), first.ends_with(kHalved), false);
}

void CoverageRun::lookedUp(const PlanItem& item, const std::string& body) {
  const DistrictReply reply = placeSource(source_).districts->read(body);
  if (!reply.refusal.empty()) {
    failed(item, reply.refusal);
  } else if (item.rectangle == kOutline) {
    outlineFound(item.city, reply.outline, source_, OutlineFrom::Reply);
  } else {
    write(item, ItemState::Done, {reply.id});
    cityFound(item.city, reply.id, true);
  }
}

void CoverageRun::cityFound(std::size_t city, const std::string& id, bool live) {
  if (id.empty()) {
    skip(city, live, "未找到城市，已跳过");
    return;
  }
  districtIds_[city] = id;
  schedule({city, 0, 0, kOutline}, pieceEndpoint());
}

void CoverageRun::outlineFound(std::size_t city, const std::vector<OutlineRing>& outline, MapSource origin,
                               OutlineFrom from) {
  std::optional<CoverageArea> area = CoverageArea::outline(outline);
  const bool live = from != OutlineFrom::Plan;
  const std::string name = cityName(cities_[city]);
  if (live)
    write({city, 0, 0, kOutline}, ItemState::Done,
          {area ? outlineText(area->rings()) : "", std::string(sourceName(origin))});
  if (!area) {
    skip(city, live, "未找到城市轮廓，已跳过");
    return;
  }
  if (from == OutlineFrom::Reply && origin == source_)
    session_.store().keep(outlineName(source_, name), outlineText(area->rings()));
  const char* caption = placeSource(origin).caption;
  // Worth naming at the end where the outline is another service's, or another was sought.
  if (origin != source_ || !outlineKey_.empty()) outcome_.outlines.emplace_back(name, caption);
  RunEvent event;
  event.kind = RunEvent::Kind::Note;
  event.city = name;
  event.message = std::string("城市轮廓取自") + caption;
  log(event, live, "");
  startKeywords(city, *area);
}

void CoverageRun::startKeywords(std::size_t city, const CoverageArea& area) {
  for (std::size_t k = 0; k < keywords_.size(); ++k) {
    CoverageLimits limits = limits_;
    limits.circles = limits.circles || circles_;
    plans_[city * keywords_.size() + k] = std::make_unique<CoveragePlanner>(area, limits);
    const RectanglePage first = CoveragePlanner::first();
    schedule({city, k, first.page, first.path}, pieceEndpoint());
  }
}

void CoverageRun::useCircles() {
  if (circles_) return;
  circles_ = true;
  for (auto& plan : plans_)
    if (plan) plan->useCircles();
}

void CoverageRun::circlesAnswered(bool live) {
  if (circlesNoted_) return;
  circlesNoted_ = true;
  RunEvent event;
  event.kind = RunEvent::Kind::Note;
  event.message = kCirclesNote;
  log(event, live, "");
}

bool CoverageRun::counted(const PlanItem& item, long count, bool byCircle, bool halved, bool live) {
  CoveragePlanner& p = planner(item);
  const int atCapBefore = p.report().atCap;
  CoveragePlanner::Next next = p.counted(item.rectangle, count, byCircle, halved);
  ++*outcome_.rectangles;
  const std::string city = cityName(cities_[item.city]);
  if (item.rectangle.empty() && live) {
    // A count at the service's ceiling is no city's size: say so until the quarters tell more.
    const std::string about = p.countIsLowerBound(count) ? "至少" : "约";
    std::string estimate = "全覆盖 " + city + " / " + keywords_[item.keyword] + "：" + about + std::to_string(count) +
                           "个地点，预计需" + about + std::to_string(p.estimate().requests) + "次请求";
    // The days the whole collection takes at the keys' daily quotas, from what is counted so far.
    long requests = 0;
    for (const auto& plan : plans_)
      if (plan) requests += plan->estimate().requests;
    if (std::string days = session_.quotaDays(requests); !days.empty()) estimate += "；" + days;
    tell([this, estimate] { session_.tellQuota(estimate); });
  }
  if (p.report().atCap > atCapBefore) {
    ++outcome_.cutByServiceCap;
    RunEvent event;
    event.kind = RunEvent::Kind::ResultsCut;
    event.city = city;
    event.keyword = keywords_[item.keyword];
    event.message = "矩形(" + boundsText(p.rectangle(item.rectangle)) + ")已是最小，结果仍达上限(" +
                    std::to_string(count) + "条，只能取" + std::to_string(limits_.cap) + "条)";
    log(event, live, "");
  }
  for (const RectanglePage& page : next.pages)
    schedule({item.city, item.keyword, page.page, page.path}, pieceEndpoint());
  return next.keepPlaces;
}

CoveragePlanner& CoverageRun::planner(const PlanItem& item) {
  return *plans_[item.city * keywords_.size() + item.keyword];
}

void CoverageRun::reportProgress() {
  CoverageProgress progress;
  for (const auto& plan : plans_)
    if (plan) {
      progress.searched += plan->report().searched;
      const CoverageEstimate estimate = plan->estimate();
      progress.estimatedRequests += estimate.requests;
      progress.estimateAtLeast = progress.estimateAtLeast || estimate.atLeast;
    }
  progress.requests = requests();
  tell([this, progress] { listener_.coverageProgress(progress); });
}

}  // namespace tessary
