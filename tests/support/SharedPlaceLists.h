#pragma once
// The simulator's shared places (a "共有" keyword): each service's listings of a city, fetched
// from its place API as a collection would, and the truth they were drawn from; and a merge of
// them scored against that truth.

#include <map>
#include <string>
#include <vector>

#include "collect/PlaceMerge.h"
#include "collect/PlaceRecord.h"
#include "support/MapSim.h"

namespace tessary::testing {

struct SharedTruth {
  std::string name, trap;  // trap: "", "same-name:N" or "same-building:N", N an index from 1
  // Amap's, Baidu's, Tencent's, Tianditu's; empty where it does not list the place (or its list
  // was not fetched).
  std::string ids[4];
};

struct SharedPlaceLists {
  // Amap's listings, then Baidu's, then Tencent's (and Tianditu's where asked for), as their
  // replies give them: GCJ-02, BD-09 degrees, GCJ-02, WGS-84.
  std::vector<PlaceRecord> rows;
  std::vector<SharedTruth> truth;  // place i has index i + 1
};

// The places of keyword (beginning with "共有") in city from the three services (four with
// `tianditu`), through a key of its own without limits.
SharedPlaceLists fetchSharedPlaces(const MapSim& sim, const std::string& city, const std::string& keyword,
                                   bool tianditu = false);

struct MergeScore {
  std::size_t truePairs = 0;   // two listings of one true place
  std::size_t foundPairs = 0;  // two rows one merged place joins
  std::size_t rightPairs = 0;  // found pairs that are true
  std::size_t traps = 0;       // trap pairs: one name far apart, or two names in one building
  std::size_t trapsJoined = 0;
  std::size_t places = 0;  // true places
  std::size_t whole = 0;   // true places whose listings make up one merged place, nothing else
  std::size_t unknownRows = 0;  // rows no true place has

  double precision() const { return foundPairs ? double(rightPairs) / foundPairs : 1; }
  double recall() const { return truePairs ? double(rightPairs) / truePairs : 1; }
  MergeScore& operator+=(const MergeScore& other);
};

MergeScore scoreMerge(const SharedPlaceLists& lists, const MergedPlaces& merged);

}  // namespace tessary::testing
