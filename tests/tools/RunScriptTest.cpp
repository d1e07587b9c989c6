// ./run --help; the package step every script takes (tools/deps.sh) against a stand-in apt-get;
// and the demo launcher behind ./run --demo: it waits for the simulator before reading its port,
// and a signal leaves neither the simulator nor its scratch folder behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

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

// Runs `script` in bash with `dir` first on the PATH (where a test keeps its stand-ins for id,
// dpkg-query and apt-get); the status and what it printed on both streams.
std::pair<int, std::string> runShell(const fs::path& dir, const std::string& script) {
  const std::string command = "PATH='" + dir.string() + "':\"$PATH\" bash -c '" + script + "' 2>&1";
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  for (std::size_t got; pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  const int status = pipe ? pclose(pipe) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

void writeScript(const fs::path& path, const std::string& body) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(("#!/bin/sh\n" + body).c_str(), f);
  std::fclose(f);
  fs::permissions(path, fs::perms::owner_all);
}

// apt-get asks before it installs packages that pull in others, and answers --assume-no with
// status 1: that is the plan, not a failure. What dpkg prints while installing stays in a log;
// a failure of apt says why in one line with the command to run by hand, and without root the
// command is named, not run.
TEST(DepsScript, MissingPackagesAreInstalledOrNamedInOneLine) {
  struct Case {
    const char* name;
    const char* uid;
    const char* install;  // what the stand-in apt-get does when asked to install for real
    int status;
    std::vector<std::string> says, never;
  } cases[] = {
      {"installed", "0", "echo 'Selecting previously unselected package pkg-a.'; exit 0", 0,
       {"installing 2 Debian packages to test (5 packages in all with what they need, 4,567 kB to download, 12.3 MB "
        "on disk): pkg-a pkg-b",
        "Tessary: installed.", "after"},
       {"Selecting previously"}},
      {"apt fails", "0", "echo 'E: Unable to locate package pkg-b'; exit 100", 1,
       {"Tessary: apt-get install failed: E: Unable to locate package pkg-b",
        "Run as root by hand: apt-get install --no-install-recommends pkg-a pkg-b"},
       {"after"}},
      {"not root", "1000", "exit 0", 1,
       {"Install them as root with", "apt-get update && apt-get install --no-install-recommends pkg-a pkg-b"},
       {"after", "reading the package lists"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char scratch[] = "/tmp/tessary-deps-XXXXXX";
    const fs::path dir = mkdtemp(scratch);
    writeScript(dir / "id", std::string("echo ") + c.uid + "\n");
    writeScript(dir / "dpkg-query", "exit 1\n");
    writeScript(dir / "apt-get",
                "case \"$*\" in\n"
                "  *update*) exit 0 ;;\n"
                "  *--assume-no*) echo '0 upgraded, 5 newly installed, 0 to remove and 0 not upgraded.';"
                " echo 'Need to get 4,567 kB of archives.';"
                " echo 'After this operation, 12.3 MB of additional disk space will be used.';"
                " echo 'Do you want to continue? [Y/n] Abort.'; exit 1 ;;\n"
                "  *) " + std::string(c.install) + " ;;\n"
                "esac\n");
    const auto [status, out] = runShell(
        dir, "set -euo pipefail; TMPDIR=" + dir.string() + "; . " TESSARY_SOURCE_DIR
             "/tools/deps.sh; tessary_ensure_packages \"to test\" pkg-a pkg-b; echo after");
    EXPECT_EQ(status, c.status) << out;
    for (const std::string& text : c.says) EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    for (const std::string& text : c.never) EXPECT_EQ(out.find(text), std::string::npos) << text << "\n" << out;
    fs::remove_all(dir);
  }
}

// --render-windows names every picture it wrote and ends with 0 when it wrote all it drew,
// however many that is; where it cannot write them, 1.
TEST(RenderWindows, ExitsZeroWhenEveryPictureItDrawsIsWritten) {
  char scratch[] = "/tmp/tessary-render-XXXXXX";
  const fs::path dir = mkdtemp(scratch);
  const std::string program = buildDir() + "/app/tessary";
  auto render = [&](const fs::path& into) {
    return runShell(dir, "QT_QPA_PLATFORM=offscreen \"" + program + "\" --render-windows \"" + into.string() + "\"");
  };
  const auto [status, out] = render(dir / "pictures");
  EXPECT_EQ(status, 0) << out;
  std::size_t pictures = 0;
  for (const auto& entry : fs::directory_iterator(dir / "pictures")) {
    pictures += entry.path().extension() == ".png";
    EXPECT_NE(out.find(entry.path().filename().string()), std::string::npos) << entry.path();
  }
  EXPECT_GT(pictures, 10u);
  std::FILE* blocker = std::fopen((dir / "file").c_str(), "w");  // a file where the folder would go
  std::fclose(blocker);
  EXPECT_EQ(render(dir / "file" / "pictures").first, 1);
  fs::remove_all(dir);
}

// Without a window system the window says so in one line, and what to use instead, with status
// 2: no display named, or one that does not answer.
TEST(WindowStart, NoDisplayIsSaidInOneLine) {
  const std::string program = buildDir() + "/app/tessary";
  for (const char* display : {"", "DISPLAY=:97 "}) {
    SCOPED_TRACE(display);
    const auto [status, out] =
        runShell("/nonexistent", std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") + display + "\"" +
                                     program + "\"");
    EXPECT_EQ(status, 2) << out;
    EXPECT_EQ(out.rfind("tessary: 没有可用的图形界面", 0), 0u) << out;
    EXPECT_NE(out.find("tessary-cli --help"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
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
      setenv("XDG_DATA_HOME", tmp.c_str(), 1);  // where a menu entry would go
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
    EXPECT_FALSE(fs::exists(tmp / "applications")) << "the demo writes no menu entry";
    EXPECT_EQ(MapServiceClient::fetch(ping).error, 711) << "the simulator is gone";
    fs::remove_all(tmp);
  }
}

}  // namespace
}  // namespace tessary
