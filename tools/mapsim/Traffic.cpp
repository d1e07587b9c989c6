// GET /mapsim/places/config?tag=T | key=K | service=S | account=A with the knobs of
// Behaviour.h, and for keys: account=A (the key shares A's daily quota), bounds=1|0 (Baidu's
// rectangle permission) and boundsRefusal=CODE (the status a rectangle is refused with without
// it; 9 unless set), refuse=CODE (every request of the key is answered with this status: an
// Amap infocode or a Baidu status; 0 none). The services without keys are baidumap (Baidu's
// city lookup, whose requests count against baidu's per-second limit), baidu and amap.
// GET /mapsim/places/log?tag=T | key=K | service=S | account=A: the requests seen, one a line:
//   target TAB Host TAB User-Agent TAB Referer

#include "Traffic.h"

#include <map>
#include <mutex>
#include <vector>

namespace mapsim {
namespace {

std::mutex g_mutex;
std::map<std::string, Behaviour> g_states;

Behaviour& keyState(const std::string& key) {
  return g_states["key\x1f" + key];
}
Behaviour& serviceState(const std::string& service) {
  return g_states["service\x1f" + service];
}
Behaviour& accountState(const std::string& account) {
  return g_states["account\x1f" + account];
}

Behaviour& stateFor(const httplib::Request& req) {
  if (req.has_param("key")) return keyState(param(req, "key"));
  if (req.has_param("service")) return serviceState(param(req, "service"));
  if (req.has_param("account")) return accountState(param(req, "account"));
  return g_states[param(req, "tag")];
}

void configurePlaces(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(g_mutex);
  Behaviour& state = stateFor(req);
  configure(req, res, state);
  if (res.status >= 400 || !req.has_param("key")) return;
  if (req.has_param("account")) state.account = param(req, "account");
  if (req.has_param("bounds")) state.boundsAllowed = param(req, "bounds") == "1";
  state.boundsRefusal = paramLong(req, "boundsRefusal", state.boundsRefusal);
  state.refusal = paramLong(req, "refuse", state.refusal);
}

void showLog(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(g_mutex);
  answerLog(stateFor(req), res);
}

Registration routes([] {
  addRoute("", "/mapsim/places/config", configurePlaces);
  addRoute("", "/mapsim/places/log", showLog);
});

}  // namespace

bool unknownKey(const std::string& key) {
  return key.empty() || key.rfind("bad", 0) == 0;
}

Decision admit(const httplib::Request& req, const Caller& caller) {
  std::lock_guard lock(g_mutex);
  const std::string line = req.target + "\t" + req.get_header_value("Host") + "\t" +
                           req.get_header_value("User-Agent") + "\t" + req.get_header_value("Referer");
  Behaviour& tag = g_states[caller.tag];
  Behaviour& key = caller.service.empty() ? keyState(caller.key) : serviceState(caller.service);
  Behaviour* account = key.account.empty() ? nullptr : &accountState(key.account);
  Decision d;
  for (Behaviour* state : {&tag, &key, account}) {
    if (!state) continue;
    state->log.push_back(line);
    d.latencyMs = std::max(d.latencyMs, state->latencyMs);
    if (d.fault == Fault::None) {
      d.fault = state->takeFault(caller.page);
      d.slowMs = state->slowMs;
    }
  }
  d.refusal = key.refusal;
  if (!d.refusal) {
    Behaviour& counted = caller.countedWith.empty() ? key : serviceState(caller.countedWith);
    d.limited =
        tag.overLimit(tag.rateOr(0)) || (caller.metered && counted.overLimit(counted.rateOr(caller.defaultRate)));
    // Only a request that will be answered counts against the quotas.
    if (!d.limited && caller.metered && caller.service.empty()) {
      d.quotaUsedUp = key.quotaSpent();
      d.accountQuotaUsedUp = !d.quotaUsedUp && account && account->quotaSpent();
      if (caller.needsBounds && !key.boundsAllowed) d.noPermission = key.boundsRefusal;
      if (!d.quotaUsedUp && !d.accountQuotaUsedUp && !d.noPermission) {
        key.spendQuota();
        if (account) account->spendQuota();
      }
    }
  }
  noteArrival(d.limited, caller.service.empty() ? caller.key : caller.countedWith.empty() ? caller.service
                                                                                          : caller.countedWith);
  return d;
}

}  // namespace mapsim
