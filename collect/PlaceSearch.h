#pragma once
// The per-service page search of a collection run, one file per service: its requests, its
// reply classifiers and readers, and its end-of-paging signals. Nothing here talks to the
// network; the collection run sends the requests through the run engine (net/Exchange).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/CoverageArea.h"
#include "collect/PlaceRecord.h"
#include "net/Exchange.h"
#include "net/MapServiceClient.h"

namespace tessary {

enum class MapSource { Baidu, Amap, Tencent };

// The command line's names: "baidu", "amap", "tencent".
std::string_view sourceName(MapSource source);
std::optional<MapSource> sourceFromName(std::string_view name);

// What one page's reply holds.
struct SearchResult {
  // Empty when the reply holds the page; else the service's reason for refusing the request.
  std::string refusal;
  std::vector<PlaceRecord> places;  // in reply order, without serial numbers
  // How many entries the reply listed, read or not: a page whose entries a pattern skips is
  // still a full page.
  std::size_t entries = 0;
  bool noResults = false;          // Amap's no-result marker
  std::optional<long> totalCount;  // Tencent's "count"

  bool ok() const { return refusal.empty(); }
};

class PlaceSearch {
 public:
  virtual ~PlaceSearch() = default;
  virtual MapSource source() const = 0;
  // Places a full page holds: Baidu 10, Amap and Tencent 20.
  virtual std::size_t pageSize() const = 0;
  // The most places the service hands out for one query, however many it counts; 0: no cap.
  virtual long resultCap() const { return 0; }

  // How the page requests name the city of a line (Amap's code after "|", Tencent's name);
  // nothing when the line names no city the service can search. Where the service first looks
  // the city up (Baidu), this is the name the lookup asks for.
  virtual std::optional<std::string> city(std::string_view cityLine) const = 0;
  // Baidu's city lookup: its endpoint (nullptr: the service has none), request and reader.
  virtual const Endpoint* lookupEndpoint() const { return nullptr; }
  virtual WebRequest lookupRequest(const std::string&) const { return {}; }
  virtual std::optional<std::string> readLookup(std::string_view) const { return std::nullopt; }

  virtual const Endpoint& pageEndpoint() const = 0;
  // One page, counted from 1, of keyword in the city (as city() or the lookup names it).
  virtual WebRequest pageRequest(const std::string& city, const std::string& keyword, int page,
                                 const std::string& key) const = 0;
  // cityName is the name part of the city line; keyword the one searched.
  virtual SearchResult readPage(std::string_view body, const std::string& cityName,
                                const std::string& keyword) const = 0;

  // True when nothing follows this page.
  bool lastPage(const SearchResult& result, int page) const;
};

std::unique_ptr<PlaceSearch> makePlaceSearch(MapSource source);

// Pages that `count` places fill at `pageSize` a page, for any count the reply may give.
long pagesFor(long count, std::size_t pageSize);

// The name part of a city line: "合肥|340100" gives "合肥", "上海" gives "上海".
std::string cityName(std::string_view cityLine);

// The requests each search sends. Texts are UTF-8.
WebRequest baiduCityLookupRequest(std::string_view cityName, std::string_view time);
WebRequest baiduPlaceRequest(std::string_view cityCode, std::string_view keyword, int page);
WebRequest amapPlaceRequest(std::string_view adminCode, std::string_view keyword, int page);
WebRequest tencentPlaceRequest(std::string_view cityName, std::string_view keyword, int page,
                               std::string_view key);
// The same search inside a rectangle: "boundary=rectangle(SW_LAT,SW_LNG,NE_LAT,NE_LNG)".
WebRequest tencentRectangleRequest(const GeoRect& rect, std::string_view keyword, int page, std::string_view key);

// Reading the replies. Readers fill places, entries, noResults and totalCount.
std::optional<std::string> readBaiduCityCode(std::string_view body);
SearchResult readBaiduPlaces(std::string_view body, const std::string& cityName);
SearchResult readAmapPlaces(std::string_view body, const std::string& keyword);
SearchResult readTencentPlaces(std::string_view body);
// The two Tencent entry patterns (with and without a "pano" object), as their layout is.
const std::string& tencentPatternA();
const std::string& tencentPatternB();

// Sorting the replies for the run engine.
ReplyVerdict classifyBaiduLookupReply(const std::string& body);
ReplyVerdict classifyBaiduPlaceReply(const std::string& body);
ReplyVerdict classifyAmapPlaceReply(const std::string& body);

namespace collect_detail {
std::unique_ptr<PlaceSearch> makeBaiduSearch();
std::unique_ptr<PlaceSearch> makeAmapSearch();
std::unique_ptr<PlaceSearch> makeTencentSearch();
// A GET of the Tencent WebService API: pathAndQuery, "&key=" and the key, with the header lines.
WebRequest tencentServiceRequest(const std::string& pathAndQuery, std::string_view key);
// Blanks (spaces, tabs, the ideographic space) trimmed from both ends.
std::string trimmed(std::string_view text);
// How often needle occurs in text, without overlaps.
std::size_t occurrences(std::string_view text, std::string_view needle);
}  // namespace collect_detail

}  // namespace tessary
