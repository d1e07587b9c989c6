// The command line's store under faults from outside: a damaged file, another program's
// database, a second process on the same file (by any name), a disk that fills while the input is
// read in, and another program reading the file while a run writes. Each ends with a message and
// its exit status, and nothing is lost.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "coords/SimControl.h"
#include "store/Sqlite.h"
#include "support/SimulatorTest.h"
#include "support/StoreFiles.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::configureKey;
using testing::freshKey;
using testing::parseCsv;
using testing::requestLog;

class StoreCommandTest : public testing::CommandTest {
 protected:
  // Latitude first, all different.
  static std::string lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
      text += "39." + std::to_string(200000 + i) + ",116." + std::to_string(100000 + i) + "\n";
    return text;
  }
  static int waitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Bounded, however loaded the machine: what never comes fails the test, not hangs it.
  static void waitUntil(const std::function<bool()>& seen) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!seen())
      if (std::chrono::steady_clock::now() > giveUp) {
        ADD_FAILURE() << "waited five minutes for the run";
        return;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
  }
  // What the hint at a run's end says to run ("convert ... --resume 3"), after "tessary-cli ".
  static std::string hint(const std::string& err) {
    const std::size_t at = err.find("继续：tessary-cli ");
    if (at == std::string::npos) return "";
    const std::size_t from = at + std::string("继续：tessary-cli ").size();
    return err.substr(from, err.find('\n', from) - from);
  }
};

