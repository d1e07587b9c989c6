#include "Behaviour.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

namespace mapsim {

namespace {

std::mutex g_randomMutex;
std::mt19937 g_random{std::random_device{}()};

long randomBelow(long n) {
  std::lock_guard lock(g_randomMutex);
  return std::uniform_int_distribution<long>(0, n - 1)(g_random);
}

std::mutex g_arrivalMutex;
long g_arrivals = 0, g_limited = 0;
std::chrono::steady_clock::time_point g_first{}, g_last{};

// Where the quota day begins, in milliseconds after midnight China time.
std::atomic<long long> g_resetMs{0};

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The last moment quotas renewed, in milliseconds since the epoch. Judged afresh each time, so a
// reset moved by a test renews nothing until the new moment comes.
long long lastReset() {
  constexpr long long kDay = 86'400'000, kChina = 8 * 3'600'000;
  long long since = nowMs() + kChina - g_resetMs.load();
  long long days = since >= 0 ? since / kDay : (since - kDay + 1) / kDay;
  return days * kDay + g_resetMs.load() - kChina;
}

// "HH:MM" or "HH:MM:SS" as milliseconds after midnight.
std::optional<long long> timeOfDay(const std::string& text) {
  int h = -1, m = -1, sec = 0;
  char rest = 0;
  int n = std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &m, &sec, &rest);
  if ((n != 2 && n != 3) || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return std::nullopt;
  return ((h * 60LL + m) * 60 + sec) * 1000;
}

}  // namespace

Fault Behaviour::takeFault(long requestPage) {
  if (fault == Fault::None || (page > 0 && requestPage != page)) return Fault::None;
  if (skip > 0) {
    --skip;
    return Fault::None;
  }
  if (count == 0) return Fault::None;
  if (count > 0) --count;
  if (chance < 100 && randomBelow(100) >= chance) return Fault::None;
  if (fault == Fault::Mixed) {
    const Fault kinds[] = {Fault::Http500, Fault::Cut, Fault::Garbage};
    return kinds[randomBelow(3)];
  }
  return fault;
}

bool Behaviour::quotaSpent() {
  if (quota < 0) return false;
  if (lastReset() > quotaSince) {
    quotaSince = nowMs();
    spent = 0;
  }
  return spent >= quota;
}

void Behaviour::spendQuota() {
  if (!quotaSpent() && quota >= 0) ++spent;
}

bool Behaviour::quotaUsedUp() {
  if (quotaSpent()) return true;
  spendQuota();
  return false;
}

void noteArrival(bool limited) {
  std::lock_guard lock(g_arrivalMutex);
  auto now = std::chrono::steady_clock::now();
  if (g_arrivals == 0) g_first = now;
  g_last = now;
  ++g_arrivals;
  g_limited += limited;
}

void answerArrivals(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(g_arrivalMutex);
  auto ms = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  };
  res.set_content(std::to_string(g_arrivals) + " " + std::to_string(g_limited) + " " + std::to_string(ms(g_first)) +
                      " " + std::to_string(ms(g_last)),
                  "text/plain");
  if (param(req, "reset") == "1") g_arrivals = g_limited = 0;
}

bool Behaviour::overLimit(long limit) {
  if (limit <= 0) return false;
  auto now = std::chrono::steady_clock::now();
  while (!recent.empty() && now - recent.front() >= std::chrono::seconds(1)) recent.pop_front();
  if (static_cast<long>(recent.size()) >= limit) return true;
  recent.push_back(now);
  return false;
}

void configure(const httplib::Request& req, httplib::Response& res, Behaviour& b) {
  static const std::vector<std::pair<std::string, Fault>> faults{
      {"none", Fault::None},       {"slow", Fault::Slow},           {"cut", Fault::Cut},
      {"http500", Fault::Http500}, {"garbage", Fault::Garbage},     {"ratelimit", Fault::RateLimit},
      {"layout", Fault::Layout},   {"repeat", Fault::Repeat},       {"mixed", Fault::Mixed}};
  b.latencyMs = paramLong(req, "latency", b.latencyMs);
  b.rate = paramLong(req, "rate", b.rate);
  b.slowMs = paramLong(req, "slowMs", b.slowMs);
  if (req.has_param("quota")) {
    b.quota = paramLong(req, "quota", b.quota);
    b.spent = 0;
    b.quotaSince = nowMs();
  }
  if (req.has_param("quotaReset")) {
    auto at = timeOfDay(param(req, "quotaReset"));
    if (!at) {
      res.status = 400;
      res.set_content("quotaReset is HH:MM or HH:MM:SS", "text/plain");
      return;
    }
    g_resetMs = *at;
  }
  if (req.has_param("fault")) {
    const std::string name = param(req, "fault");
    auto it = std::find_if(faults.begin(), faults.end(), [&](const auto& f) { return f.first == name; });
    if (it == faults.end()) {
      res.status = 400;
      res.set_content("unknown fault", "text/plain");
      return;
    }
    b.fault = it->second;
    b.skip = paramLong(req, "skip", 0);
    b.count = paramLong(req, "count", -1);
    b.chance = paramLong(req, "chance", 100);
    b.page = paramLong(req, "page", 0);
  }
  res.set_content("ok", "text/plain");
}

void answerLog(const Behaviour& b, httplib::Response& res) {
  std::string out;
  for (const auto& line : b.log) out += line + "\n";
  res.set_content(out, "text/plain");
}

bool beginReply(Decision& d, httplib::Response& res, const std::string& type) {
  if (d.latencyMs > 0) sleepMs(d.latencyMs);
  switch (d.fault) {
    case Fault::Slow:
      sleepMs(d.slowMs);
      return false;
    case Fault::Http500:
      res.status = 500;
      res.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html");
      return true;
    case Fault::Garbage:
      res.set_content("<html><body>\x01\x02 maintenance \xff\xfe {[( </body></html>", type);
      return true;
    case Fault::RateLimit:
      d.limited = true;
      return false;
    default:
      return false;
  }
}

void sendReply(const Decision& d, httplib::Response& res, std::string body, const std::string& type) {
  if (d.fault != Fault::Cut) {
    res.set_content(body, type);
    return;
  }
  auto shared = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(shared->size(), type, [shared](std::size_t offset, std::size_t, httplib::DataSink& sink) {
    if (offset == 0) sink.write(shared->data(), shared->size() / 2);
    return false;
  });
}

}  // namespace mapsim
