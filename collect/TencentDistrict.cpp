#include "collect/TencentDistrict.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "collect/PlaceSearch.h"
#include "net/PatternMatcher.h"
#include "net/TencentStatus.h"
#include "text/TextServices.h"

namespace tessary {

namespace {

constexpr const char* kIdPattern = "\"id\":\\s*\"?(\\d+)";
constexpr const char* kFullnamePattern = "\"fullname\":\\s*\"(.*?)\"";
constexpr std::string_view kPolygonKey = "\"polygon\"";

OutlineRing ringOf(const std::vector<double>& numbers) {
  OutlineRing ring;
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
    if (std::abs(numbers[i]) <= 180 && std::abs(numbers[i + 1]) <= 90) ring.push_back({numbers[i], numbers[i + 1]});
  return ring;
}

// The rings of the outline whose opening "[" stands at `at`; moves `at` past its closing "]".
void readOutline(std::string_view body, std::size_t& at, std::vector<OutlineRing>& rings) {
  std::vector<std::vector<double>> lists;  // the numbers of each list inside the outline
  std::vector<double> flat;                // numbers standing in the outline itself
  int depth = 0;
  while (at < body.size()) {
    const char c = body[at];
    if (c == '[') {
      if (++depth == 2) lists.emplace_back();
    } else if (c == ']') {
      if (--depth == 0) {
        ++at;
        break;
      }
    } else if (depth > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '-')) {
      double value = 0;
      auto [end, error] = std::from_chars(body.data() + at, body.data() + body.size(), value);
      if (error == std::errc()) {
        (depth == 1 ? flat : lists.back()).push_back(value);
        at = static_cast<std::size_t>(end - body.data());
        continue;
      }
    }
    ++at;
  }
  // Rings of pairs ([[lng,lat],[lng,lat],...]) are one ring; lists of more numbers are a ring each.
  bool pairs = lists.size() >= 3;
  for (const auto& list : lists) pairs = pairs && list.size() == 2;
  if (pairs) {
    for (const auto& list : lists) flat.insert(flat.end(), list.begin(), list.end());
    lists.clear();
  }
  if (!flat.empty()) rings.push_back(ringOf(flat));
  for (const auto& list : lists) rings.push_back(ringOf(list));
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
  if (auto status = readTencentStatus(body); status && status->code != 0) {
    reply.refusal = status->message;
    return reply;
  }
  PatternMatcher id;
  id.run(kIdPattern, body, false, false, false);
  reply.id = id.groupText(0, 0);
  PatternMatcher fullname;
  fullname.run(kFullnamePattern, body, false, false, false);
  reply.fullname = decodeEscapes(fullname.groupText(0, 0));
  for (std::size_t at = body.find(kPolygonKey); at != std::string_view::npos; at = body.find(kPolygonKey, at)) {
    at += kPolygonKey.size();
    while (at < body.size() && (body[at] == ' ' || body[at] == ':' || body[at] == '\n' || body[at] == '\r')) ++at;
    if (at < body.size() && body[at] == '[') readOutline(body, at, reply.outline);
  }
  std::erase_if(reply.outline, [](const OutlineRing& ring) { return ring.size() < 3; });
  return reply;
}

}  // namespace tessary