TEST_F(StoreCommandTest, ADamagedStoreEndsWithItsNameAndIsNeverWritten) {
  const std::string key = freshKey(), store = file("r.db");
  configureKey(*sim_, key, "rate=0");
  write("in.txt", lines(1000));
  const std::string convert = "convert --to tencent --key " + key + " --rate 1000 -i " + file("in.txt");
  ASSERT_EQ(cli(convert + " --store " + store + " -o " + file("first.csv")).status, 0);
  ASSERT_GT(fs::file_size(store), 45000u);
  testing::damageStoreFile(store);
  const std::string damaged = slurp(store);

  for (const std::string& again : {convert + " --store " + store, convert + " --store " + store + " --resume"}) {
    Outcome o = cli(again + " -o " + file("out.csv"));
    EXPECT_EQ(o.status, 2) << again << "\n" << o.err;
    EXPECT_NE(o.err.find("存储文件“" + store + "”已损坏"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("请换一个存储文件"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(file("out.csv")));
    EXPECT_EQ(slurp(store), damaged) << "the damaged file stays as it was, for a look at it";
  }
  // Another file takes the run, and the first output stays whole.
  Outcome elsewhere = cli(convert + " --store " + file("other.db"));
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_EQ(parseCsv(elsewhere.out), parseCsv(slurp(file("first.csv")).substr(3)));
}

TEST_F(StoreCommandTest, ASecondProcessOnTheStoreIsRefusedAndResumeTakesTheRunItNames) {
  const std::string key = freshKey(), store = file("r.db");
  write("in.txt", lines(60));
  write("other.txt", lines(5));
  const std::string convert = "convert --to tencent --key " + key + " --rate 1000 -i " + file("in.txt");
  // A run under way (its one request answered slowly), stopped with Ctrl-C: its hint.
  auto startAndStop = [&](const std::function<void()>& meanwhile) {
    configureKey(*sim_, key, "rate=0&latency=3000");
    const std::size_t asked = requestLog(*sim_, key).size();
    pid_t run = startCli(convert + " --store " + store + " -o " + file("first.csv"));
    waitUntil([&] { return requestLog(*sim_, key).size() > asked; });
    meanwhile();
    kill(run, SIGINT);
    EXPECT_EQ(waitFor(run), 3);
    configureKey(*sim_, key, "latency=0");
    return hint(slurp(file("background.err")));
  };

  const std::string firstHint = startAndStop([&] {
    Outcome second = cli(convert + " --store " + store + " -o " + file("second.csv"));
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, "存储文件正被另一个运行使用：" + store + "\n");
    EXPECT_FALSE(fs::exists(file("second.csv")));
    EXPECT_EQ(cli(convert + " --store " + store + " --resume").status, 2) << "a run is not continued beside itself";
  });
  ASSERT_NE(firstHint.find("--resume "), std::string::npos) << "the hint names the run: " << firstHint;

  // A later run on the same file replaces the first: the first one's hint continues nothing.
  ASSERT_EQ(cli("convert --to tencent --key " + key + " -i " + file("other.txt") + " --store " + store).status, 0);
  Outcome stale = cli(firstHint + " --key " + key);
  EXPECT_EQ(stale.status, 2) << stale.err;
  EXPECT_NE(stale.err.find("已不能继续"), std::string::npos) << stale.err;
  EXPECT_EQ(stale.out, "");

  // The hint of the file's own last run goes on with exactly that run.
  const std::string lastHint = startAndStop([] {});
  Outcome goesOn = cli(lastHint + " --key " + key);
  EXPECT_EQ(goesOn.status, 0) << goesOn.err;
  EXPECT_EQ(parseCsv(goesOn.out).size(), 61u) << "the whole list of that run";
}

// The store file is one run's whatever name reaches it: a second run through a symbolic or a
// hard link to it is refused while the first goes on, and the first run's list holds its own
// lines alone. Once it has ended, the other name takes the file like any.
TEST_F(StoreCommandTest, ASecondRunThroughAnotherNameOfTheStoreIsRefused) {
  const std::string key = freshKey(), store = file("r.db"), link = file("link.db");
  write("in.txt", lines(60));
  write("other.txt", "22.5,114.1\n22.6,114.2\n");
  const std::string convert = "convert --to tencent --key " + key + " --rate 1000 -i ";
  struct Name {
    const char* what;
    void (*make)(const fs::path& to, const fs::path& link);
  };
  const Name names[] = {
      {"a symbolic link", [](const fs::path& to, const fs::path& link) { fs::create_symlink(to, link); }},
      {"a hard link", [](const fs::path& to, const fs::path& link) { fs::create_hard_link(to, link); }},
  };
  for (const Name& name : names) {
    SCOPED_TRACE(name.what);
    configureKey(*sim_, key, "rate=0&latency=2000");
    const std::size_t asked = requestLog(*sim_, key).size();
    pid_t first = startCli(convert + file("in.txt") + " --store " + store + " -o " + file("first.csv"));
    waitUntil([&] { return requestLog(*sim_, key).size() > asked; });
    name.make(store, link);

    Outcome second = cli(convert + file("other.txt") + " --store " + link + " -o " + file("second.csv"));
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, "存储文件正被另一个运行使用：" + link + "\n");
    EXPECT_FALSE(fs::exists(file("second.csv")));
    for (const std::string& beside : testing::filesIn(dir_.string()))
      EXPECT_TRUE(!beside.ends_with(".lock") && !beside.starts_with("link.db-")) << beside << ": the refused run's";
    EXPECT_EQ(waitFor(first), 0) << slurp(file("background.err"));
    const auto rows = parseCsv(slurp(file("first.csv")).substr(3));
    ASSERT_EQ(rows.size(), 61u);
    const auto given = parseCsv(lines(60));
    for (std::size_t i = 0; i < given.size(); ++i)
      EXPECT_EQ(rows[i + 1].at(1), given[i][0] + "," + given[i][1]) << "row " << i + 1;

    configureKey(*sim_, key, "latency=0");
    Outcome later = cli(convert + file("other.txt") + " --store " + link);
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(testing::readStoreElsewhere(store, "tencent-convert"), 2) << "the same file, through the link";
    for (const std::string& made : {store, link, file("first.csv")}) fs::remove(made);
  }
}

