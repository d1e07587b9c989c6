#pragma once
// The per-source page searches of a collection run, one file per source (with its record,
// collect/PlaceSource.h): their requests, reply classifiers and readers, and end-of-paging
// signals. Nothing here talks to the network; the collection run sends the requests through the
// run engine (net/Exchange).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/CoverageArea.h"
#include "collect/PlaceRecord.h"
#include "collect/PlaceSource.h"
#include "net/Exchange.h"
#include "net/MapServiceClient.h"

namespace tessary {

// What one page's reply holds.
struct SearchResult {
  // Empty when the reply holds the page; else the service's reason for refusing the request.
  std::string refusal;
  std::vector<PlaceRecord> places;  // in reply order, without serial numbers
  // How many entries the reply listed, read or not: a page whose entries a pattern skips is
  // still a full page.
  std::size_t entries = 0;
  bool noResults = false;          // Amap's no-result marker
  std::optional<long> totalCount;  // the reply's count of matches (Tencent, the APIs)
  // What kept places of an answered reply from being read: its list missing or of the wrong
  // kind (then `entries` is 0), or entries whose position is no readable point ("第3个地点“甲”的
  // 坐标超出范围（999,39.9）"), the first of `unreadablePlaces`. Empty when every place was read.
  // The page then fails (a continued run asks it again); the places read are kept.
  std::string malformed;
  std::size_t unreadablePlaces = 0;

  bool ok() const { return refusal.empty(); }
  // The run log's words for a malformed reply: "回复格式异常：…".
  std::string malformedText() const;
};

// What a city lookup's reply says: the city's code, none (the service knows no such city), or
// why the service refused the lookup.
struct CityLookup {
  std::optional<std::string> code;
  std::string refusal;
};

class PlaceSearch {
 public:
  virtual ~PlaceSearch() = default;
  // The search's record.
  virtual const SearchFacts& facts() const = 0;
  MapSource source() const { return facts().source; }
  std::size_t pageSize() const { return facts().pageSize; }
  long resultCap() const { return facts().resultCap; }
  const Endpoint& pageEndpoint() const { return facts().pages; }

  // How the page requests name the city of a line (Amap's code after "|", else the name);
  // nothing when the line names no city the service can search. Where the service first looks
  // the city up (Baidu), this is the name the lookup asks for.
  virtual std::optional<std::string> city(std::string_view cityLine) const;
  // The run's note, said once, when a city line is searched by its name where the search would
  // rather have a code (Amap's API); nothing otherwise.
  virtual const char* cityByNameNote(std::string_view /*cityLine*/) const { return nullptr; }
  // Baidu's city lookup: its endpoint (nullptr: the service has none), request and reader.
  virtual const Endpoint* lookupEndpoint() const { return nullptr; }
  virtual WebRequest lookupRequest(const std::string&) const { return {}; }
  virtual CityLookup readLookup(std::string_view) const { return {}; }

  // One page, counted from 1, of keyword in the city (as city() or the lookup names it).
  virtual WebRequest pageRequest(const std::string& city, const std::string& keyword, int page,
                                 const std::string& key) const = 0;
  // The same search inside an area, where facts().area offers it: a rectangle, or a circle of
  // radiusMetres around a centre (micro-degrees in the source's own system).
  virtual WebRequest rectangleRequest(const GeoRect&, const std::string& /*keyword*/, int /*page*/,
                                      const std::string& /*key*/) const {
    return {};
  }
  virtual WebRequest circleRequest(MicroDegrees /*lat*/, MicroDegrees /*lng*/, long /*radiusMetres*/,
                                   const std::string& /*keyword*/, int /*page*/, const std::string& /*key*/) const {
    return {};
  }
  // How a reply to a rectangle is sorted: as the page replies are, unless the source's
  // rectangles need a permission some keys lack (Baidu's API), which the run checks by circle.
  virtual ReplyVerdict classifyRectangleReply(const std::string& body) const { return pageEndpoint().classify(body); }
  // cityName is the name part of the city line; keyword the one searched.
  virtual SearchResult readPage(std::string_view body, const std::string& cityName,
                                const std::string& keyword) const = 0;

