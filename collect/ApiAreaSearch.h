#pragma once
// The area searches of the Amap and Baidu keyed place APIs that a complete collection asks its
// pieces with: Amap's "/v3/place/polygon" by two opposite corners, 25 places a page, and Baidu's
// "/place/v2/search" by a circle, 20 a page (its rectangle search needs a permission ordinary
// keys lack). Replies are JSON; empty Amap fields come as [] instead of text.

#include <string>
#include <string_view>

#include "collect/CoveragePlanner.h"
#include "collect/PlaceSearch.h"
#include "net/Exchange.h"

namespace tessary {

// Amap's and Baidu's keyed APIs: 3 requests a second for a personal key.
extern const Endpoint kAmapApiEndpoint;
extern const Endpoint kBaiduApiEndpoint;

inline constexpr std::size_t kAmapApiPageSize = 25;
inline constexpr long kAmapApiCap = 200;
inline constexpr long kAmapApiCountCeiling = 1000;  // its count stops there
inline constexpr std::size_t kBaiduApiPageSize = 20;
inline constexpr long kBaiduApiCap = 150;

// "/v3/place/polygon?polygon=W,S|E,N&keywords=K&offset=25&page=P&extensions=all&key=KEY"
WebRequest amapRectangleRequest(const GeoRect& rect, std::string_view keyword, int page, std::string_view key);
// "/place/v2/search?query=K&location=LAT,LNG&radius=M&radius_limit=true&output=json&scope=2&
//  page_size=20&page_num=P-1&ak=KEY"
WebRequest baiduCircleRequest(const CoverageCircle& circle, std::string_view keyword, int page, std::string_view key);

// Places, entries and the count ("count" at Amap, "total" at Baidu); `refusal` holds the
// service's words for a request it refused.
SearchResult readAmapApiPlaces(std::string_view body);
SearchResult readBaiduApiPlaces(std::string_view body);

// Amap: infocode 10004 over the allowance, 10001 key refused, 10003 and 10044 the day's quota.
ReplyVerdict classifyAmapApiReply(const std::string& body);
// Baidu: status 401 over the allowance, 5, 101 and 2xx key refused (or the service not enabled
// for it), 4 and 302 the day's quota.
ReplyVerdict classifyBaiduApiReply(const std::string& body);

}  // namespace tessary