// A --store naming another program's database (a mistyped name) or a store of a newer Tessary is
// refused before anything is written: exit status 2, the file byte for byte as it was, nothing
// made beside it and nothing sent.
TEST_F(StoreCommandTest, AStoreFileThisProgramMustNotUseIsRefusedUntouched) {
  const std::string key = freshKey(), store = file("r.db");
  configureKey(*sim_, key, "rate=0");
  write("in.txt", lines(10));
  const std::string convert = "convert --to tencent --key " + key + " --rate 1000 -i " + file("in.txt") + " --store " +
                              store + " -o " + file("out.csv");
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string says;
  };
  const Case cases[] = {
      {"another program's database", [&] { testing::makeForeignDatabase(store); },
       "存储文件“" + store +
           "”不是Tessary的存储文件（另一个程序的SQLite数据库，有表notes），未作任何改动；请换一个文件名"},
      {"another program's database in WAL mode", [&] { testing::makeForeignDatabase(store, true); },
       "不是Tessary的存储文件"},
      {"a store of a newer Tessary",
       [&] {
         { SqliteStore made(store); }
         sqlite::Database db(store);
         const int newer = SqliteStore::layoutVersion() + 1;
         db.exec(("PRAGMA journal_mode=DELETE; PRAGMA user_version = " + std::to_string(newer)).c_str());
       },
       "存储文件“" + store + "”由更新版本的Tessary写成"},
  };
  for (const char* stream : {"stdin", "stdout", "stderr"}) write(stream, "");  // the command's own
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const std::string before = slurp(store);
    const std::set<std::string> files = testing::filesIn(dir_.string());
    for (const std::string& again : {convert, convert + " --resume"}) {
      Outcome o = cli(again);
      EXPECT_EQ(o.status, 2) << again;
      EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
      EXPECT_TRUE(slurp(store) == before) << again << ": the file changed";
      EXPECT_EQ(testing::filesIn(dir_.string()), files) << again << ": nothing beside the file, no output";
    }
    fs::remove(store);
  }
  EXPECT_TRUE(requestLog(*sim_, key).empty());
}

TEST_F(StoreCommandTest, AStoreThatFillsTheDiskWhileTheInputIsReadStartsNoRun) {
  const std::string key = freshKey(), store = file("r.db");
  configureKey(*sim_, key, "rate=0");
  write("in.txt", lines(100000));
  const std::string convert = "convert --to tencent --key " + key + " --rate 1000 -i " + file("in.txt");
  shellPrefix_ = "ulimit -f 2000; ";  // 1 MB, in the 512-byte blocks of sh
  Outcome o = cli(convert + " --store " + store + " -o " + file("out.csv"));
  shellPrefix_.clear();
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_NE(o.err.find("存储文件“" + store + "”无法写入：磁盘已满或文件超出大小限制"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(file("out.csv"))) << "nothing is reported as the run's result";
  EXPECT_TRUE(requestLog(*sim_, key).empty()) << "no row was sent";
  EXPECT_EQ(cli(convert + " --store " + store + " --resume").status, 2) << "no run to continue";

  // With room again the same command runs whole.
  Outcome whole = cli(convert + " --store " + store + " -o " + file("out.csv"));
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(parseCsv(slurp(file("out.csv")).substr(3)).size(), 100001u);
}

// A start that is refused, before its run or while it reads the input in, leaves nothing
// behind: a store file it made goes again, with its journal.
TEST_F(StoreCommandTest, ARefusedStartLeavesNoStoreFileBehind) {
  write("nul.txt", lines(20000) + std::string("30.5,116.4\0\n", 12));
  write("in.txt", lines(3));
  const std::string key = freshKey();
  const std::string refused[] = {
      "convert --to tencent --key " + key + " -i " + file("nul.txt"),
      "geocode -i " + file("in.txt"),  // no key
  };
  for (const std::string& command : refused) {
    SCOPED_TRACE(command);
    Outcome o = cli(command + " --store " + file("new.db") + " -o " + file("out.csv"));
    EXPECT_EQ(o.status, 2) << o.err;
    for (const std::string& left : testing::filesIn(dir_.string()))
      EXPECT_TRUE(left.rfind("new.db", 0) != 0 && left != "out.csv") << left;
  }
}

TEST_F(StoreCommandTest, AnotherProgramReadingTheStoreNeverBreaksTheRun) {
  const std::string key = freshKey(), store = file("r.db");
  configureKey(*sim_, key, "rate=0&latency=300");
  write("in.txt", lines(500));
  pid_t run = startCli("convert --to tencent --key " + key + " --rate 1000 -i " + file("in.txt") + " --store " + store +
                       " -o " + file("out.csv"));
  // One-off reads from another process while the run writes, until it ends.
  int status = 0;
  while (waitpid(run, &status, WNOHANG) == 0) {
    std::string error;
    if (requestLog(*sim_, key).size() > 0) {
      EXPECT_GE(testing::readStoreElsewhere(store, "tencent-convert", &error), 0) << error;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(file("background.err"));
  EXPECT_EQ(parseCsv(slurp(file("out.csv")).substr(3)).size(), 501u);
  EXPECT_EQ(testing::readStoreElsewhere(store, "tencent-convert"), 500);
}

}  // namespace
}  // namespace tessary
