// The command line's store: a run killed or stopped goes on with --store FILE --resume and its
// output holds the whole list; inputs that differ are refused; what a run could not finish
// ends with status 3.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "collect/PlaceSim.h"
#include "coords/SimControl.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

using testing::configureKey;
using testing::configureTag;
using testing::freshKey;
using testing::freshWord;
using testing::parseCsv;
using testing::placeLog;
using testing::requestLog;

class ResumeCommandTest : public testing::CommandTest {
 protected:
  // Coordinate lines lat,lng, all different.
  std::string lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(30 + i / 100) + "." + std::to_string(1000 + i % 100) + ",116.4\n";
    return text;
  }
  // Waits until `seen` says the run is under way, then kills it as a crash would.
  // Bounded, however loaded the machine: a run that never gets there fails the test, not hangs it.
  void killWhen(pid_t pid, const std::function<bool()>& seen) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    bool got = false;
    while (!(got = seen()) && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, SIGKILL);
    EXPECT_TRUE(got) << "the run never got under way";
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";
  }
};

TEST_F(ResumeCommandTest, AKilledRunGoesOnAndItsOutputHoldsTheWholeList) {
  struct Case {
    std::string command;
    std::function<std::size_t()> requests;  // what the simulator has seen of the run
  };
  const std::string key = freshKey(), word = freshWord("咖啡", 200);
  configureKey(*sim_, key, "latency=100&rate=0");
  configureTag(*sim_, word, "latency=100");
  write("in.txt", lines(150));
  const Case cases[] = {
      {"geocode --key " + key + " -i " + file("in.txt"), [&] { return requestLog(*sim_, key).size(); }},
      {"collect --city 北京 --city 上海 --keyword " + word, [&] { return placeLog(*sim_, word).size(); }},
  };
  for (const Case& c : cases) {
    // The whole list, from a run nobody stopped.
    Outcome whole = cli(c.command + " --rate 1000");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::size_t before = c.requests();

    const std::string store = file("run.db");
    pid_t pid = startCli(c.command + " --rate 20 --store " + store + " -o " + file("out.csv"));
    killWhen(pid, [&] { return c.requests() >= before + 10; });
    EXPECT_FALSE(std::filesystem::exists(file("out.csv")));

    Outcome resumed = cli(c.command.substr(0, c.command.find(' ')) + (c.command.starts_with("geocode") ? " --key " + key : "") +
                          " --rate 1000 --store " + store + " --resume -o " + file("out.csv"));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    const std::string csv = slurp(file("out.csv"));
    EXPECT_EQ(parseCsv(csv.substr(3)), parseCsv(whole.out)) << c.command;
    std::filesystem::remove_all(store);
    std::filesystem::remove(file("out.csv"));
  }
}

TEST_F(ResumeCommandTest, NoKeyLeftEndsWithStatus3AndTheThrowawayStoreGoesOn) {
  const std::string key = freshKey();
  configureKey(*sim_, key, "quota=4&rate=0");
  Outcome first = cli("geocode --key " + key + " --rate 1000", lines(10));
  EXPECT_EQ(first.status, 3) << first.err;
  EXPECT_NE(first.err.find("没有可用的密钥"), std::string::npos) << first.err;
  auto rows = parseCsv(first.out);
  ASSERT_EQ(rows.size(), 11u) << "the rows so far, the others still waiting";
  // Which four rows the quota answered depends on the order the requests arrived in.
  EXPECT_EQ(std::count_if(rows.begin() + 1, rows.end(), [](const auto& row) { return row[3] == "等待解析"; }), 6);
  // The hint names the store it kept, without the key.
  const std::string marker = "--store ";
  const std::size_t at = first.err.find(marker);
  ASSERT_NE(at, std::string::npos) << first.err;
  const std::string store = first.err.substr(at + marker.size(), first.err.find(" --resume") - at - marker.size());
  EXPECT_TRUE(std::filesystem::exists(store)) << store;
  EXPECT_EQ(first.err.find(key), std::string::npos);

  configureKey(*sim_, key, "quota=-1");
  const std::size_t asked = requestLog(*sim_, key).size();
  Outcome resumed = cli("geocode --key " + key + " --store " + store + " --resume");
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  rows = parseCsv(resumed.out);
  ASSERT_EQ(rows.size(), 11u);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], std::to_string(i));
    EXPECT_EQ(rows[i][3], "解析成功");
  }
  EXPECT_EQ(requestLog(*sim_, key).size() - asked, 6u) << "only the rows without an address are asked";
}

TEST_F(ResumeCommandTest, InputsThatDifferFromTheStoredRunAreRefused) {
  const std::string key = freshKey(), store = file("run.db");
  configureKey(*sim_, key, "quota=0");
  write("in.txt", lines(3));
  write("other.txt", lines(4));
  ASSERT_EQ(cli("convert --to tencent --from gps --key " + key + " -i " + file("in.txt") + " --store " + store).status, 3);
  testing::configurePlaceKey(*sim_, key, "quota=0");
  ASSERT_EQ(cli("collect --service tencent --city 合肥 --keyword 茶 --key " + key + " --store " + store).status, 3);

  struct Case {
    std::string args, differs;
  } cases[] = {
      {"convert --to tencent --from gps -i " + file("other.txt"), "坐标行"},
      {"convert --to tencent --from mapbar", "--from"},
      {"collect --service amap", "--service"},
      {"collect --city 上海", "城市"},
      {"collect --keyword 书", "关键词"},
      {"collect --complete", "--complete"},
  };
  for (const Case& c : cases) {
    Outcome o = cli(c.args + " --key " + key + " --store " + store + " --resume");
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_NE(o.err.find("中的" + std::string(c.args.starts_with("collect") ? "采集" : "运行") + "不同（" + c.differs + "）"),
              std::string::npos)
        << c.args << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.args;
  }
  EXPECT_EQ(cli("geocode --key k --store " + store + " --resume").status, 2) << "no run of that page";
  EXPECT_EQ(cli("geocode --key k --store " + file("missing.db") + " --resume").status, 2);
  EXPECT_FALSE(std::filesystem::exists(file("missing.db")));
  EXPECT_EQ(cli("geocode --key k --resume").status, 2) << "--resume needs --store";
}

}  // namespace
}  // namespace tessary
