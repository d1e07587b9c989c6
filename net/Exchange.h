#pragma once
// The run engine's exchange layer, used by every run. A run hands it the items of its plan;
// the engine picks a key from the run's pool, paces each key, keeps several transfers in
// flight on one libcurl multi handle, sorts each reply with the service's classifier, retries
// what failed for a passing reason with growing waits, keeps what still fails aside and asks it
// once more when everything else is done, and reports each item's outcome. An over-limit reply
// only slows its key down: the item is asked again however often it takes, and never fails for
// it. What follows an outcome (next pages, the list order) is the run's to decide.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "net/MapServiceClient.h"
#include "net/Pacer.h"
#include "net/ServiceAddress.h"

namespace tessary {

// How a service's classifier sorts a reply that arrived whole with HTTP 200.
enum class ReplyKind {
  Good,         // an answer the service's readers take (results, or a refusal of this request)
  OverLimit,    // over the per-second limit: slow the key down and ask again
  KeyRefused,   // the key is refused for good (unknown, not authorised)
  QuotaUsedUp,  // the key's daily quota is used up
  AccountQuotaUsedUp,  // the daily quota of the key's account is used up (shared by its keys)
  Unreadable,   // no answer of the service: ask again
};
struct ReplyVerdict {
  ReplyKind kind = ReplyKind::Good;
  std::string reason;  // the service's words, for a refused key
};

// Where an item is asked: the service whose allowance it draws on (as the service counts its
// requests: requests to two hosts it counts together name one), the requests a second it allows
// one key (or one client, where it takes no key) and how its replies are sorted.
struct Endpoint {
  Service service;
  double allowance;
  ReplyVerdict (*classify)(const std::string& body);
};

struct ItemOutcome {
  enum class Kind {
    Answered,  // `body` is the service's answer
    SetAside,  // failed for a passing reason after its retries; it is asked once more at the end
    Failed,    // failed for good; `message` says why (a numbered message or the reply's fault)
  };
  Kind kind = Kind::Answered;
  std::string body;
  std::string message;
  std::string key;  // Answered: the key that asked ("" where the service takes none); never shown
};

// What the engine counts of each key it was given, since the run (or its latest new day) began.
struct KeyUse {
  int requests = 0;
  int refusals = 0;  // replies that refused the key: too fast, its day over, refused for good
  enum class Day { Open, Over, AccountOver } day = Day::Open;
};

// DayOver: every key has left the pool and some only for the day (their daily quota, or their
// account's, is used up): after the next reset, newDay() brings them back and run() goes on.
enum class ExchangeEnd { Done, Stopped, NoKeyLeft, DayOver };

// What a run gives the engine. Calls come on the thread that called Exchange::run().
class ExchangeJob {
 public:
  virtual ~ExchangeJob() = default;
  // The request of an item, signed with `key` ("" where the run has no keys).
  virtual WebRequest request(std::uint64_t item, const std::string& key) = 0;
  // How the reply to the item's latest request is sorted: by its endpoint's classifier, unless
  // the job asked something the endpoint's other requests do not (a rectangle a key may lack
  // the permission for).
  virtual ReplyVerdict classify(std::uint64_t /*item*/, const Endpoint& endpoint, const std::string& body) {
    return endpoint.classify(body);
  }
  // What became of an item; may submit further items.
  virtual void outcome(std::uint64_t item, const ItemOutcome& outcome) = 0;
  // The outcomes of one round of replies have all been given, before the engine waits for
  // more: a job may write them down here together rather than one by one.
  virtual void roundEnded() {}
  // A key left the pool for the rest of the run; `text` names it by its tail and says why.
  virtual void keyDropped(const std::string& text) = 0;
  // The service keeps answering "too fast" however much a key slows down; `text` says so for the
  // status box. Nothing failed: the asking goes on at the slower pace.
  virtual void keptTooFast(const std::string& text) = 0;
  // Few items are left to start: a run that plans as it goes (a long coordinate list read
  // from the store) submits the next ones here. Submitting nothing says there are no more.
  virtual void refill() {}
};

struct ExchangeSettings {
  std::string keys;  // the key text (several keys allowed); empty where the service takes none
  std::optional<double> rate;  // requests a second the service allows each key; unset: the endpoint's
  Timeouts timeouts;
  const std::atomic<bool>* stop = nullptr;
};

// Messages of failures that are not the client's numbered ones.
inline constexpr const char* kUnreadableReply = "服务器回复无法识别";
// The status text when the service keeps refusing a key for speed ("密钥(尾号abcd)" before it
// for a keyed service).
inline constexpr const char* kKeptTooFast = "请求过于频繁，服务器一再拒绝，已放慢速度继续请求";
std::string httpErrorText(int status);  // "服务器返回错误(HTTP 500)"

class Exchange {
 public:
  Exchange(ExchangeJob& job, ExchangeSettings settings);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Adds an item of the plan; among the items ready to go, the lowest `order` goes first.
  void submit(std::uint64_t item, std::uint64_t order, const Endpoint& endpoint);
  // Works until every item has its outcome, the stop flag is set (returns within 50 ms, open
  // transfers abandoned) or no key is left. DayOver comes once the replies on their way are in;
  // the items still to ask are kept for the next run().
  ExchangeEnd run();

