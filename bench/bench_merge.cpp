// Recognising one place across the services' lists. Prints:
//   1. The simulator's shared places ("共有咖啡", 120 true places a city) of CITIES cities: each
//      service's listings fetched from its place API, merged at 50, 100 (the default) and 200 m,
//      and scored against the truth: precision and recall of pairs (two rows one merged place
//      joins), trap pairs joined (one name 300-1000 m apart; two brands in one building), and
//      true places that are exactly one merged place.
//   2. ROWS places from three services made up in memory (Amap and Tencent GCJ-02, Baidu its
//      map's metres; name variants, phones and addresses as the services write them, up to 30 m
//      apart), merged, beside a plain sort of the same rows (by title and coordinate) as the
//      reference: time, the memory the rows take and the peak, at a quarter, half and all of
//      ROWS, each in a process of its own. The merge's pairs are scored against the made-up truth.
// Usage: bench_merge [ROWS] [CITIES]   (default 1000000 and 20)

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "collect/PlaceMerge.h"
#include "support/SharedPlaceLists.h"

using namespace tessary;

namespace {

// ---- 1. Against the simulator's truth ---------------------------------------------------------

// Amap's names first, as the tests take them.
MergeOptions options(double distance, bool tianditu) {
  MergeOptions o;
  o.distance = distance;
  o.order = {MapSource::Amap, MapSource::Baidu, MapSource::Tencent};
  if (tianditu) o.order.push_back(MapSource::Tianditu);
  return o;
}

void againstTheSimulator(int cities, bool tianditu) {
  static const char* const kCities[] = {"上海", "合肥", "北京", "广州", "杭州", "南京", "成都", "武汉", "西安", "重庆",
                                        "天津", "苏州", "长沙", "郑州", "青岛", "沈阳", "厦门", "昆明", "大连", "福州"};
  cities = std::clamp(cities, 1, 20);
  testing::MapSim sim;
  std::vector<testing::SharedPlaceLists> lists;
  std::size_t rows = 0;
  for (int c = 0; c < cities; ++c) {
    lists.push_back(testing::fetchSharedPlaces(sim, kCities[c], "共有咖啡", tianditu));
    rows += lists.back().rows.size();
  }
  std::printf("Simulator's shared places: %d cities, %zu true places, %zu rows from %s services\n", cities,
              lists.size() * lists.front().truth.size(), rows, tianditu ? "four" : "three");
  std::printf("  %9s %10s %8s %8s %13s %12s\n", "distance", "precision", "recall", "pairs", "traps joined",
              "whole places");
  for (double distance : {50.0, 100.0, 200.0}) {
    testing::MergeScore total;
    for (const auto& l : lists)
      total += testing::scoreMerge(l, mergePlaces(l.rows, options(distance, tianditu)));
    std::printf("  %7.0f m %9.3f%% %7.3f%% %8zu %6zu of %-4zu %5zu of %zu\n", distance, 100 * total.precision(),
                100 * total.recall(), total.truePairs, total.trapsJoined, total.traps, total.whole, total.places);
  }
  // What the merge's end text says of the first city at the default distance (来源 counts).
  std::printf("  %s: %s\n", kCities[0], mergeSummary(mergePlaces(lists.front().rows, options(100, tianditu))).c_str());
}

// ---- 2. A million rows ------------------------------------------------------------------------

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
  std::uint64_t below(std::uint64_t n) { return next() % n; }

 private:
  std::uint64_t state_;
};

std::string fullWidth(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x80 || !std::isalnum(c)) {
      out += static_cast<char>(c);
      continue;
    }
    const unsigned cp = c + 0xFEE0;
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

struct MadeUp {
  std::vector<PlaceRecord> rows;
  std::vector<std::uint32_t> truth;  // each row's true place
};

