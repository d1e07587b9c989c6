#include "collect/CollectionWalk.h"

#include "runs/Fields.h"

namespace tessary {

namespace {

// One identity per place: the service's own id where it gives one, else (Tencent) the title
// and coordinate together.
std::string identity(MapSource source, const PlaceRecord& r) {
  std::string key(sourceName(source));
  if (!r.serviceId.empty()) return key + "\x1fid\x1f" + r.serviceId;
  return key + "\x1f" + r.title + "\x1f" + r.coordinate;
}

// The store numbers a list's rows itself: a place is kept as its fields after the number.
std::vector<std::string> storedFields(const PlaceRecord& place) {
  Row fields = place.fields();
  fields.erase(fields.begin());
  return fields;
}

// Answered items keep what they said before their places.
constexpr std::size_t kHeadSize = 2;

}  // namespace

namespace collect_detail {
PlaceRecord storedPlace(std::string serial, std::vector<std::string> fields) {
  fields.insert(fields.begin(), std::move(serial));
  return PlaceRecord::fromFields(std::move(fields));
}
}  // namespace collect_detail

using collect_detail::storedPlace;

CollectionWalk::CollectionWalk(RunSession& session, CollectionListener& listener, const CollectInputs& inputs)
    : session_(session),
      listener_(listener),
      search_(makePlaceSearch(inputs.source, inputs.api)),
      cities_(inputs.cities),
      keywords_(inputs.keywords),
      outcome_(session.outcome()) {
  pending_.list = session_.list();
  pending_.run = session_.runId();
}

CollectionWalk::~CollectionWalk() = default;

void CollectionWalk::keyDropped(const std::string& text) {
  RunEvent event;
  event.kind = RunEvent::Kind::KeyDropped;
  event.message = text;
  log(event, true, text);
  flush();
}

void CollectionWalk::keptTooFast(const std::string& text) {
  tell([this, text] { session_.setStatus(text); });
  flush();
}

void CollectionWalk::open(Exchange& exchange, std::vector<StoredItem> stored) {
  exchange_ = &exchange;
  openedAt_ = std::chrono::steady_clock::now();
  for (auto& item : stored) stored_.emplace(item.id, std::move(item));
}

void CollectionWalk::opened() {
  stored_.clear();
  release();
  tellProgress();
  flush();
}

bool CollectionWalk::settledBefore(const PlanItem& item) const {
  auto stored = stored_.find(static_cast<std::int64_t>(order(item)));
  // An answered item kept with a failure (read only in part) is asked again.
  return stored != stored_.end() && (stored->second.state == ItemState::Done ||
                                     (stored->second.state == ItemState::Answered && stored->second.message.empty()));
}

void CollectionWalk::schedule(const PlanItem& item, const Endpoint& endpoint) {
  // Replaying an item plans what follows it before its planner is through: whatever reaches
  // here twice is asked, and listed, once.
  if (!planned_.insert(order(item)).second) return;
  if (settledBefore(item)) {
    replay(item, stored_.at(static_cast<std::int64_t>(order(item))));
    return;
  }
  ++waiting_;
  const std::uint64_t id = items_.size();
  items_.push_back(item);
  slots_[order(item)] = Slot{item, false, false, false, true, {}, {}};
  write(item, ItemState::Waiting, {});
  exchange_->submit(id, priority(item), endpoint);
}

void CollectionWalk::askAgain(std::uint64_t id, const Endpoint& endpoint) {
  exchange_->submit(id, priority(items_[id]), endpoint);
}

void CollectionWalk::settleAnswered(const PlanItem& item, std::vector<std::string> head,
                                    std::vector<PlaceRecord> places, std::string failure) {
  held_[order(item)] = std::move(head);
  stamp(item, places);
  settle(item, std::move(places), true, std::move(failure));
}

void CollectionWalk::settle(const PlanItem& item) { settle(item, {}, false); }

void CollectionWalk::restore(const PlanItem& item, const StoredItem& stored) {
  const bool answered = stored.state == ItemState::Answered;
  Slot slot{item, true, answered, answered, false, {}, {}};
  if (answered) {
    // Answered but not yet in the list when the session ended: its places come from the store.
    const std::size_t head = std::min(kHeadSize, stored.result.size());
    held_[order(item)] = {stored.result.begin(), stored.result.begin() + static_cast<std::ptrdiff_t>(head)};
    for (std::size_t i = head; i < stored.result.size(); ++i)
      slot.places.push_back(storedPlace("", decodeFields(stored.result[i])));
    stamp(item, slot.places);
  }
  slots_[order(item)] = std::move(slot);
}

void CollectionWalk::stepDone() {
  release();
  holdAnswered();
  tellProgress();
  flush();
}

void CollectionWalk::tellProgress() {
  RunProgress progress{planned_.size() - waiting_, planned_.size(), std::nullopt};
  if (settledInSession_ > 0) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - openedAt_).count();
    progress.secondsLeft = static_cast<double>(waiting_) * elapsed / static_cast<double>(settledInSession_);
  }
  tell([this, progress] { listener_.rowProgress(progress); });
}

void CollectionWalk::write(const PlanItem& item, ItemState state, std::vector<std::string> result,
                                std::string message) {
  StoredItem stored;
  stored.id = static_cast<std::int64_t>(order(item));
  describe(item, stored);
  stored.state = state;
  stored.message = std::move(message);
  stored.result = std::move(result);
  pending_.items.push_back(std::move(stored));
}

