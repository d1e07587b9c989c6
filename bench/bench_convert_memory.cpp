// Peak memory of `tessary-cli convert` as the input grows: 1,000,000 and 7,000,000 lines (the
// larger over 200 MB) through the simulator's Tencent conversion at zero latency, each run
// under /usr/bin/time -v (its "Maximum resident set size"), side by side. The lines stream into
// the run's store and the rows stream from it to the CSV file, so the peak stays flat.
// Usage: bench_convert_memory [LINES...]   (default 1000000 7000000)

#include <unistd.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/MapServiceClient.h"
#include "support/MapSim.h"

using namespace tessary;

namespace {

// `count` lines "lat,lng" with 11 decimals: 31 bytes a line.
void writeLines(const std::string& path, std::size_t count) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  for (std::size_t i = 0; i < count; ++i)
    std::fprintf(out, "%.11f,%.11f\n", 22 + (i % 1997) * 0.00900000001, 105 + (i / 1997 % 997) * 0.02000000001);
  std::fclose(out);
}

struct Measured {
  int status = -1;
  long peakKb = 0;
  double seconds = 0;
};

Measured convert(const std::string& folder, const std::string& input) {
  const std::string report = folder + "/time.txt";
  const std::string command = "/usr/bin/time -v -o " + report + " " TESSARY_CLI_PATH +
                              " convert --to tencent --from gps --key bench-memory --rate 1000000 -i " + input +
                              " -o " + folder + "/out.csv 2>" + folder + "/err.txt";
  const auto started = std::chrono::steady_clock::now();
  Measured m;
  m.status = WEXITSTATUS(std::system(command.c_str()));
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::ifstream in(report);
  const std::string marker = "Maximum resident set size (kbytes): ";
  for (std::string line; std::getline(in, line);)
    if (auto at = line.find(marker); at != std::string::npos) m.peakKb = std::stol(line.substr(at + marker.size()));
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {1000000, 7000000};

  testing::MapSim sim;
  sim.becomeServiceBase();
  WebRequest config;
  config.url = sim.url("/mapsim/coords/config?key=bench-memory&rate=0");
  MapServiceClient::fetch(config);

  char pattern[] = "/tmp/tessary-bench-memory-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  long first = 0;
  for (std::size_t lines : sizes) {
    const std::string input = folder + "/in.txt";
    writeLines(input, lines);
    const double megabytes = static_cast<double>(std::filesystem::file_size(input)) / 1e6;
    const Measured m = convert(folder, input);
    if (m.status != 0) {
      std::fprintf(stderr, "convert ended with status %d; see %s/err.txt\n", m.status, folder.c_str());
      return 1;
    }
    if (!first) first = m.peakKb;
    std::printf("convert %9zu lines (%6.1f MB in): peak %7.1f MB, %6.1f s, peak x%.2f of the first\n", lines, megabytes,
                m.peakKb / 1024.0, m.seconds, static_cast<double>(m.peakKb) / static_cast<double>(first));
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
}
