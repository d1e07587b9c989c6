#pragma once
// What tests set for one key, tag or account of a simulated service: added latency, a
// per-second limit, a daily quota and a fault for some of its requests; and the request log they
// read back. Every service endpoint also counts what it served, for the benchmarks.
//
// Daily quotas renew once a day at the same moment for every key, 00:00 China time (UTC+8)
// unless a test moves it (quotaReset=HH:MM[:SS] on any config endpoint), as the services renew
// theirs at midnight.

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "Sim.h"

namespace mapsim {

// Repeat: every page is page 1, full (place searches). Layout: the same data laid out
// differently (coordinate services). Shape: the list of places is JSON of the wrong kind (a
// text or an object). BadPoint: the first place's position cannot be read. Mixed: HTTP 500, cut
// or garbage, at random.
enum class Fault { None, Slow, Cut, Http500, Garbage, RateLimit, Layout, Repeat, Shape, BadPoint, Mixed };

struct Behaviour {
  long latencyMs = 0;
  // Requests a second (fractions allowed: 0.5 is one request in any two seconds); -1: the
  // endpoint's default, 0: no limit.
  double rate = -1;
  Fault fault = Fault::None;
  long skip = 0;    // requests passed before the fault starts
  long count = -1;  // requests the fault affects; -1: all
  long page = 0;    // place searches: only requests for this page get the fault; 0: any
  long slowMs = 5000;
  long chance = 100;  // percent of the requests in reach of the fault that get it
  long quota = -1;    // requests answered a day; -1: no quota
  long spent = 0;            // requests of the quota answered since quotaSince
  long long quotaSince = 0;  // milliseconds since the epoch
  // Keyed place services: the account whose daily quota the key shares (Amap), whether the key
  // may search rectangles (Baidu) and the status a rectangle is refused with where it may not,
  // and a status every request of the key is refused with.
  std::string account;
  bool boundsAllowed = false;
  long boundsRefusal = 9;
  long refusal = 0;
  std::deque<std::chrono::steady_clock::time_point> recent;
  std::vector<std::string> log;

  // The fault this request (for `requestPage` of a place search) gets, counting skip and
  // count down.
  Fault takeFault(long requestPage = 0);
  // Whether today's quota is used up; a request within it is counted.
  bool quotaUsedUp();
  // The same in two steps, for a request that counts against more than one quota.
  bool quotaSpent();
  void spendQuota();
  // Whether this request is over `limit` a second; a request let through is counted. The
  // service counts in a sliding window: at most ceil(limit) requests in any ceil(limit)/limit
  // seconds (a whole limit: in any second).
  bool overLimit(double limit);
  double rateOr(double fallback) const { return rate >= 0 ? rate : fallback; }
};

// How one request is to be answered.
struct Decision {
  Fault fault = Fault::None;
  bool limited = false;
  bool quotaUsedUp = false;         // the key's day is over
  bool accountQuotaUsedUp = false;  // the day of the key's account is over
  long noPermission = 0;            // the key may not ask this (Baidu's rectangles): the status
  long refusal = 0;                 // the key's status for every request, 0: none
  long latencyMs = 0;
  long slowMs = 0;
};

// GET .../config: latency, rate, slowMs, quota, fault=none|slow|cut|http500|garbage|ratelimit|
// layout|repeat|shape|badpoint|mixed (with skip, count, chance and page), quotaReset. Setting
// quota=N gives N requests from now, then N a day. Answers "ok", or 400 for an unknown fault or
// reset time.
void configure(const httplib::Request& req, httplib::Response& res, Behaviour& behaviour);
// GET .../log: the logged lines, one a line.
void answerLog(const Behaviour& behaviour, httplib::Response& res);

// Waits the latency, then applies the faults that act before the body: slow waits, HTTP 500
// and garbage answer at once (true: the reply is complete), a rate-limit fault marks the
// request limited.
bool beginReply(Decision& d, httplib::Response& res, const std::string& type);
// Sends the body; under the cut fault the whole length is announced and half is sent.
void sendReply(const Decision& d, httplib::Response& res, std::string body, const std::string& type);

// Counts a request that reached a service endpoint, and whether it was answered "over the
// limit", for all requests and for `who` (the key, or the service without keys). GET
// /mapsim/arrivals gives "requests limited firstMs lastMs" (arrival times on a steady clock) of
// all requests, or with who=K of those of K; with reset=1 it starts counting those afresh.
void noteArrival(bool limited, const std::string& who);
void answerArrivals(const httplib::Request& req, httplib::Response& res);

// The reply `body` (JSON, or JSON inside a script callback) with its list of places spoiled as
// `fault` says: under Shape the member at `list` (a path of member names) replaced by
// `wrongKind`; under BadPoint the first place's position by `badPoint` (members of the place
// replaced). Other faults leave the body as it is. `indent`: the layout of the JSON written back
// (-1 compact).
std::string spoiled(const std::string& body, Fault fault, const std::vector<std::string>& list,
                    const std::string& wrongKind, const std::string& badPoint, int indent);

}  // namespace mapsim
