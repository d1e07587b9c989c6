#include "PlaceData.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "DenseCity.h"

namespace mapsim {

std::uint64_t fnv(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string hex(std::uint64_t v, int digits) {
  static const char* d = "0123456789abcdef";
  std::string out(digits, '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) out[i] = d[v & 15];
  return out;
}

std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string bareCity(const std::string& nameOrCode) {
  static const std::map<std::string, std::string> adcodes{
      {"340100", "合肥"}, {"310000", "上海"}, {"110000", "北京"}, {"440100", "广州"}, {kDenseCityId, kDenseCity}};
  if (auto it = adcodes.find(nameOrCode); it != adcodes.end()) return it->second;
  const std::string suffix = "市";
  if (nameOrCode.size() > suffix.size() && nameOrCode.ends_with(suffix))
    return nameOrCode.substr(0, nameOrCode.size() - suffix.size());
  return nameOrCode;
}

KeywordPlan plan(const std::string& keyword) {
  KeywordPlan p;
  p.stem = keyword.substr(0, keyword.find_first_of("#~"));
  if (auto hash = keyword.find('#'); hash != std::string::npos) {
    char* end = nullptr;
    long n = std::strtol(keyword.c_str() + hash + 1, &end, 10);
    if (end != keyword.c_str() + hash + 1 && n >= 0) {
      p.places = n;
      p.numbered = true;
    }
  }
  return p;
}

Place place(const std::string& city, const std::string& stem, long i) {
  Place p;
  p.index = i;
  std::uint64_t h = fnv(city + "\x1f" + stem + "\x1f" + std::to_string(i));
  p.title = city + stem + std::to_string(i) + "号店";
  p.address = city + "模拟路" + std::to_string(i) + "号";
  p.phone = i % 4 == 0 ? "" : "010-5555" + std::to_string(1000 + i);
  p.id = hex(h, 16) + hex(fnv(std::to_string(h)), 8);
  p.category = "模拟:" + stem;
  p.lat = 30 + static_cast<double>(h % 1000000) / 100000.0;
  p.lng = 110 + static_cast<double>((h >> 20) % 1000000) / 100000.0;
  return p;
}

}  // namespace mapsim