// True places in 20 cities of 40 km square, each listed by Amap, Baidu and Tencent with chances
// 0.85, 0.8 and 0.75 (by one at least), until `count` rows are made.
MadeUp makeRows(std::size_t count) {
  static const char* const kRoads[] = {"中山路", "人民路", "解放路", "建设路", "和平路", "新华路",
                                       "长江路", "黄河路", "南京西路", "淮海中路", "漕溪北路", "文化路"};
  constexpr double kMetresPerDegree = 6371008.8 * 3.14159265358979323846 / 180;
  Random random(20240601);
  std::vector<PlaceRecord> lists[3];
  std::vector<std::uint32_t> truths[3];
  const char* const services[] = {"amap", "baidu", "tencent"};
  char buffer[64];
  for (std::uint32_t t = 0; lists[0].size() + lists[1].size() + lists[2].size() < count; ++t) {
    const int city = static_cast<int>(t % 20);
    const LngLat centre{104 + (city % 5) * 4.0, 23 + (city / 5) * 4.0};
    const LngLat wgs{centre.lng + (random.uniform() - 0.5) * 0.4, centre.lat + (random.uniform() - 0.5) * 0.4};
    const std::uint64_t b = random.below(300);
    const std::string brand = b % 3 ? "品牌" + std::to_string(b) : "Cafe " + std::to_string(b);
    const std::string road = kRoads[random.below(12)];
    const std::string branch = road + std::to_string(t) + "店";
    const std::string address = road + std::to_string(1 + random.below(999)) + "号";
    std::snprintf(buffer, sizeof buffer, "0%02d-%08d", static_cast<int>(10 + city), static_cast<int>(random.below(100000000)));
    const std::string phone = buffer;
    bool listed[3], bare[3];
    listed[0] = random.uniform() < 0.85;
    listed[1] = random.uniform() < 0.8;
    listed[2] = random.uniform() < 0.75 || (!listed[0] && !listed[1]);
    for (bool& b : bare) b = random.uniform() < 0.08;
    for (int s = 0; s < 3; ++s) {
      if (!listed[s]) continue;
      const double r = 30 * std::sqrt(random.uniform()), angle = random.uniform() * 6.283185307179586;
      const LngLat at{wgs.lng + r * std::sin(angle) / (kMetresPerDegree * std::cos(wgs.lat * 3.14159265358979323846 / 180)),
                      wgs.lat + r * std::cos(angle) / kMetresPerDegree};
      const bool flip = random.uniform() < 0.5;
      PlaceRecord p;
      p.service = services[s];
      p.keyword = "餐厅";
      switch (s) {
        case 0:
          p.title = bare[s] ? brand : brand + "(" + branch + ")";
          p.coordinate = cellText(transform(at, CoordSystem::Wgs84, CoordSystem::Gcj02), {});
          p.address = address;
          p.phone = phone;
          std::snprintf(buffer, sizeof buffer, "B0%08llX", static_cast<unsigned long long>(random.next() >> 32));
          break;
        case 1: {
          const std::string name = flip ? upper(brand) : brand;
          p.title = bare[s] ? name : name + (flip ? "（" + fullWidth(branch) + "）" : "(" + branch + ")");
          LngLat mc = transform(at, CoordSystem::Wgs84, CoordSystem::Bd09Mc);
          std::snprintf(buffer, sizeof buffer, "%.2f,%.2f", mc.lng, mc.lat);
          p.coordinate = buffer;
          p.address = "模拟市" + address;
          p.phone = "(" + phone.substr(0, 3) + ")" + phone.substr(4);
          std::snprintf(buffer, sizeof buffer, "%016llx%08llx", static_cast<unsigned long long>(random.next()),
                        static_cast<unsigned long long>(random.next() >> 32));
          break;
        }
        default:
          // A branch after a blank is no branch in brackets: as the simulator does, Tencent writes
          // it so only where no service leaves the branch out.
          p.title = bare[s]                                     ? brand
                    : flip && !bare[0] && !bare[1] && !bare[2] ? brand + " " + branch
                                                                : brand + "（" + branch + "）";
          p.coordinate = cellText(transform(at, CoordSystem::Wgs84, CoordSystem::Gcj02), {});
          p.address = "模拟区" + address;
          p.phone = flip ? phone.substr(0, 3) + phone.substr(4) : phone;
          std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(random.next() >> 1));
          break;
      }
      p.serviceId = buffer;
      lists[s].push_back(std::move(p));
      truths[s].push_back(t);
    }
  }
  MadeUp out;
  for (int s = 0; s < 3; ++s) {
    for (auto& p : lists[s]) out.rows.push_back(std::move(p));
    out.truth.insert(out.truth.end(), truths[s].begin(), truths[s].end());
  }
  out.rows.resize(count);
  out.truth.resize(count);
  return out;
}

double megabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::string(field).size()) / 1024;
  return 0;
}

// The peak from now on: what a phase takes beyond the rows it was given (the memory the making
// of them freed given back first).
void resetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Wall-clock and processor time since the clock was made; on a busy machine the two part.
class Clock {
 public:
  Clock() : wall_(std::chrono::steady_clock::now()), cpu_(processorSeconds()) {}
  double wall() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(); }
  double cpu() const { return processorSeconds() - cpu_; }

 private:
  static double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  std::chrono::steady_clock::time_point wall_;
  double cpu_;
};

// One measurement in a process of its own, so that each peak is its own.
template <class Measure>
void inChild(Measure measure) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    measure();
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

void mergeRows(std::size_t count) {
  MadeUp made = makeRows(count);
  resetPeak();
  const double held = megabytes("VmRSS:");
  const Clock merging;
  const MergedPlaces merged = mergePlaces(made.rows, options(kDefaultMergeDistance, false));
  const double wall = merging.wall(), cpu = merging.cpu(), peak = megabytes("VmHWM:");
  const Clock writing;
  for (std::size_t p = 0; p < merged.places.size(); ++p) mergedRow(merged, p, made.rows);
  const double rowsOut = writing.cpu();

  // Pairs against the made-up truth.
  std::vector<std::size_t> listings(*std::max_element(made.truth.begin(), made.truth.end()) + 1);
  for (std::uint32_t t : made.truth) ++listings[t];
  std::size_t truePairs = 0, found = 0, right = 0;
  for (std::size_t n : listings) truePairs += n * (n - (n > 0)) / 2;
  for (const MergedPlace& place : merged.places)
    for (std::size_t i = 0; i < place.rows.size(); ++i)
      for (std::size_t j = 0; j < i; ++j) {
        ++found;
        right += made.truth[place.rows[i]] == made.truth[place.rows[j]];
      }
  std::printf("  merge %9zu rows: %6.2f s processor (%5.2f s wall, %4.0f ns a row), rows %4.0f MB, peak %4.0f MB "
              "(+%3.0f MB); %zu places, their rows out %.2f s; pairs: precision %.3f%%, recall %.3f%%\n",
              count, cpu, wall, cpu * 1e9 / count, held, peak, peak - held, merged.places.size(), rowsOut,
              100.0 * right / std::max<std::size_t>(found, 1), 100.0 * right / std::max<std::size_t>(truePairs, 1));
}

void sortRows(std::size_t count) {
  MadeUp made = makeRows(count);
  resetPeak();
  const double held = megabytes("VmRSS:");
  const Clock sorting;
  std::sort(made.rows.begin(), made.rows.end(), [](const PlaceRecord& a, const PlaceRecord& b) {
    return a.title != b.title ? a.title < b.title : a.coordinate < b.coordinate;
  });
  const double wall = sorting.wall(), cpu = sorting.cpu(), peak = megabytes("VmHWM:");
  std::printf("  sort  %9zu rows: %6.2f s processor (%5.2f s wall, %4.0f ns a row), rows %4.0f MB, peak %4.0f MB "
              "(+%3.0f MB)\n",
              count, cpu, wall, cpu * 1e9 / count, held, peak, peak - held);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const int cities = argc > 2 ? std::atoi(argv[2]) : 20;
  againstTheSimulator(cities, false);
  std::printf("\n");
  againstTheSimulator(cities, true);
  std::printf("\nMade-up places from three services (each size in a process of its own):\n");
  for (std::size_t count : {rows / 4, rows / 2, rows}) {
    inChild([count] { mergeRows(count); });
    inChild([count] { sortRows(count); });
  }
  return 0;
}
