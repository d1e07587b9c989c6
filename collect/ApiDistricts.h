#pragma once
// The district searches of the Amap and Baidu keyed APIs, which give a complete collection on
// those services its city's outline in the service's own system (GCJ-02 at Amap, BD-09 at Baidu):
// Amap's "/v3/config/district" (by name or administrative code, the outline as "polyline",
// "LNG,LAT;LNG,LAT;..." with rings parted by "|"), and Baidu's "/api_region_search/v1/" (by name,
// the outline as "boundary", a list of such texts).

#include <string_view>

#include "collect/TencentDistrict.h"
#include "net/MapServiceClient.h"

namespace tessary {

// "/v3/config/district?keywords=NAME&subdistrict=0&extensions=all&key=KEY"
WebRequest amapDistrictRequest(std::string_view nameOrCode, std::string_view key);
// "/api_region_search/v1/?keyword=NAME&sub_admin=0&boundary=1&ak=KEY"
WebRequest baiduDistrictRequest(std::string_view name, std::string_view key);

// The first district listed, with its outline; `refusal` holds the service's words when it
// refused the request. A reply that lists no district gives an empty id.
DistrictReply readAmapDistricts(std::string_view body);
DistrictReply readBaiduDistricts(std::string_view body);

}  // namespace tessary
