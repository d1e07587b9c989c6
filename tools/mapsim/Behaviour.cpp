#include "Behaviour.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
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
struct Arrivals {
  long requests = 0, limited = 0;
  std::chrono::steady_clock::time_point first{}, last{};
  void note(bool wasLimited, std::chrono::steady_clock::time_point now) {
    if (requests == 0) first = now;
    last = now;
    ++requests;
    limited += wasLimited;
  }
};
Arrivals g_all;
std::map<std::string, Arrivals> g_byWho;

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

void noteArrival(bool limited, const std::string& who) {
  std::lock_guard lock(g_arrivalMutex);
  auto now = std::chrono::steady_clock::now();
  g_all.note(limited, now);
  g_byWho[who].note(limited, now);
}

void answerArrivals(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(g_arrivalMutex);
  auto ms = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  };
  Arrivals& a = req.has_param("who") ? g_byWho[param(req, "who")] : g_all;
  res.set_content(std::to_string(a.requests) + " " + std::to_string(a.limited) + " " + std::to_string(ms(a.first)) +
                      " " + std::to_string(ms(a.last)),
                  "text/plain");
  if (param(req, "reset") == "1") a = Arrivals{};
}

bool Behaviour::overLimit(double limit) {
  if (limit <= 0) return false;
  const double allowed = std::ceil(limit);
  const auto window = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(allowed / limit));
  auto now = std::chrono::steady_clock::now();
  while (!recent.empty() && now - recent.front() >= window) recent.pop_front();
  if (static_cast<double>(recent.size()) >= allowed) return true;
  recent.push_back(now);
  return false;
}

std::string spoiled(const std::string& body, Fault fault, const std::vector<std::string>& list,
                    const std::string& wrongKind, const std::string& badPoint, int indent) {
  if (fault != Fault::Shape && fault != Fault::BadPoint) return body;
  const std::size_t open = body.find('{'), close = body.rfind('}');
  if (open == std::string::npos || close == std::string::npos) return body;
  nlohmann::ordered_json reply = nlohmann::ordered_json::parse(body.substr(open, close - open + 1), nullptr, false);
  if (reply.is_discarded()) return body;
  nlohmann::ordered_json* at = &reply;
  for (const std::string& name : list) {
    if (!at->is_object() || !at->contains(name)) return body;
    at = &(*at)[name];
  }
  if (fault == Fault::Shape) {
    *at = nlohmann::ordered_json::parse(wrongKind);
  } else if (at->is_array() && !at->empty() && (*at)[0].is_object()) {
    const nlohmann::ordered_json replaced = nlohmann::ordered_json::parse(badPoint);
    for (auto it = replaced.begin(); it != replaced.end(); ++it) (*at)[0][it.key()] = *it;
  }
  return body.substr(0, open) + reply.dump(indent) + body.substr(close + 1);
}

void configure(const httplib::Request& req, httplib::Response& res, Behaviour& b) {
  static const std::vector<std::pair<std::string, Fault>> faults{
      {"none", Fault::None},       {"slow", Fault::Slow},           {"cut", Fault::Cut},
      {"http500", Fault::Http500}, {"garbage", Fault::Garbage},     {"ratelimit", Fault::RateLimit},
      {"layout", Fault::Layout},   {"repeat", Fault::Repeat},       {"shape", Fault::Shape},
      {"badpoint", Fault::BadPoint}, {"mixed", Fault::Mixed}};
  b.latencyMs = paramLong(req, "latency", b.latencyMs);
  if (req.has_param("rate")) b.rate = std::atof(param(req, "rate").c_str());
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