void CollectionWalk::log(const RunEvent& event, bool live, std::string status) {
  if (!live) return;
  pending_.events.push_back(event);
  notes_.push_back([this, event, status = std::move(status)](const StoreBatch&) {
    listener_.logged(event);
    if (!status.empty()) session_.setStatus(status);
  });
}

void CollectionWalk::skip(std::size_t city, bool live, const std::string& message) {
  ++outcome_.skippedCities;
  RunEvent event;
  event.kind = RunEvent::Kind::CitySkipped;
  event.city = cities_[city];
  event.message = message;
  log(event, live, message + "：" + cities_[city]);
}

void CollectionWalk::failed(const PlanItem& item, const std::string& message) {
  ++outcome_.failed;
  ++outcome_.retryable;
  write(item, ItemState::Failed, {}, message);
  RunEvent event;
  event.kind = RunEvent::Kind::RequestFailed;
  event.city = cityName(cities_[item.city]);
  event.keyword = item.page == 0 ? "" : keywords_[item.keyword];
  event.page = item.page;
  event.message = message;
  log(event, true, message);
}

std::string CollectionWalk::failedReading(const PlanItem& item, const SearchResult& result) {
  ++outcome_.malformedReplies;
  std::string message = result.malformedText();
  failed(item, message);
  return message;
}

void CollectionWalk::tell(std::function<void()> note) {
  notes_.push_back([note = std::move(note)](const StoreBatch&) { note(); });
}

int CollectionWalk::requests() const { return exchange_->requests(); }

void CollectionWalk::settle(const PlanItem& item, std::vector<PlaceRecord> places, bool answered,
                            std::string failure) {
  const std::uint64_t at = order(item);
  auto it = slots_.find(at);
  if (it == slots_.end()) {
    // Answered in the last round, after its turn in the list went by: it joins the end.
    if (answered) slots_[at] = Slot{item, true, true, false, true, std::move(places), std::move(failure)};
    return;
  }
  if (!it->second.settled) {
    --waiting_;
    ++settledInSession_;
  }
  it->second.settled = true;
  it->second.answered = answered;
  it->second.places = std::move(places);
  it->second.failure = std::move(failure);
}

// Each place keeps the service and the keyword it was found for, in the store and for the map.
void CollectionWalk::stamp(const PlanItem& item, std::vector<PlaceRecord>& places) const {
  for (PlaceRecord& place : places) {
    place.service = sourceName(search_->source());
    place.keyword = keywords_[item.keyword];
  }
}

// Settled items at the head of the walk go into the list.
void CollectionWalk::release() {
  while (!slots_.empty() && slots_.begin()->second.settled) {
    Slot slot = std::move(slots_.begin()->second);
    slots_.erase(slots_.begin());
    if (slot.shown) showProgress(slot.item);
    if (!slot.answered) continue;
    const std::size_t first = pending_.appended.size();
    for (auto& place : slot.places) {
      StoredRow row;
      row.identity = identity(search_->source(), place);
      row.fields = storedFields(place);
      pending_.appended.push_back(std::move(row));
    }
    notes_.push_back(
        [this, first, end = pending_.appended.size()](const StoreBatch& batch) { announce(batch, first, end); });
    auto result = held_.extract(order(slot.item));
    write(slot.item, slot.failure.empty() ? ItemState::Done : ItemState::Failed,
          result.empty() ? std::vector<std::string>{} : std::move(result.mapped()), slot.failure);
  }
  session_.publish();
  // The progress boxes end on the first item not yet in the list: the one the run waits for.
  if (!slots_.empty() && slots_.begin()->second.shown) showProgress(slots_.begin()->second.item);
}

// Items answered but waiting for an earlier one are kept in the store with their places, so
// that a session that ends now does not ask them again.
void CollectionWalk::holdAnswered() {
  for (auto& [at, slot] : slots_) {
    if (!slot.settled || !slot.answered || slot.held) continue;
    slot.held = true;
    std::vector<std::string> result = held_[at];
    for (const auto& place : slot.places) result.push_back(encodeFields(storedFields(place)));
    write(slot.item, ItemState::Answered, std::move(result), slot.failure);
  }
}

// Rows [first, end) of the committed batch reach the listener, those the list did not have.
void CollectionWalk::announce(const StoreBatch& batch, std::size_t first, std::size_t end) {
  std::vector<PlaceRecord> places;
  std::size_t at = StoredRow::kNotAdded;
  for (std::size_t i = first; i < end; ++i) {
    const StoredRow& row = batch.appended[i];
    if (row.position == StoredRow::kNotAdded) continue;
    if (places.empty()) at = row.position;
    places.push_back(storedPlace(std::to_string(row.position + 1), row.fields));
  }
  if (places.empty()) return;
  listener_.placesAdded(at, places);
  listener_.collectedCount(at + places.size());
}

// Commits what the last steps wrote, then tells the listener.
void CollectionWalk::flush() {
  StoreBatch batch = std::move(pending_);
  pending_ = StoreBatch{};
  pending_.list = session_.list();
  pending_.run = session_.runId();
  std::vector<std::function<void(const StoreBatch&)>> notes = std::move(notes_);
  notes_.clear();
  session_.commitThenTell(batch, [&] {
    for (auto& note : notes) note(batch);
  });
}

// Each page of the walk shows in the progress boxes once, in the walk's order.
void CollectionWalk::showProgress(const PlanItem& item) {
  if (item.page == 0 || (shown_ && order(*shown_) >= order(item))) return;
  shown_ = item;
  notes_.push_back([this, item](const StoreBatch&) {
    listener_.progress(cityName(cities_[item.city]), keywords_[item.keyword], item.page);
  });
}

}  // namespace tessary
