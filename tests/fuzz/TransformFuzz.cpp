// The offline transform's reading of its input, run as tessary-cli runs it (cli/transform.cpp),
// on any bytes. Line 1 picks the systems (the first two of wgs84, gcj02, bd09, bd09mc in it,
// else wgs84 and gcj02), "lat-first" and the output (csv, geojson, kml, xls or xlsx); the rest
// is the input file. The command ends with status 0 or 1 and its file is written (a cell too
// long for a workbook is cut, not refused; only a workbook refuses a line wider than its sheet,
// with status 1), unless the input is no text or holds a line too long: status 2, and nothing
// written.

#include <algorithm>
#include <array>

#include "Command.h"
#include "Fuzz.h"
#include "geo/Transform.h"
#include "io/TextInput.h"

namespace tessary::cli {
// The transform as tessary-cli runs it: its options parsed from `args`, then the command.
int transformCommand(const std::vector<std::string>& args) {
  const std::unique_ptr<Command> transform = makeTransform();
  CLI::App app;
  transform->addOptions(app);
  std::vector<const char*> argv{"transform"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  app.parse(static_cast<int>(argv.size()), argv.data());
  return transform->execute();
}
}  // namespace tessary::cli

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::array<std::string_view, 5> kFormats{"csv", "geojson", "kml", "xls", "xlsx"};
  std::string_view input = fuzz::text(data, size);
  std::vector<std::string> systems;
  std::string format = "csv";
  bool latFirst = false;
  for (const std::string& word : fuzz::split(fuzz::takeLine(input), ' ')) {
    if (coordSystemFromName(word))
      systems.push_back(word);
    else if (word == "lat-first")
      latFirst = true;
    else if (std::find(kFormats.begin(), kFormats.end(), word) != kFormats.end())
      format = word;
  }
  const std::string out = (fuzz::scratchFolder() / ("out." + format)).string();
  const std::string in = fuzz::writeScratch("in.csv", input);
  std::vector<std::string> args{"--from", systems.size() > 0 ? systems[0] : "wgs84",
                                "--to",   systems.size() > 1 ? systems[1] : "gcj02",
                                "-i",     in,
                                "-o",     out};
  if (latFirst) args.push_back("--lat-first");

  // Bytes that are no text (a NUL, a UTF-16 mark) or a line too long are refused, wherever they
  // stand, and nothing is written.
  std::string refusal;
  bool text = false;
  if (auto reader = TextInput::open(in, refusal, kCoordinateLine)) {
    std::string block;
    while (reader->next(block)) {
    }
    text = !reader->failed();
  }
  const int status = cli::transformCommand(args);
  FUZZ_CHECK(text ? status == 0 || status == 1 : status == 2);
  const bool workbook = format == "xls" || format == "xlsx";
  FUZZ_CHECK(text ? std::filesystem::exists(out) || (workbook && status == 1) : !std::filesystem::exists(out));
  std::filesystem::remove(out);
  return 0;
}
