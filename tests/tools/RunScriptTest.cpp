// ./run --help, and the demo launcher behind ./run --demo: it waits for the simulator before
// reading its port, and a signal leaves neither the simulator nor its scratch folder behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "net/MapServiceClient.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

std::string buildDir() {
  std::string sim = TESSARY_MAPSIM_PATH;
  return sim.substr(0, sim.rfind("/tools/mapsim/"));
}

TEST(RunScript, HelpPrintsItsUsageWithoutStartingAnything) {
  std::string out;
  std::FILE* pipe = popen("env -u DISPLAY -u WAYLAND_DISPLAY '" TESSARY_SOURCE_DIR "/run' --help 2>&1", "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_NE(out.find("./run --demo"), std::string::npos) << out;
  EXPECT_NE(out.find("--render-windows DIR"), std::string::npos) << out;
}

TEST(DemoScript, ASignalLeavesNothingBehind) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    char scratch[] = "/tmp/tessary-demo-XXXXXX";
    const fs::path tmp = mkdtemp(scratch);
    fs::create_directory(tmp / "tmp");
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(err[1], STDERR_FILENO);
      close(err[0]);
      setenv("TMPDIR", (tmp / "tmp").c_str(), 1);
      setenv("XDG_DATA_HOME", tmp.c_str(), 1);  // the program's desktop entry
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      signal(SIGINT, SIG_DFL);
      execl(TESSARY_SOURCE_DIR "/tools/demo.sh", "demo.sh", buildDir().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(err[1]);
    // The launcher names the simulator's port once the simulator listens.
    std::string said;
    std::smatch port;
    const std::regex started("demo: map services simulated at (http://127\\.0\\.0\\.1:[0-9]+)\n");
    char c;
    while (!std::regex_search(said, port, started) && read(err[0], &c, 1) == 1) said += c;
    ASSERT_FALSE(port.empty()) << said;
    const std::string base = port[1];
    WebRequest ping;
    ping.url = base + "/echo";
    EXPECT_TRUE(MapServiceClient::fetch(ping).ok()) << "the simulator answers";
    // The launcher's scratch folder; the program may add its own (Qt's runtime folder) beside it.
    const fs::path scratchDir = [&] {
      for (const auto& entry : fs::directory_iterator(tmp / "tmp"))
        if (fs::exists(entry.path() / "keys.ini")) return entry.path();
      return fs::path();
    }();
    EXPECT_FALSE(scratchDir.empty()) << "the demo keeps its keys in a scratch folder";

    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(err[0]);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_FALSE(fs::exists(scratchDir)) << "the scratch folder is gone";
    EXPECT_EQ(MapServiceClient::fetch(ping).error, 711) << "the simulator is gone";
    fs::remove_all(tmp);
  }
}

}  // namespace
}  // namespace tessary
