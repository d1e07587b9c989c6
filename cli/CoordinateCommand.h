#pragma once
// What convert and geocode share: a coordinate page's run on the command line, its input
// streamed into the store and its list streamed out of it.

#include <memory>
#include <optional>
#include <string>

#include "cli/RunCommand.h"
#include "coords/CoordinateRun.h"
#include "io/TextInput.h"

namespace tessary::cli {

class CoordinateProgress;

class CoordinateCommand : public RunCommand {
 public:
  CoordinateCommand(std::string name, std::string description, CoordinatePage page);
  ~CoordinateCommand() override;
  // -i and the run options.
  void addOptions(CLI::App& app) override;

 protected:
  CoordinatePage page_;
  int sourceCode_ = 0;  // 0: --from not given (the page's default, or the stored run's)

 private:
  std::string list() const override;
  std::string work() const override;
  bool open() override;
  std::string differs(RunRecord& last) override;
  std::string start() override;
  std::string resume() override;
  void waitForRun() override;
  bool afterRun() override;
  ListRows rows() override;
  RunOutcome outcome() const override;
  bool canGoOn() const override;

  // The input's lines for the run; an input refused midway stops it.
  TextSource lines();
  bool inputFailed() const { return in_ && in_->failed(); }

  std::string input_;  // -i; empty: standard input
  RunOptions runOptions_;
  std::unique_ptr<CoordinateProgress> progress_;
  std::optional<CoordinateRun> run_;
  std::unique_ptr<TextInput> in_;  // none when --resume takes the lines from the store
};

}  // namespace tessary::cli
