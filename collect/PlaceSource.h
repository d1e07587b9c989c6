#pragma once
// What the program knows of each place source, in one record a source: its names and label, where
// its key is kept, its searches (the keyless web search and the keyed API) with their page size,
// cap, pace, daily quota, reply sorting, cell coordinates and area searches, its district search
// for a city's outline, its place in a merge and its colour on the map. Every other part (the
// run, the window, the command line, the map, the merge) reads these records; a source's requests
// and readers are its own file (collect/<Name>PlaceSearch.cpp), which also holds its record.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/CoverageArea.h"
#include "geo/Transform.h"
#include "net/Exchange.h"

namespace tessary {

enum class MapSource { Baidu, Amap, Tencent, Tianditu };

class PlaceSearch;

// How a search looks inside an area of the user's choosing, beside its region search of a city.
enum class AreaSearch {
  None,
  Rectangle,  // two opposite corners
  Circle,     // a centre and a radius in metres
  // Circles for every key, rectangles where the key has the permission (a rectangle refused
  // is asked again as the circle around it, and the circles stand in from then on).
  CircleOrPermittedRectangle,
};

// One search of a source.
struct SearchFacts {
  MapSource source;
  bool keyed;               // signed with the user's key (several keys make a pool)
  std::size_t pageSize;     // places a full page holds
  long resultCap;           // the most places one query pages out, however many it counts; 0: none
  long countCeiling;        // where the count a reply tells stops (0: it tells them all)
  const Endpoint& pages;    // the host, the requests a second one key (or client) is allowed, the sorting
  CoordSystem cells;        // the system of the "地图坐标" cells it gives
  AreaSearch area;
  std::unique_ptr<PlaceSearch> (*make)();
  // The daily quota its keys' requests count against ("tencent-place", as the store's ledger
  // names it) and the service's published allowance of a personal key a day (0: none
  // published); nullptr for a keyless search.
  const char* quota = nullptr;
  long perDay = 0;
};

// What a district search says of a city.
struct DistrictReply {
  std::string refusal;  // the service's reason when it refused the request
  // The first district listed (the best match of a search).
  std::string id;
  std::string fullname;
  // The outline's rings (islands and holes alike), in the source's own system.
  std::vector<OutlineRing> outline;
};

// How a source finds a city's outline for a complete collection: one request by the city line
// that gives the outline, or (where `outlineRequest` is set) one that gives the city's id and a
// second that gives the outline by the id.
struct DistrictSearch {
  WebRequest (*cityRequest)(std::string_view cityLine, std::string_view key);
  WebRequest (*outlineRequest)(std::string_view id, std::string_view key);
  DistrictReply (*read)(std::string_view body);
};

enum class CityCodes {
  Unused,
  Used,    // a line without one is searched by its name
  Needed,  // a line without one is skipped
};

struct PlaceSource {
  MapSource id;
  const char* name;         // the command line's and the store's: "baidu"
  const char* caption;      // the window's: "百度地图"
  const char* label;        // the lists' and the merge's: "百度"
  const char* keySection;   // keys.ini's section of its keys
  const char* keyVariable;  // the environment variable that gives the command line its key
  const char* keyBox;       // the window's key box
  // The "提示" text when the city or keyword box is empty.
  const char* missingInput;
  // The log's text for a city line the source cannot search.
  const char* citySkipped;
  const SearchFacts* web;   // the keyless web search; nullptr: none
  const SearchFacts* api;   // the keyed API; nullptr: none
  const DistrictSearch* districts;  // the city outlines of a complete collection; nullptr: none
  // Its outlines are lent to the other sources' complete collections where its key is at hand.
  bool lendsOutlines;
  // Whether its city lines name the city by an administrative code after "|" ("合肥|340100"),
  // which the window's Amap city picker writes.
  CityCodes cityCodes;
  int mergeRank;            // a merged place takes its fields from the lowest rank first
  std::uint32_t mapColour;  // 0xRRGGBB of its places on the map

  // The API where asked for and there is one, else the web search, else the API.
  const SearchFacts& search(bool api) const;
};

// Every source, in the order the window and the command line list them.
const std::vector<const PlaceSource*>& placeSources();
const PlaceSource& placeSource(MapSource source);
// By the command line's name: "baidu", "amap", "tencent", "tianditu".
const PlaceSource* placeSourceNamed(std::string_view name);
// The source whose outlines the others borrow; nullptr where none lends them.
const PlaceSource* outlineLender();
// The sources in their merge order.
std::vector<const PlaceSource*> mergeOrder();
// "amap|baidu|tencent|tianditu": every name in the merge order, for help and error texts.
std::string sourceNames(std::string_view separator);

std::string_view sourceName(MapSource source);
std::optional<MapSource> sourceFromName(std::string_view name);

// Each source's record, kept in its own file.
namespace collect_detail {
const PlaceSource& baiduSource();
const PlaceSource& amapSource();
const PlaceSource& tencentSource();
const PlaceSource& tiandituSource();
}  // namespace collect_detail

}  // namespace tessary
