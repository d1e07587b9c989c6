#pragma once
// The district service of the Tencent location service WebService API, which gives a complete
// collection its city's outline: "/ws/district/v1/search" finds the city's id by its name, and
// "/ws/district/v1/getchildren" with the outline option gives the outlines of its districts, which
// together make the city's. Signed with the same key and header lines as the place search.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/CoverageArea.h"
#include "net/MapServiceClient.h"

namespace tessary {

// "/ws/district/v1/search?keyword=NAME&key=KEY"
WebRequest tencentDistrictSearchRequest(std::string_view name, std::string_view key);
// "/ws/district/v1/getchildren?id=ID&get_polygon=2&max_offset=100&key=KEY": outlines simplified
// to within 100 m.
WebRequest tencentDistrictChildrenRequest(std::string_view id, std::string_view key);

struct DistrictReply {
  std::string refusal;  // the service's reason when it refused the request
  // The first district listed (the best match of a search).
  std::string id;
  std::string fullname;
  // Every outline ring of every district listed.
  std::vector<OutlineRing> outline;
};
// Reads either reply. An outline is read as the service lays it out, a list of rings each of
// longitude, latitude pairs, written flat or as pairs.
DistrictReply readTencentDistricts(std::string_view body);

// Outlines already fetched, by the city name asked, for the life of the program.
std::optional<std::vector<OutlineRing>> knownOutline(const std::string& city);
void keepOutline(const std::string& city, const std::vector<OutlineRing>& outline);

}  // namespace tessary