  // The quotas renewed: the keys whose day was over come back, and the counts start afresh.
  void newDay();
  // Each key given, in the order given, with what it did since the run or its latest new day.
  std::vector<std::pair<std::string, KeyUse>> keyUse() const;

  // How often a key's day has ended (its quota, or its account's): a count that only grows, so
  // that a watcher learns of a new end without looking at every key.
  std::size_t dayEnds() const { return dayEnds_; }

  int requests() const { return requests_; }
  // Why the last key left the pool.
  const std::string& noKeyReason() const { return noKeyReason_; }
  // The tails (keyTail) of the keys that left the pool, in the order they were given: replies
  // to keys sent side by side come back in any order.
  std::vector<std::string> droppedKeys() const;

  // The wait before the first retry (later ones double it); tests shorten it. Default 500 ms.
  static void setFirstRetryWaitMs(int ms);
  // A transient failure is retried this often before the item is set aside; the last round
  // tries it once more, so that a request is tried at most kRetries + 2 times.
  static constexpr int kRetries = 3;
  // Slowdowns of one key in a row, with no good answer between them, before the job hears that
  // the service keeps refusing it for speed.
  static constexpr int kSlowdownsBeforeTelling = 5;

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry;
  struct Flight;
  void startWhatCan(CURLM* multi, Clock::time_point now, Clock::time_point& wake);
  std::optional<std::size_t> takeKey(const Endpoint& endpoint, Clock::time_point now, Clock::time_point& wake);
  void complete(Entry entry, std::size_t key, Clock::time_point sentAt, const WebResponse& response);
  void retryLater(Entry entry, const std::string& message);
  void slowDown(const Endpoint& endpoint, const std::string& key, Clock::time_point sentAt);
  void drop(std::size_t key, const std::string& reason);
  void fillPool();
  std::size_t inFlightCap() const;

  ExchangeJob& job_;
  ExchangeSettings settings_;
  // Keys are known by their place in keys_ (the keys as given, or the one empty key of a
  // service that takes none), so that nothing done to one key walks the whole pool.
  std::vector<std::string> keys_;
  bool keyless_ = false;
  std::vector<KeyUse> use_;
  std::vector<char> inPool_;          // not dropped yet
  std::vector<char> droppedForGood_;  // refused, which no new day brings back
  // The pool's turns, in the order given. A dropped key keeps its turn, passed over, until the
  // dropped outnumber the rest: turns keep their order, and dropping is never a walk.
  std::vector<std::size_t> turns_;
  std::size_t inPoolCount_ = 0;
  std::size_t nextKey_ = 0;  // in turns_
  std::size_t dayEnds_ = 0;
  std::string noKeyReason_;
  std::multimap<std::uint64_t, Entry> ready_;
  std::vector<Entry> waiting_;   // retries not due yet
  std::vector<Entry> setAside_;  // asked once more when all else is done
  std::map<CURL*, Flight> flights_;
  // Per service and key, since its last good answer.
  std::map<std::pair<Service, std::string>, int> slowdownsInARow_;
  double widestAllowance_ = 0;
  int requests_ = 0;
  std::minstd_rand random_;
};

}  // namespace tessary
