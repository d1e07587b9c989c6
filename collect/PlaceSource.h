#pragma once
// What the program knows of each place source, in one record a source: its names, where its key
// is kept, and its searches (the keyless web search and the keyed API) with their page size, cap,
// pace, reply sorting, cell coordinates and area searches. Every other place (the run, the
// window, the command line, the map's coordinates) reads these records; a source's requests and
// readers are its own file (collect/<Name>PlaceSearch.cpp), which also holds its record.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "geo/Transform.h"
#include "net/Exchange.h"

namespace tessary {

enum class MapSource { Baidu, Amap, Tencent };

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
};

struct PlaceSource {
  MapSource id;
  const char* name;         // the command line's and the store's: "baidu"
  const char* caption;      // the window's: "百度地图"
  const char* keySection;   // keys.ini's section of its keys
  const char* keyVariable;  // the environment variable that gives the command line its key
  // The "提示" text when the city or keyword box is empty.
  const char* missingInput;
  // The log's text for a city line the source cannot search.
  const char* citySkipped;
  const SearchFacts* web;   // the keyless web search; nullptr: none
  const SearchFacts* api;   // the keyed API; nullptr: none

  // The API where asked for and there is one, else the web search, else the API.
  const SearchFacts& search(bool api) const;
};

// Every source, in the order the window and the command line list them.
const std::vector<const PlaceSource*>& placeSources();
const PlaceSource& placeSource(MapSource source);
// By the command line's name: "baidu", "amap", "tencent".
const PlaceSource* placeSourceNamed(std::string_view name);

std::string_view sourceName(MapSource source);
std::optional<MapSource> sourceFromName(std::string_view name);

// Each source's record, kept in its own file.
namespace collect_detail {
const PlaceSource& baiduSource();
const PlaceSource& amapSource();
const PlaceSource& tencentSource();
}  // namespace collect_detail

}  // namespace tessary
