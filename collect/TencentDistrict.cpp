#include "collect/TencentDistrict.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "collect/PlaceSearch.h"
#include "net/ReplyJson.h"
#include "net/TencentStatus.h"
#include "text/TextServices.h"

namespace tessary {

namespace {

OutlineRing ringOf(const std::vector<double>& numbers) {
  OutlineRing ring;
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
    if (std::abs(numbers[i]) <= 180 && std::abs(numbers[i + 1]) <= 90) ring.push_back({numbers[i], numbers[i + 1]});
  return ring;
}

bool allNumbers(const ReplyJson& list) {
  return std::all_of(list.begin(), list.end(), [](const ReplyJson& v) { return replyNumber(v).has_value(); });
}

// An outline as the service lays it out: rings of longitude, latitude numbers written flat
// ([[lng,lat,lng,lat,...],...]) or as pairs ([[[lng,lat],...]], or one ring [[lng,lat],...]).
void readOutline(const ReplyJson& outline, std::vector<OutlineRing>& rings, int depth = 0) {
  if (!outline.is_array() || depth > 4) return;
  std::vector<double> numbers;
  if (allNumbers(outline)) {
    for (const ReplyJson& v : outline) numbers.push_back(*replyNumber(v));
    rings.push_back(ringOf(numbers));
    return;
  }
  const bool pairs = outline.size() >= 3 && std::all_of(outline.begin(), outline.end(), [](const ReplyJson& v) {
                       return v.is_array() && v.size() == 2 && allNumbers(v);
                     });
  if (pairs) {
    for (const ReplyJson& pair : outline) numbers.insert(numbers.end(), {*replyNumber(pair[0]), *replyNumber(pair[1])});
    rings.push_back(ringOf(numbers));
    return;
  }
  for (const ReplyJson& part : outline) readOutline(part, rings, depth + 1);
}

// Every district object the reply lists, in its order: "result" is a list of levels, each a list.
void forEachDistrict(const ReplyJson& list, const std::function<void(const ReplyJson&)>& take, int depth = 0) {
  for (const ReplyJson& item : list) {
    if (item.is_object()) take(item);
    if (item.is_array() && depth < 4) forEachDistrict(item, take, depth + 1);
  }
}

}  // namespace

WebRequest tencentDistrictSearchRequest(std::string_view name, std::string_view key) {
  return collect_detail::tencentServiceRequest("/ws/district/v1/search?keyword=" + urlEncode(name), key);
}

WebRequest tencentDistrictOutlineRequest(std::string_view id, std::string_view key) {
  return collect_detail::tencentServiceRequest(
      "/ws/district/v1/search?keyword=" + urlEncode(id) + "&get_polygon=2&max_offset=100", key);
}

DistrictReply readTencentDistricts(std::string_view body) {
  DistrictReply reply;
  const std::optional<ReplyJson> json = replyObject(body);
  const std::optional<TencentStatus> status = json ? tencentStatusOf(*json) : std::nullopt;
  if (!status) {
    reply.refusal = kUnreadableReply;
    return reply;
  }
  if (status->code != 0) {
    reply.refusal = status->message;
    return reply;
  }
  const ReplyJson* result = replyArray(*json, "result");
  if (!result) return reply;
  bool first = true;
  forEachDistrict(*result, [&](const ReplyJson& district) {
    if (first) {
      reply.id = replyText(district, "id");
      reply.fullname = replyText(district, "fullname");
      first = false;
    }
    if (auto polygon = district.find("polygon"); polygon != district.end()) readOutline(*polygon, reply.outline);
  });
  std::erase_if(reply.outline, [](const OutlineRing& ring) { return ring.size() < 3; });
  return reply;
}

}  // namespace tessary
