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
  // A rectangle the key has no permission to ask (Baidu's API): the area's circles stand in.
  bool rectangleRefused = false;

  bool ok() const { return refusal.empty(); }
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
  virtual std::optional<std::string> readLookup(std::string_view) const { return std::nullopt; }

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

// Reading the replies. Readers fill places, entries, noResults and totalCount.
std::optional<std::string> readBaiduCityCode(std::string_view body);
SearchResult readBaiduPlaces(std::string_view body, const std::string& cityName);
SearchResult readAmapPlaces(std::string_view body, const std::string& keyword);
SearchResult readTencentPlaces(std::string_view body);
// The APIs' JSON replies. Amap's trade is the place's type, else the keyword searched.
SearchResult readAmapApiPlaces(std::string_view body, const std::string& keyword);
SearchResult readBaiduApiPlaces(std::string_view body);
// The two Tencent entry patterns (with and without a "pano" object), as their layout is.
const std::string& tencentPatternA();
const std::string& tencentPatternB();

// Sorting the replies for the run engine.
ReplyVerdict classifyBaiduLookupReply(const std::string& body);
ReplyVerdict classifyBaiduPlaceReply(const std::string& body);
ReplyVerdict classifyAmapPlaceReply(const std::string& body);
ReplyVerdict classifyAmapApiReply(const std::string& body);
ReplyVerdict classifyBaiduApiReply(const std::string& body);

namespace collect_detail {
// A GET of the Tencent WebService API: pathAndQuery, "&key=" and the key, with the header lines.
WebRequest tencentServiceRequest(const std::string& pathAndQuery, std::string_view key);
// How often needle occurs in text, without overlaps.
std::size_t occurrences(std::string_view text, std::string_view needle);
}  // namespace collect_detail

}  // namespace tessary
