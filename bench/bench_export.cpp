// 100,000 rows of 4 columns written to an Excel 97-2003 workbook (.xls, our BIFF8 writer) and
// to an Office Open XML one (.xlsx, libxlsxwriter), side by side: wall time, size and the
// growth of peak memory.
// Usage: bench_export [ROWS]   (default 100000; the files go to /tmp and are removed)

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "io/WorkbookExport.h"

using namespace tessary;

namespace {
long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
}  // namespace

int main(int argc, char** argv) {
  std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  const std::string base = "/tmp/tessary-bench-export-" + std::to_string(getpid());

  std::vector<Row> rows;
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char source[48], result[48];
    std::snprintf(source, sizeof source, "%.6f,%.6f", 39.9 + i * 1e-6, 116.4 + i * 1e-6);
    std::snprintf(result, sizeof result, "%.6f,%.6f", 39.901 + i * 1e-6, 116.402 + i * 1e-6);
    rows.push_back({std::to_string(i + 1), source, result, "query ok"});
  }
  const std::vector<std::string> titles{"编号", "待转换坐标", "转换后坐标", "状态"};
  double seconds[2] = {};
  for (int i = 0; i < 2; ++i) {
    const std::string path = base + (i == 0 ? ".xls" : ".xlsx");
    long before = peakKilobytes();
    auto started = std::chrono::steady_clock::now();
    ExportResult result = writeWorkbook(path, titles, rows);
    seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    long after = peakKilobytes();
    if (!result.ok) {
      std::fprintf(stderr, "%s\n", result.message.c_str());
      return 1;
    }
    std::error_code ec;
    auto bytes = std::filesystem::file_size(path, ec);
    std::printf("%zu rows x 4 columns -> %s: %.2f s, %.1f MB, peak memory grew by %.1f MB\n", count, path.c_str(),
                seconds[i], bytes / 1e6, (after - before) / 1024.0);
    std::filesystem::remove(path, ec);
  }
  std::printf("ratio .xls / .xlsx (wall time): %.2f\n", seconds[0] / seconds[1]);
  return 0;
}
