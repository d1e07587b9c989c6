#pragma once
// The place services' shared book of behaviours: per tag (a keyword, a Baidu lookup's city,
// "district"), per key, per keyless service and per account (a group of Amap keys sharing one
// daily quota). Every place request is admitted here: logged, delayed, faulted, limited and
// counted against its quotas.

#include <string>

#include "Behaviour.h"

namespace mapsim {

struct Caller {
  std::string tag;
  std::string key;           // the request's key; "" for a service without keys
  std::string service;       // a service without keys: "baidumap", "baidu", "amap"
  // The service without keys whose per-second limit the request counts against, where it is
  // another's (Baidu counts its map site's city lookups with its searches); "": its own.
  std::string countedWith;
  double defaultRate = 0;    // the key's requests a second unless a test sets one; 0: no limit
  bool metered = true;       // counted against the key's rate and quotas (lookups of districts are not)
  bool needsBounds = false;  // asks a rectangle of Baidu, which needs a permission
  long page = 0;             // the page asked for, for faults bound to one page
};

Decision admit(const httplib::Request& req, const Caller& caller);

// Whether a key is one the services do not know: empty or beginning with "bad".
bool unknownKey(const std::string& key);

}  // namespace mapsim
