// tessary-cli convert: the Tencent or Baidu coordinate conversion page on the command line.

#include <memory>

#include "cli/Command.h"
#include "cli/CoordinateCommand.h"

namespace tessary::cli {
namespace {

struct Convert {
  std::string to, from;
  CoordinateCommand command;
};

CommandRun setup(CLI::App& app) {
  auto convert = std::make_shared<Convert>();
  app.add_option("--to", convert->to, "the system to convert into: the Tencent or the Baidu page")
      ->required()
      ->check(CLI::IsMember({"tencent", "baidu"}));
  app.add_option("--from", convert->from,
                 "the input's system: gps|sogou|baidu|mapbar|google|sogou-mercator to Tencent (default google), "
                 "gps|google to Baidu (default google)");
  addCoordinateOptions(app, convert->command);
  return [convert] {
    CoordinateCommand& command = convert->command;
    command.page = convert->to == "baidu" ? CoordinatePage::BaiduConversion : CoordinatePage::TencentConversion;
    command.words = "convert --to " + convert->to;
    if (!convert->from.empty()) {
      std::string names;
      for (const SourceChoice& choice : sourceChoices(command.page)) {
        if (convert->from == choice.name) command.sourceCode = choice.code;
        names += names.empty() ? choice.name : std::string("|") + choice.name;
      }
      if (!command.sourceCode) {
        Console().line("--to " + convert->to + " takes --from " + names);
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
