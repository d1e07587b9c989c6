// The offline transforms, side by side in one run:
//  1. end to end: tessary-cli transform on a file of LINES lines beside a node
//     script using the npm package gcoord (bench/gcoord_transform.js), wall time and peak
//     memory of each;
//  2. kernel: points per second for every direction, and WGS-84 -> GCJ-02 beside a plain libm
//     version of the published formula written out below (the reference), with the largest
//     difference between the two;
//  3. accuracy: every inverse round-tripped over a 0.01-degree grid of mainland China;
//  4. outline: in/out answers on bench/outline_check.csv, a list held back from building it,
//     on land and at sea.
//
// Usage: bench_transform [LINES]   (default 10000000)
// gcoord is not part of the project; install it in a scratch folder first:
//   mkdir -p /tmp/gcoord-bench && cd /tmp/gcoord-bench && npm install gcoord
// (GCOORD_DIR names another folder.) Without it, part 1 runs tessary-cli alone.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geo/ChinaOutline.h"
#include "geo/Gcj02Offsets.h"
#include "geo/Transform.h"

using namespace tessary;
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The published WGS-84 -> GCJ-02 formula as the common libraries write it, one libm call per
// sine: the reference for speed and accuracy.
namespace reference {
constexpr double pi = std::numbers::pi, a = 6378245.0, ee = 0.00669342162296594323;
double lat(double x, double y) {
  double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
  r += (20.0 * std::sin(6.0 * x * pi) + 20.0 * std::sin(2.0 * x * pi)) * 2.0 / 3.0;
  r += (20.0 * std::sin(y * pi) + 40.0 * std::sin(y / 3.0 * pi)) * 2.0 / 3.0;
  r += (160.0 * std::sin(y / 12.0 * pi) + 320 * std::sin(y * pi / 30.0)) * 2.0 / 3.0;
  return r;
}
double lng(double x, double y) {
  double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
  r += (20.0 * std::sin(6.0 * x * pi) + 20.0 * std::sin(2.0 * x * pi)) * 2.0 / 3.0;
  r += (20.0 * std::sin(x * pi) + 40.0 * std::sin(x / 3.0 * pi)) * 2.0 / 3.0;
  r += (150.0 * std::sin(x / 12.0 * pi) + 300.0 * std::sin(x / 30.0 * pi)) * 2.0 / 3.0;
  return r;
}
LngLat wgs84ToGcj02(LngLat p) {
  double dLat = lat(p.lng - 105.0, p.lat - 35.0), dLng = lng(p.lng - 105.0, p.lat - 35.0);
  double radLat = p.lat / 180.0 * pi, magic = std::sin(radLat);
  magic = 1 - ee * magic * magic;
  double sqrtMagic = std::sqrt(magic);
  dLat = (dLat * 180.0) / ((a * (1 - ee)) / (magic * sqrtMagic) * pi);
  dLng = (dLng * 180.0) / (a / sqrtMagic * std::cos(radLat) * pi);
  return {p.lng + dLng, p.lat + dLat};
}
}  // namespace reference

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::vector<LngLat> randomPoints(std::size_t n) {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> lng(73.5, 135.0), lat(18.0, 53.5);
  std::vector<LngLat> points(n);
  for (LngLat& p : points) p = {lng(random), lat(random)};
  return points;
}

void kernel() {
  const std::size_t n = 2000000;
  std::vector<LngLat> points = randomPoints(n), out(n), offsets(n);
  std::printf("\n2. kernel, %zu random points in China's box, one thread\n", n);

  auto t = Clock::now();
  for (std::size_t i = 0; i < n; ++i) out[i] = reference::wgs84ToGcj02(points[i]);
  double plain = seconds(t);

  t = Clock::now();
  gcj02Offsets(points.data(), offsets.data(), n);
  double vector = seconds(t);
  double worst = 0;
  for (std::size_t i = 0; i < n; ++i) {
    worst = std::max(worst, std::fabs(points[i].lng + offsets[i].lng - out[i].lng));
    worst = std::max(worst, std::fabs(points[i].lat + offsets[i].lat - out[i].lat));
  }
  std::vector<LngLat> full = points;
  t = Clock::now();
  transform(full, CoordSystem::Wgs84, CoordSystem::Gcj02);
  double withOutline = seconds(t);

  std::printf("   plain libm reference, wgs84 -> gcj02:   %6.2f M points/s\n", n / plain / 1e6);
  std::printf("   our offset kernel (no outline test):    %6.2f M points/s  %.2fx the reference\n", n / vector / 1e6,
              plain / vector);
  std::printf("   our transform with the outline test:    %6.2f M points/s  %.2fx the reference\n",
              n / withOutline / 1e6, plain / withOutline);
  std::printf("   largest difference kernel vs reference: %.3g degrees\n", worst);

  const CoordSystem all[] = {CoordSystem::Wgs84, CoordSystem::Gcj02, CoordSystem::Bd09, CoordSystem::Bd09Mc};
  std::printf("   every direction, our batch transform (M points/s):\n");
  for (CoordSystem from : all)
    for (CoordSystem to : all) {
      if (from == to) continue;
      std::vector<LngLat> batch = points;
      transform(batch, CoordSystem::Wgs84, from);
      t = Clock::now();
      transform(batch, from, to);
      std::printf("     %-7s -> %-7s %6.2f\n", coordSystemName(from), coordSystemName(to), n / seconds(t) / 1e6);
    }
}

