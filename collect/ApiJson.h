#pragma once
// Reading the place APIs' JSON replies (collect/*PlaceSearch.cpp only).

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tessary::collect_detail {

// The reply as a JSON object; nothing when it is no JSON or no object.
inline std::optional<nlohmann::json> jsonObject(std::string_view body) {
  nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  return reply;
}

// A field's text: a string as it stands, a number as written; anything else (missing, null, or
// the [] Amap writes for an empty field) is empty.
inline std::string jsonField(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return {};
}

// A count given as a number or as a string of digits ("count":"45"); nothing otherwise.
inline std::optional<long> jsonCount(const nlohmann::json& object, const char* name) {
  const std::string text = jsonField(object, name);
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stol(text);
}

}  // namespace tessary::collect_detail
