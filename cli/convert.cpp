// tessary-cli convert: the Tencent or Baidu coordinate conversion page on the command line.

#include <memory>
#include <string>

#include "cli/CoordinateCommand.h"

namespace tessary::cli {
namespace {

// The Tencent or the Baidu conversion page, by --to.
class Convert : public CoordinateCommand {
 public:
  Convert()
      : CoordinateCommand("convert", "coordinates converted by the Tencent or Baidu service (keys needed)",
                          CoordinatePage::TencentConversion) {}

  void addOptions(CLI::App& app) override {
    app.add_option("--to", to_, "the system to convert into: the Tencent or the Baidu page")
        ->required()
        ->check(CLI::IsMember({"tencent", "baidu"}));
    app.add_option("--from", from_,
                   "the input's system: gps|sogou|baidu|mapbar|google|sogou-mercator to Tencent (default google), "
                   "gps|google to Baidu (default google)");
    CoordinateCommand::addOptions(app);
  }

 private:
  bool prepare() override {
    page_ = to_ == "baidu" ? CoordinatePage::BaiduConversion : CoordinatePage::TencentConversion;
    if (from_.empty()) return true;
    std::string names;
    for (const SourceChoice& choice : sourceChoices(page_)) {
      if (from_ == choice.name) sourceCode_ = choice.code;
      names += names.empty() ? choice.name : std::string("|") + choice.name;
    }
    if (!sourceCode_) console.line("--to " + to_ + " takes --from " + names);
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