void accuracy() {
  std::vector<LngLat> grid;
  for (int i = 0; i * 0.01 <= 135.1 - 73.4; ++i)
    for (int j = 0; j * 0.01 <= 53.6 - 15.7; ++j) {
      LngLat p{73.4 + i * 0.01, 15.7 + j * 0.01};
      if (insideMainlandChina(p.lng, p.lat)) grid.push_back(p);
    }
  std::printf("\n3. accuracy, round trips over a 0.01-degree grid of mainland China (%zu points)\n", grid.size());
  const CoordSystem all[] = {CoordSystem::Wgs84, CoordSystem::Gcj02, CoordSystem::Bd09, CoordSystem::Bd09Mc};
  for (CoordSystem from : all)
    for (CoordSystem to : all) {
      if (from == to) continue;
      std::vector<LngLat> start = grid;
      transform(start, CoordSystem::Wgs84, from);
      std::vector<LngLat> back = start;
      transform(back, from, to);
      transform(back, to, from);
      double worst = 0;
      for (std::size_t i = 0; i < grid.size(); ++i)
        worst = std::max({worst, std::fabs(back[i].lng - start[i].lng), std::fabs(back[i].lat - start[i].lat)});
      bool metres = from == CoordSystem::Bd09Mc;
      std::printf("   %-7s -> %-7s -> back: largest error %.3g %s\n", coordSystemName(from), coordSystemName(to),
                  worst, metres ? "m" : "degrees");
    }
  double forward = 0;
  for (const LngLat& p : grid) {
    LngLat ours = wgs84ToGcj02(p), theirs = reference::wgs84ToGcj02(p);
    forward = std::max({forward, std::fabs(ours.lng - theirs.lng), std::fabs(ours.lat - theirs.lat)});
  }
  std::printf("   wgs84 -> gcj02 one at a time vs the reference: largest difference %.3g degrees\n", forward);
}

void outline() {
  std::ifstream in(std::string(TESSARY_SOURCE_DIR) + "/bench/outline_check.csv");
  std::string line;
  std::getline(in, line);  // titles
  struct Count {
    int total = 0, wrong = 0;
  } land, sea;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream fields(line);
    std::string name, lng, lat, inside, where;
    std::getline(fields, name, ',');
    std::getline(fields, lng, ',');
    std::getline(fields, lat, ',');
    std::getline(fields, inside, ',');
    std::getline(fields, where, ',');
    Count& count = where == "sea" ? sea : land;
    ++count.total;
    bool answer = insideMainlandChina(std::stod(lng), std::stod(lat));
    if (answer != (inside == "1")) {
      ++count.wrong;
      std::printf("   wrong: %s (%s, %s) expected %s\n", name.c_str(), lng.c_str(), lat.c_str(),
                  inside == "1" ? "inside" : "outside");
    }
  }
  std::printf("\n4. outline, bench/outline_check.csv: %d wrong in/out answers of %d places on land, %d of %d at sea\n",
              land.wrong, land.total, sea.wrong, sea.total);
}

struct Run {
  double seconds = 0;
  long peakKilobytes = 0;
  int status = -1;
};

Run run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto t = Clock::now();
  pid_t pid;
  Run r;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return r;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.seconds = seconds(t);
  r.peakKilobytes = usage.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

void writeInput(const std::string& path, std::size_t lines) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("lng,lat,name\n", f);
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> lng(73.5, 135.0), lat(18.0, 53.5);
  for (std::size_t i = 0; i < lines; ++i) std::fprintf(f, "%.6f,%.6f,p%zu\n", lng(random), lat(random), i);
  std::fclose(f);
}

void endToEnd(std::size_t lines) {
  std::string dir = std::filesystem::temp_directory_path() / ("tessary-bench-transform-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string small = dir + "/small.csv", big = dir + "/big.csv";
  writeInput(small, lines / 10);
  writeInput(big, lines);
  std::printf("1. end to end, wgs84 -> gcj02, file to file (%s)\n", dir.c_str());

  for (const auto& [input, count] : {std::pair{small, lines / 10}, std::pair{big, lines}}) {
    Run ours = run({TESSARY_CLI_PATH, "transform", "--from", "wgs84", "--to", "gcj02", "-i", input, "-o",
                    dir + "/ours.csv"});
    std::printf("   tessary-cli transform, %9zu lines: %7.2f s, peak memory %6.1f MB, exit %d\n", count, ours.seconds,
                ours.peakKilobytes / 1024.0, ours.status);
    if (count != lines) continue;
    const char* gcoord = std::getenv("GCOORD_DIR");
    std::string folder = gcoord ? gcoord : "/tmp/gcoord-bench";
    if (!std::filesystem::exists(folder + "/node_modules/gcoord")) {
      std::printf("   gcoord not found in %s: mkdir -p %s && cd %s && npm install gcoord\n", folder.c_str(),
                  folder.c_str(), folder.c_str());
      continue;
    }
    setenv("NODE_PATH", (folder + "/node_modules").c_str(), 1);
    Run theirs = run({"node", std::string(TESSARY_SOURCE_DIR) + "/bench/gcoord_transform.js", input,
                      dir + "/theirs.csv"});
    std::printf("   node + gcoord,          %9zu lines: %7.2f s, peak memory %6.1f MB, exit %d\n", count,
                theirs.seconds, theirs.peakKilobytes / 1024.0, theirs.status);
    std::printf("   our wall time is 1/%.1f of theirs\n", theirs.seconds / ours.seconds);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000000;
  endToEnd(lines);  // first: a child's peak memory counts the parent's at the time it starts
  kernel();
  accuracy();
  outline();
  return 0;
}
