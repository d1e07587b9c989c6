// What one 50 MB line costs: the peak memory (/usr/bin/time -v, "Maximum resident set size"),
// the time and the bytes printed to standard error of `tessary-cli collect --cities` with a
// 50 MB city line (through the simulator), and of `transform` with a 50 MB coordinate line of
// many columns, to CSV and to .xlsx. Each command gets at most 300 s. Given several tessary-cli
// programs (an earlier build beside this one), it runs each on the same files, side by side.
// Usage: bench_long_line [TESSARY_CLI...]   (default: this build's)

#include <unistd.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/MapSim.h"

using namespace tessary;

namespace {

constexpr std::size_t kLineBytes = 50u << 20;
constexpr int kTimeoutSeconds = 300;

void writeFile(const std::string& path, const std::string& head, const std::string& unit) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::string line;
  while (line.size() < kLineBytes) line += unit;
  out << line << "\n" << head;
}

struct Measured {
  int status = -1;
  bool timedOut = false;
  long peakKb = 0;
  double seconds = 0;
  std::uintmax_t errBytes = 0;
};

Measured run(const std::string& cli, const std::string& args, const std::string& folder) {
  const std::string report = folder + "/time.txt", err = folder + "/err.txt";
  const std::string command = "/usr/bin/time -v -o " + report + " timeout " + std::to_string(kTimeoutSeconds) + " " +
                              cli + " " + args + " </dev/null >/dev/null 2>" + err;
  const auto started = std::chrono::steady_clock::now();
  Measured m;
  m.status = WEXITSTATUS(std::system(command.c_str()));
  m.timedOut = m.status == 124;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::ifstream in(report);
  const std::string marker = "Maximum resident set size (kbytes): ";
  for (std::string line; std::getline(in, line);)
    if (auto at = line.find(marker); at != std::string::npos) m.peakKb = std::stol(line.substr(at + marker.size()));
  std::error_code ec;
  m.errBytes = std::filesystem::file_size(err, ec);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> programs(argv + 1, argv + argc);
  if (programs.empty()) programs.push_back(TESSARY_CLI_PATH);

  testing::MapSim sim;
  sim.becomeServiceBase();
  char pattern[] = "/tmp/tessary-bench-long-line-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  writeFile(folder + "/cities.txt", "北京\n", "城");
  writeFile(folder + "/points.csv", "116.404,39.915\n", "116.404,39.915,");

  struct Case {
    const char* what;
    std::string args;
  } cases[] = {
      {"collect --cities",
       "collect --service baidu --cities " + folder + "/cities.txt --keyword 餐厅 -o " + folder + "/places.csv"},
      {"transform to CSV", "transform --from wgs84 --to gcj02 -i " + folder + "/points.csv -o " + folder + "/out.csv"},
      {"transform to .xlsx",
       "transform --from wgs84 --to gcj02 -i " + folder + "/points.csv -o " + folder + "/out.xlsx"},
  };
  for (const Case& c : cases) {
    for (const std::string& cli : programs) {
      const Measured m = run(cli, c.args, folder);
      const std::string end = m.timedOut ? "not ended (stopped)" : "status " + std::to_string(m.status);
      std::printf("%-20s %-40s peak %8.1f MB  %6.1f s  %s  stderr %llu bytes\n", c.what, cli.c_str(), m.peakKb / 1024.0,
                  m.seconds, end.c_str(), static_cast<unsigned long long>(m.errBytes));
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(folder);
}
