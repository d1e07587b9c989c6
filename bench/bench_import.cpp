// Reading a 50 MB coordinate file for a page's input box (decoding included), beside reading
// the same bytes alone.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "io/CoordinateImport.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 50;
  const std::string path = "/tmp/bench_import_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(path, std::ios::binary);
    const std::string line = "39.915119,116.404269\r\n";
    for (std::size_t written = 0; written < (megabytes << 20); written += line.size()) out << line;
  }
  auto start = std::chrono::steady_clock::now();
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const double plain = secondsSince(start);

  start = std::chrono::steady_clock::now();
  tessary::ImportResult imported = tessary::importCoordinateFile(path);
  const double ours = secondsSince(start);
  std::remove(path.c_str());
  if (!imported.ok || imported.text.size() != bytes.size()) {
    std::printf("import failed: %s\n", imported.message.c_str());
    return 1;
  }
  std::printf("%zu MB file read alone:  %.3f s\n", megabytes, plain);
  std::printf("importCoordinateFile:     %.3f s (%.2f x the plain read)\n", ours, ours / plain);
  return 0;
}