  // True when nothing follows this page.
  bool lastPage(const SearchResult& result, int page) const;
};

// The source's API where `api` asks for it and it has one, else its web search.
std::unique_ptr<PlaceSearch> makePlaceSearch(MapSource source, bool api = false);

// Pages that `count` places fill at `pageSize` a page, for any count the reply may give.
long pagesFor(long count, std::size_t pageSize);

// The name part of a city line: "合肥|340100" gives "合肥", "上海" gives "上海".
std::string cityName(std::string_view cityLine);
// The administrative code after "|" ("340100"), or nothing when the line has none.
std::optional<std::string> cityCode(std::string_view cityLine);

// The requests each search sends. Texts are UTF-8.
WebRequest baiduCityLookupRequest(std::string_view cityName, std::string_view time);
WebRequest baiduPlaceRequest(std::string_view cityCode, std::string_view keyword, int page);
WebRequest amapPlaceRequest(std::string_view adminCode, std::string_view keyword, int page);
// The keyed APIs: Amap's region search of a city (its code, or its name) and rectangle search;
// Baidu's region search of a city by name, circle and rectangle ("bounds") searches.
WebRequest amapApiRegionRequest(std::string_view city, std::string_view keyword, int page, std::string_view key);
WebRequest amapApiRectangleRequest(const GeoRect& rect, std::string_view keyword, int page, std::string_view key);
WebRequest baiduApiRegionRequest(std::string_view cityName, std::string_view keyword, int page, std::string_view key);
WebRequest baiduApiCircleRequest(MicroDegrees lat, MicroDegrees lng, long radiusMetres, std::string_view keyword,
                                 int page, std::string_view key);
WebRequest baiduApiRectangleRequest(const GeoRect& rect, std::string_view keyword, int page, std::string_view key);
WebRequest tencentPlaceRequest(std::string_view cityName, std::string_view keyword, int page,
                               std::string_view key);
// The same search inside a rectangle: "boundary=rectangle(SW_LAT,SW_LNG,NE_LAT,NE_LNG)".
WebRequest tencentRectangleRequest(const GeoRect& rect, std::string_view keyword, int page, std::string_view key);

// Reading the replies, by their JSON structure (compact or indented, keys in any order).
// Readers fill places, entries, noResults, totalCount and malformed.
CityLookup readBaiduCityLookup(std::string_view body);
SearchResult readBaiduPlaces(std::string_view body, const std::string& cityName);
SearchResult readAmapPlaces(std::string_view body, const std::string& keyword);
SearchResult readTencentPlaces(std::string_view body);
// The APIs' JSON replies. Amap's trade is the place's type, else the keyword searched.
SearchResult readAmapApiPlaces(std::string_view body, const std::string& keyword);
SearchResult readBaiduApiPlaces(std::string_view body);
// Sorting the replies for the run engine.
ReplyVerdict classifyBaiduLookupReply(const std::string& body);
ReplyVerdict classifyBaiduPlaceReply(const std::string& body);
ReplyVerdict classifyAmapPlaceReply(const std::string& body);
ReplyVerdict classifyAmapApiReply(const std::string& body);
ReplyVerdict classifyBaiduApiReply(const std::string& body);
// A rectangle ("bounds=") of Baidu's API: a refusal that is neither the key's day nor its pace
// may only mean the key lacks the rectangle permission, so it reaches the reader (and the run
// asks the circle around the rectangle) instead of refusing the key.
ReplyVerdict classifyBaiduRectangleReply(const std::string& body);

namespace collect_detail {
// A GET of the Tencent WebService API: pathAndQuery, "&key=" and the key, with the header lines.
WebRequest tencentServiceRequest(const std::string& pathAndQuery, std::string_view key);
// The reply's list of places is missing or not a list: the page's places cannot be read.
void listUnreadable(SearchResult& result, const char* list);
// Whether entry `index` (from 1) has a point (x = longitude, y = latitude, or Baidu's map x,y)
// that is a position in `system`; when not, the entry is noted in result.malformed. `shown` is
// what the reply gave for the point, for the log.
bool readablePosition(SearchResult& result, std::size_t index, const std::string& title, std::optional<double> x,
                      std::optional<double> y, CoordSystem system, const std::string& shown);
}  // namespace collect_detail

}  // namespace tessary
