#pragma once
// The district service of the Tencent location service WebService API, which gives a complete
// collection its city's outline: "/ws/district/v1/search" finds the city's id by its name, and the
// same search by that id with the outline option gives the city's outline (the service draws
// outlines only for a search by id). Signed with the same key and header lines as the place search.
//
// The city's own outline, not its districts' ("getchildren" with the outline option): each
// district's outline is simplified on its own, so that neighbours' shared borders part and overlap
// by up to the simplification, and places along every inner border would fall out of the area.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/PlaceSource.h"
#include "net/MapServiceClient.h"

namespace tessary {

// "/ws/district/v1/search?keyword=NAME&key=KEY"
WebRequest tencentDistrictSearchRequest(std::string_view name, std::string_view key);
// "/ws/district/v1/search?keyword=ID&get_polygon=2&max_offset=100&key=KEY": the outline
// simplified to within 100 m.
WebRequest tencentDistrictOutlineRequest(std::string_view id, std::string_view key);

// Reads either reply. An outline is read as the service lays it out, a list of rings each of
// longitude, latitude pairs, written flat ([[lng,lat,lng,lat,...],...]) or as pairs.
DistrictReply readTencentDistricts(std::string_view body);

}  // namespace tessary
