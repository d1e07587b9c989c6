#include "geo/CellCoordinates.h"

#include <charconv>
#include <string>

namespace tessary {

std::optional<double> decimalNumber(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string_view shortestNumberText(double value, char* buffer) {
  auto result = std::to_chars(buffer, buffer + kNumberTextSize, value, std::chars_format::fixed);
  return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

std::optional<LngLat> readCell(std::string_view cell, CellCoordinates how) {
  const std::size_t comma = cell.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto a = decimalNumber(cell.substr(0, comma));
  auto b = decimalNumber(cell.substr(comma + 1));
  if (!a || !b) return std::nullopt;
  return how.latFirst ? LngLat{*b, *a} : LngLat{*a, *b};
}

std::string cellText(LngLat point, CellCoordinates how) {
  char first[kNumberTextSize], second[kNumberTextSize];
  std::string text(shortestNumberText(how.latFirst ? point.lat : point.lng, first));
  text += ',';
  text += shortestNumberText(how.latFirst ? point.lng : point.lat, second);
  return text;
}

namespace {

std::string roundedNumberText(double value, int decimals) {
  char buffer[kNumberTextSize];
  auto result = std::to_chars(buffer, buffer + kNumberTextSize, value, std::chars_format::fixed, decimals);
  std::string text(buffer, result.ptr);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

}  // namespace

std::string roundedCellText(LngLat point, CellCoordinates how, int decimals) {
  return roundedNumberText(how.latFirst ? point.lat : point.lng, decimals) + ',' +
         roundedNumberText(how.latFirst ? point.lng : point.lat, decimals);
}

}  // namespace tessary
