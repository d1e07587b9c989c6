#pragma once
// What every place search of the simulator draws on: a keyword's plan, the generated place of a
// city and keyword, and small text helpers for writing replies.

#include <cmath>
#include <cstdint>
#include <string>

namespace mapsim {

std::uint64_t fnv(const std::string& text);
std::string fixed(double v, int decimals);
std::string hex(std::uint64_t v, int digits);
// A JSON string of the text, quotes included: quotes, backslashes and control characters
// escaped, as every service escapes them (a city or keyword a test gives may hold any).
std::string jsonText(const std::string& text);
// A city as the services name it ("上海市", "上海") without the "市", or an Amap adcode's city.
std::string bareCity(const std::string& nameOrCode);

// A keyword names its stem and, after "#", its number of places: "咖啡#45". Only the stem
// before "#" or "~" decides which places they are.
struct KeywordPlan {
  std::string stem;
  long places = 25;
  bool numbered = false;  // the keyword names its number of places
};
KeywordPlan plan(const std::string& keyword);

struct Place {
  std::string title, address, phone, id, category;
  double lat = 0, lng = 0;
  long index = 0;
};
// Place i (from 1) of a city and stem: titled city + stem + i + "号店", every 4th without phone.
Place place(const std::string& city, const std::string& stem, long i);

// A fixed pseudo-random sequence, so that every run (and every test's truth) sees the same data.
class Sequence {
 public:
  explicit Sequence(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
  long below(long n) { return static_cast<long>(next() % static_cast<std::uint64_t>(n)); }
  double normal() {
    double u = uniform(), v = uniform();
    return std::sqrt(-2 * std::log(u + 1e-300)) * std::cos(6.283185307179586 * v);
  }

 private:
  std::uint64_t state_;
};

}  // namespace mapsim
