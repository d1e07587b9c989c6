#pragma once
// A keyed run's ledger of its keys' days: it stands between the engine and the run's job, counts
// what each key's answers bring, and writes each key's day to the store as it goes.

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/Exchange.h"
#include "net/KeyPool.h"
#include "runs/Quota.h"
#include "runs/RunLifecycle.h"

namespace tessary {

// Writes about once a second, and at once when a key's day ends, so that a killed run loses at
// most a second of it. Only RunSession makes one.
class KeyLedger : public ExchangeJob {
 public:
  KeyLedger(RunSession& session, ExchangeJob& job, const QuotaSettings& quota)
      : session_(session), job_(job), quota_(quota) {}

  // What the ledger knows of each key's daily allowance. A key whose day the ledger has as over
  // still asks once: its quota may have been raised since.
  void attach(Exchange& exchange) {
    exchange_ = &exchange;
    if (quota_.service.empty()) return;
    for (const auto& [key, use] : exchange.keyUse())
      perDay_.push_back(dailyRequests(session_.store().keyDays(quota_.service, keyHash(key)), quota_.perDay));
  }

  // The keys' daily allowance together; nothing when one of them is unknown.
  std::optional<long> perDay() const {
    long sum = 0;
    for (const auto& one : perDay_) {
      if (!one) return std::nullopt;
      sum += *one;
    }
    return sum;
  }
  std::size_t keys() const { return perDay_.size(); }
  bool counting() const { return !quota_.service.empty() && !perDay_.empty(); }

  // Writes what the keys did since the last write.
  void write() {
    lastWrite_ = std::chrono::steady_clock::now();
    if (!counting()) return;
    dayEndsWritten_ = exchange_->dayEnds();
    for (const auto& [key, use] : exchange_->keyUse()) {
      KeyDay& written = written_[key];
      KeyDay counts;
      counts.requests = use.requests - written.requests;
      counts.refusals = use.refusals - written.refusals;
      counts.places = places_[key] - written.places;
      counts.state = use.day == KeyUse::Day::Over          ? KeyDayState::Over
                     : use.day == KeyUse::Day::AccountOver ? KeyDayState::AccountOver
                                                           : KeyDayState::Open;
      if (counts.requests == 0 && counts.refusals == 0 && counts.places == 0 && counts.state == written.state) continue;
      // Named only when written: a pool of many keys, most of them idle, is no work a second.
      counts.service = quota_.service;
      counts.keyHash = keyHash(key);
      counts.keyTail = keyTail(key);
      counts.day = day();
      session_.store().addKeyDay(counts);
      written.requests = use.requests;
      written.refusals = use.refusals;
      written.places = places_[key];
      written.state = counts.state;
    }
  }

  // The day is over for every key, or the session ends: the ledger is brought up to date, and
  // the log gets each key that did something that day, where the quota counted (a key's day
  // ended, or the run took a tenth of the keys' day or more).
  void logDay(bool countsPlaces) {
    write();
    if (!counting() || !quotaCounted()) return;
    StoreBatch batch;
    batch.list = session_.list();
    batch.run = session_.runId();
    for (const auto& [key, use] : exchange_->keyUse()) {
      const KeyDay& day = written_[key];
      if (day.requests == 0 && day.state == KeyDayState::Open) continue;
      KeyDay shown = day;
      shown.keyTail = keyTail(key);
      shown.day = day_.empty() ? this->day() : day_;
      RunEvent event;
      event.kind = RunEvent::Kind::KeyDay;
      event.message = keyDayText(shown, countsPlaces);
      batch.events.push_back(std::move(event));
    }
    if (batch.events.empty() || !batch.run) return;
    session_.commitThenTell(batch, [&] {
      for (const RunEvent& event : batch.events) session_.listener().logged(event);
    });
  }

  bool quotaCounted() {
    long requests = 0;
    for (const auto& [key, day] : written_) {
      quotaMet_ = quotaMet_ || day.state != KeyDayState::Open;  // and the days after it count too
      requests += day.requests;
    }
    const std::optional<long> day = perDay();
    return quotaMet_ || !day || requests * 10 >= *day;
  }

  // After the reset: counting starts afresh, on the new day.
  void newDay() {
    written_.clear();
    places_.clear();
    day_.clear();
  }

  WebRequest request(std::uint64_t item, const std::string& key) override { return job_.request(item, key); }
  ReplyVerdict classify(std::uint64_t item, const Endpoint& endpoint, const std::string& body) override {
    return job_.classify(item, endpoint, body);
  }
  void outcome(std::uint64_t item, const ItemOutcome& outcome) override {
    const std::size_t before = session_.outcome().found;
    job_.outcome(item, outcome);
    if (outcome.kind == ItemOutcome::Kind::Answered)
      places_[outcome.key] += static_cast<long>(session_.outcome().found - std::min(before, session_.outcome().found));
  }
  void roundEnded() override {
    job_.roundEnded();
    if (!counting()) return;
    // A key's day that ended is written at once; the rest about once a second. A round comes
    // every few milliseconds: it never looks at every key.
    const bool dayEnded = exchange_->dayEnds() != dayEndsWritten_;
    if (dayEnded || std::chrono::steady_clock::now() - lastWrite_ >= std::chrono::seconds(1)) write();
  }
  void keyDropped(const std::string& text) override { job_.keyDropped(text); }
  void keptTooFast(const std::string& text) override { job_.keptTooFast(text); }
  void refill() override { job_.refill(); }

 private:
  // The day the counts belong to: the one the session's day began on, until the reset.
  std::string day() {
    if (day_.empty()) day_ = quotaDay(quota_.now(), quota_.resetSeconds);
    return day_;
  }

  RunSession& session_;
  ExchangeJob& job_;
  const QuotaSettings quota_;
  Exchange* exchange_ = nullptr;
  std::vector<std::optional<long>> perDay_;
  std::map<std::string, KeyDay> written_;  // per key: what the ledger has of this day
  std::map<std::string, long> places_;
  std::string day_;
  bool quotaMet_ = false;           // a key's day ended in this session
  std::size_t dayEndsWritten_ = 0;  // the exchange's count of ended days, when last written
  std::chrono::steady_clock::time_point lastWrite_ = std::chrono::steady_clock::now();
};

}  // namespace tessary
