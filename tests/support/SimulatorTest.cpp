#include "support/SimulatorTest.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "net/Exchange.h"
#include "net/Pacer.h"

namespace tessary::testing {

std::unique_ptr<MapSim> SimulatorTest::sim_;

void SimulatorTest::SetUpTestSuite() {
  sim_ = std::make_unique<MapSim>();
  sim_->becomeServiceBase();
}

void SimulatorTest::TearDownTestSuite() { sim_.reset(); }

void SimulatorTest::SetUp() {
  // Pacing is tested on its own; elsewhere it would only slow the runs down, and so would the
  // full waits between retries.
  Pacer::setAllPaced(false);
  Exchange::setFirstRetryWaitMs(20);
}

RunStore& SimulatorTest::freshStore() {
  stores_.push_back(std::make_unique<SqliteStore>(":memory:"));
  return *stores_.back();
}

void SimulatorTest::TearDown() {
  Pacer::setAllPaced(true);
  Exchange::setFirstRetryWaitMs(500);
}

void CommandTest::SetUp() {
  SimulatorTest::SetUp();
  char name[] = "/tmp/tessary-cli-XXXXXX";
  dir_ = mkdtemp(name);
}

void CommandTest::TearDown() {
  std::filesystem::remove_all(dir_);
  SimulatorTest::TearDown();
}

void CommandTest::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(file(name), std::ios::binary) << bytes;
}

std::string CommandTest::slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string CommandTest::commandLine(const std::string& args, const std::string& env, const std::string& streams) const {
  // Throwaway stores a command keeps go to the scratch folder too.
  return shellPrefix_ + "env -u TESSARY_TENCENT_KEY -u TESSARY_BAIDU_KEY TMPDIR=" + dir_.string() + " TESSARY_KEYS_INI=" +
         file("none.ini") + " TESSARY_SERVICE_BASE=" + sim_->base() + " " + env + " " TESSARY_CLI_PATH " " + args +
         " " + streams;
}

CommandTest::Outcome CommandTest::cli(const std::string& args, const std::string& input, const std::string& env) {
  write("stdin", input);
  const std::string command =
      commandLine(args, env, "<" + file("stdin") + " >" + file("stdout") + " 2>" + file("stderr"));
  Outcome o;
  int raw = std::system(command.c_str());
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = slurp(file("stdout"));
  o.err = slurp(file("stderr"));
  return o;
}

pid_t CommandTest::startCli(const std::string& args, const std::string& env) {
  const std::string command =
      "exec " + commandLine(args, env, "</dev/null >" + file("background.out") + " 2>" + file("background.err"));
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
    } else if (c != '\r') {
      field += c;
    }
  }
  return rows;
}

}  // namespace tessary::testing
