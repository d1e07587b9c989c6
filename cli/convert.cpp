// tessary-cli convert: the Tencent or Baidu coordinate conversion page on the command line.

#include <memory>
#include <string>
#include <vector>

#include "cli/CoordinateCommand.h"

namespace tessary::cli {
namespace {

// The sources' names of a page, as "gps|google".
std::string sourceNames(const CoordinatePageRecord& page) {
  std::string names;
  for (const CoordinateSource& source : page.sources) names += (names.empty() ? "" : "|") + std::string(source.name);
  return names;
}

// The conversion pages are the coordinate pages with a name for --to.
class Convert : public CoordinateCommand {
 public:
  Convert()
      : CoordinateCommand("convert", "coordinates converted by the Tencent or Baidu service (keys needed)",
                          CoordinatePage::TencentConversion) {}

  void addOptions(CLI::App& app) override {
    std::vector<std::string> targets;
    std::string fromHelp = "the input's system:";
    for (const CoordinatePageRecord& page : coordinatePages()) {
      if (!page.name) continue;
      targets.emplace_back(page.name);
      fromHelp += std::string(targets.size() > 1 ? "," : "") + " " + sourceNames(page) + " with --to " + page.name +
                  " (default " + page.source(0)->name + ")";
    }
    app.add_option("--to", to_, "the system to convert into: the Tencent or the Baidu page")
        ->required()
        ->check(CLI::IsMember(targets));
    app.add_option("--from", from_, fromHelp);
    CoordinateCommand::addOptions(app);
  }

 private:
  bool prepare() override {
    for (const CoordinatePageRecord& page : coordinatePages())
      if (page.name && to_ == page.name) page_ = page.page;
    if (from_.empty()) return true;
    const CoordinatePageRecord& page = coordinatePageRecord(page_);
    for (const CoordinateSource& source : page.sources)
      if (from_ == source.name) sourceCode_ = source.code;
    if (!sourceCode_) console.line("--to " + to_ + " takes --from " + sourceNames(page));
    return sourceCode_ != 0;
  }

  std::string words() const override { return "convert --to " + to_; }

  std::string to_, from_;
};

}  // namespace

std::unique_ptr<Command> makeConvert() {
  return std::make_unique<Convert>();
}

}  // namespace tessary::cli
