// An imported coordinate file as any bytes (refused when it is no text), and the lines the page then sends or converts
// offline: the file reads as valid UTF-8, the page's check for input agrees with the lines it
// splits, a line normalised once stays as it is, and every line converted offline has a state
// and a result that reads back as the same numbers.

#include <algorithm>

#include "Fuzz.h"
#include "coords/CoordinateJob.h"
#include "coords/OfflineConversion.h"
#include "coords/PageCoordinates.h"
#include "io/CoordinateImport.h"
#include "text/TextServices.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::text(data, size);
  const ImportResult imported = importCoordinateFile(fuzz::writeScratch("coordinates.txt", bytes));
  // Bytes that are no text (a NUL byte, a UTF-16 mark) are refused with a message, as the command
  // line refuses them; anything else imports.
  std::string_view start = bytes;
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  const bool noText = bytes.find('\0') != std::string_view::npos || start.starts_with("\xFF\xFE") ||
                      start.starts_with("\xFE\xFF");
  FUZZ_CHECK(imported.ok == !noText);
  if (!imported.ok) {
    FUZZ_CHECK(!imported.message.empty());
    return 0;
  }
  FUZZ_CHECK(isValidUtf8(imported.text) && imported.text == textFileToUtf8(std::string(bytes)));

  const std::vector<std::string> lines = inputLines(imported.text);
  FUZZ_CHECK(hasInputLine(imported.text) == !lines.empty());
  for (const std::string& line : lines) {
    FUZZ_CHECK(!line.empty() && line.find_first_of("\r\n") == std::string::npos && trimBlanks(line) == line);
    if (auto coordinate = normalizedCoordinate(line)) {
      FUZZ_CHECK(std::count(coordinate->begin(), coordinate->end(), ',') == 1);
      FUZZ_CHECK(normalizedCoordinate(*coordinate) == coordinate);
    }
  }

  for (CoordinatePage page : {CoordinatePage::TencentConversion, CoordinatePage::BaiduConversion}) {
    std::vector<CoordinateJob> jobs(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) jobs[i].source = lines[i];
    convertOffline(page, 0, jobs);
    const CellCoordinates to = *coordinatePageRecord(page).result;
    for (const CoordinateJob& job : jobs) {
      FUZZ_CHECK(!job.state.empty());
      if (!job.succeeded()) continue;
      const auto point = readCell(job.result, to);
      FUZZ_CHECK(point && cellText(*point, to) == job.result);
    }
  }
  return 0;
}
