#pragma once
// Fixtures for tests that run against the simulator: one simulator per suite, made the
// service base; pacing off and short waits between retries while a test runs.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/SqliteStore.h"
#include "support/MapSim.h"

namespace tessary::testing {

class SimulatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A store of its own in memory, for one job or run; it lasts as long as the test.
  RunStore& freshStore();

  static std::unique_ptr<MapSim> sim_;
  std::vector<std::unique_ptr<SqliteStore>> stores_;
};

// Runs tessary-cli against the suite's simulator, in a scratch folder of its own.
class CommandTest : public SimulatorTest {
 protected:
  struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
  };

  void SetUp() override;
  void TearDown() override;

  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const;
  static std::string slurp(const std::string& path);
  // tessary-cli ARGS with `input` on standard input. `env` goes before the command as
  // NAME=value words; key variables and the keys file are cleared unless given there.
  Outcome cli(const std::string& args, const std::string& input = "", const std::string& env = "");
  // The same started in the background, its standard input empty; its process id.
  pid_t startCli(const std::string& args, const std::string& env = "");

  std::filesystem::path dir_;
  std::string shellPrefix_;  // shell words run before the command ("ulimit -f 100;")

 private:
  std::string commandLine(const std::string& args, const std::string& env, const std::string& streams) const;
};

// The command line's CSV output read back into rows.
std::vector<std::vector<std::string>> parseCsv(const std::string& text);

}  // namespace tessary::testing
