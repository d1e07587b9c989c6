// tessary-cli convert: the Tencent or Baidu coordinate conversion page on the command line.

#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/CoordinateCommand.h"

namespace tessary::cli {
namespace {

struct Convert {
  std::string to, from;
  CoordinateCommand command;
};

// The sources' names of a page, as "gps|google".
std::string sourceNames(const CoordinatePageRecord& page) {
  std::string names;
  for (const CoordinateSource& source : page.sources) names += (names.empty() ? "" : "|") + std::string(source.name);
  return names;
}

CommandRun setup(CLI::App& app) {
  auto convert = std::make_shared<Convert>();
  // The conversion pages are the coordinate pages with a name for --to.
  std::vector<std::string> targets;
  std::string fromHelp = "the input's system:";
  for (const CoordinatePageRecord& page : coordinatePages()) {
    if (!page.name) continue;
    targets.emplace_back(page.name);
    fromHelp += std::string(targets.size() > 1 ? "," : "") + " " + sourceNames(page) + " with --to " + page.name +
                " (default " + page.source(0)->name + ")";
  }
  app.add_option("--to", convert->to, "the system to convert into: the Tencent or the Baidu page")
      ->required()
      ->check(CLI::IsMember(targets));
  app.add_option("--from", convert->from, fromHelp);
  addCoordinateOptions(app, convert->command);
  return [convert] {
    CoordinateCommand& command = convert->command;
    for (const CoordinatePageRecord& page : coordinatePages())
      if (page.name && convert->to == page.name) command.page = page.page;
    command.words = "convert --to " + convert->to;
    if (!convert->from.empty()) {
      const CoordinatePageRecord& page = coordinatePageRecord(command.page);
      for (const CoordinateSource& source : page.sources)
        if (convert->from == source.name) command.sourceCode = source.code;
      if (!command.sourceCode) {
        Console().line("--to " + convert->to + " takes --from " + sourceNames(page));
        return 2;
      }
    }
    return runCoordinateCommand(command);
  };
}

CommandRegistration registration("convert", "coordinates converted by the Tencent or Baidu service (keys needed)",
                                 setup);

}  // namespace
}  // namespace tessary::cli
