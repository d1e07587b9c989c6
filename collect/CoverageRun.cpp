#include "collect/CoverageRun.h"

#include <algorithm>

#include "collect/TencentDistrict.h"

namespace tessary {

namespace {

std::string noOutlineText(const std::string& line) {
  return "未找到城市轮廓，已跳过：" + line;
}

}  // namespace

CollectionJob::CoverageRun::CoverageRun(CollectionJob& job, std::vector<std::string> cities,
                                        std::vector<std::string> keywords, const CollectOptions& options,
                                        CollectStats& stats, const std::function<void()>& publish)
    : job_(job),
      search_(makePlaceSearch(MapSource::Tencent)),
      cities_(std::move(cities)),
      keywords_(std::move(keywords)),
      options_(options),
      districtIds_(cities_.size()),
      plans_(cities_.size() * keywords_.size()),
      stats_(stats),
      publish_(publish) {}

CollectionJob::CoverageRun::~CoverageRun() = default;

void CollectionJob::CoverageRun::begin(Exchange& exchange) {
  exchange_ = &exchange;
  for (std::size_t c = 0; c < cities_.size(); ++c) {
    if (options_.bounds) {
      startKeywords(c, CoverageArea::rectangle(*options_.bounds));
      continue;
    }
    const std::string name = cityName(cities_[c]);
    if (name.empty()) {
      skip(skippedCityText(MapSource::Tencent, cities_[c]));
    } else if (auto known = knownOutline(name); known && CoverageArea::outline(*known)) {
      startKeywords(c, *CoverageArea::outline(*known));
    } else {
      plan({Ask::City, c, 0, {}});
    }
  }
  release();
}

WebRequest CollectionJob::CoverageRun::request(std::uint64_t id, const std::string& key) {
  const Item& item = items_[id];
  switch (item.ask) {
    case Ask::City:
      return tencentDistrictSearchRequest(cityName(cities_[item.city]), key);
    case Ask::Outline:
      return tencentDistrictOutlineRequest(districtIds_[item.city], key);
    case Ask::Rectangle:
      return tencentRectangleRequest(planner(item).rectangle(item.at.path), keywords_[item.keyword], item.at.page, key);
  }
  return {};
}

void CollectionJob::CoverageRun::outcome(std::uint64_t id, const ItemOutcome& outcome) {
  const Item item = items_[id];
  std::vector<PlaceRecord> keep;
  if (outcome.kind == ItemOutcome::Kind::Failed) {
    failed(item, outcome.message);
  } else if (outcome.kind == ItemOutcome::Kind::Answered && item.ask != Ask::Rectangle) {
    cityAnswered(item, outcome.body);
  } else if (outcome.kind == ItemOutcome::Kind::Answered) {
    SearchResult result = search_->readPage(outcome.body, {}, {});
    if (!result.ok()) {
      failed(item, result.refusal);
    } else {
      if (item.at.page == 1) counted(item, result, result.places);
      for (PlaceRecord& place : result.places)
        if (planner(item).keeps(place)) keep.push_back(std::move(place));
    }
  }
  // An item set aside is asked again at the end; the list does not wait for it meanwhile.
  settle(id, std::move(keep));
  reportProgress();
  release();
}

void CollectionJob::CoverageRun::keyDropped(const std::string& text) {
  job_.setStatus(text);
}

CoverageReport CollectionJob::CoverageRun::report() const {
  CoverageReport sum;
  for (const auto& plan : plans_)
    if (plan) sum += plan->report();
  return sum;
}

void CollectionJob::CoverageRun::plan(const Item& item) {
  const std::uint64_t id = items_.size();
  items_.push_back(item);
  slots_[placeOf(item)] = Slot{id, false, {}};
  exchange_->submit(id, priority(item), search_->pageEndpoint());
}

void CollectionJob::CoverageRun::startKeywords(std::size_t city, const CoverageArea& area) {
  const CoverageLimits limits{search_->resultCap(), search_->pageSize(), options_.smallestSide};
  for (std::size_t k = 0; k < keywords_.size(); ++k) {
    plans_[city * keywords_.size() + k] = std::make_unique<CoveragePlanner>(area, limits);
    plan({Ask::Rectangle, city, k, CoveragePlanner::first()});
  }
}

// Page 1 of a rectangle: its count decides what follows. Its places stay only where it is not
// split (its quarters find them again).
void CollectionJob::CoverageRun::counted(const Item& item, const SearchResult& result,
                                         std::vector<PlaceRecord>& places) {
  CoveragePlanner& p = planner(item);
  const long count = result.totalCount.value_or(result.entries < search_->pageSize() ? static_cast<long>(result.entries)
                                                                                     : search_->resultCap());
  CoveragePlanner::Next next = p.counted(item.at.path, count);
  if (item.at.path.empty()) {
    job_.setStatus("全覆盖 " + cityName(cities_[item.city]) + " / " + keywords_[item.keyword] + "：约" +
                   std::to_string(count) + "个地点，预计需约" + std::to_string(p.estimatedRequests()) + "次请求");
  }
  for (const RectanglePage& page : next.pages) plan({Ask::Rectangle, item.city, item.keyword, page});
  if (!next.keepPlaces) places.clear();
}

void CollectionJob::CoverageRun::cityAnswered(const Item& item, const std::string& body) {
  DistrictReply reply = readTencentDistricts(body);
  if (!reply.refusal.empty()) {
    failed(item, reply.refusal);
  } else if (item.ask == Ask::City) {
    if (reply.id.empty()) {
      skip(skippedCityText(MapSource::Tencent, cities_[item.city]));
    } else {
      districtIds_[item.city] = reply.id;
      plan({Ask::Outline, item.city, 0, {}});
    }
  } else if (auto area = CoverageArea::outline(std::move(reply.outline))) {
    keepOutline(cityName(cities_[item.city]), area->rings());
    startKeywords(item.city, *area);
  } else {
    skip(noOutlineText(cities_[item.city]));
  }
}

CollectionJob::CoverageRun::Place CollectionJob::CoverageRun::placeOf(const Item& item) const {
  switch (item.ask) {
    case Ask::City:
      return {item.city, 0, "", 0};
    case Ask::Outline:
      return {item.city, 0, "", 1};
    case Ask::Rectangle:
      return {item.city, item.keyword + 1, item.at.path, item.at.page};
  }
  return {};
}

std::uint64_t CollectionJob::CoverageRun::priority(const Item& item) const {
  if (item.ask != Ask::Rectangle) return 0;  // outlines open the way for their keywords
  // Each keyword's rectangles in the list's order, depth first: five digits a level (0 for a
  // level the path does not reach, so a rectangle goes before its quarters), then the page.
  static_assert(CoveragePlanner::kMaxDepth <= 18, "18 levels of five digits and a page fill 46 bits");
  std::uint64_t walk = 0;
  for (std::size_t i = 0; i < CoveragePlanner::kMaxDepth; ++i)
    walk = walk * 5 + (i < item.at.path.size() ? static_cast<std::uint64_t>(item.at.path[i] - '0' + 1) : 0);
  walk = walk * 16 + static_cast<std::uint64_t>(std::min(item.at.page, 15));
  const std::uint64_t chain = std::min<std::uint64_t>(item.city * keywords_.size() + item.keyword + 1, (1u << 18) - 1);
  return chain << 46 | walk;
}

CoveragePlanner& CollectionJob::CoverageRun::planner(const Item& item) {
  return *plans_[item.city * keywords_.size() + item.keyword];
}

void CollectionJob::CoverageRun::settle(std::uint64_t id, std::vector<PlaceRecord> places) {
  const Place at = placeOf(items_[id]);
  auto it = slots_.find(at);
  if (it == slots_.end()) {
    // Answered in the last round, after its turn in the list went by: it joins the end.
    if (!places.empty()) slots_[at] = Slot{id, true, std::move(places)};
    return;
  }
  it->second.settled = true;
  it->second.places = std::move(places);
}

void CollectionJob::CoverageRun::release() {
  auto show = [this](const Place& at) {
    const auto& [city, keyword, path, page] = at;
    if (keyword == 0 || (shown_ && *shown_ >= at)) return;
    shown_ = at;
    job_.listener_.progress(cityName(cities_[city]), keywords_[keyword - 1], page);
  };
  while (!slots_.empty() && slots_.begin()->second.settled) {
    show(slots_.begin()->first);
    const std::size_t keyword = std::get<1>(slots_.begin()->first);  // 0: a city's outline, no places
    std::vector<PlaceRecord> places = std::move(slots_.begin()->second.places);
    slots_.erase(slots_.begin());
    if (places.empty()) continue;
    if (std::size_t added = job_.add(MapSource::Tencent, keywords_[keyword - 1], std::move(places))) {
      stats_.collected += added;
      job_.listener_.collectedCount(stats_.collected);
    }
  }
  publish_();
  if (!slots_.empty()) show(slots_.begin()->first);
}

void CollectionJob::CoverageRun::skip(const std::string& text) {
  ++stats_.skippedCities;
  job_.setStatus(text);
}

void CollectionJob::CoverageRun::failed(const Item& item, const std::string& message) {
  ++stats_.failedRequests;
  publish_();
  job_.setStatus(message);
  const bool lookup = item.ask != Ask::Rectangle;
  job_.listener_.requestFailed(cityName(cities_[item.city]), lookup ? "" : keywords_[item.keyword],
                               lookup ? 0 : item.at.page, message);
}

void CollectionJob::CoverageRun::reportProgress() {
  CoverageProgress progress;
  for (const auto& plan : plans_)
    if (plan) {
      progress.searched += plan->report().searched;
      progress.estimatedRequests += plan->estimatedRequests();
    }
  progress.requests = exchange_->requests();
  job_.listener_.coverageProgress(progress);
}

}  // namespace tessary
