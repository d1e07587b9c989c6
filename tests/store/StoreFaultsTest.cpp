// The store file under faults from outside: a damaged page, a file of another kind, another
// program's database, a layout older or newer than this program's, a second process on the same
// file (by any name), and another program reading it while runs write.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>

#include "store/Sqlite.h"
#include "store/SqliteStore.h"
#include "store/StoreLock.h"
#include "support/StoreFiles.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

class StoreFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tessary-storefaults-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "r.db").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A store with `count` rows, closed.
  void fill(std::size_t count) {
    SqliteStore store(path_);
    StoreBatch batch;
    batch.list = "convert";
    for (std::size_t i = 0; i < count; ++i) {
      StoredRow row;
      row.fields = {"31." + std::to_string(100000 + i) + ",121.47", "", "等待转换"};
      batch.appended.push_back(row);
    }
    store.commit(batch);
  }
  static std::string bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // A Python program given the store's path as sys.argv[1]; what it printed.
  std::string python(const std::string& program) const {
    const std::string script = (dir_ / "program.py").string();
    std::ofstream(script) << program;
    FILE* pipe = ::popen(("python3 " + script + " " + path_).c_str(), "r");
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << out;
    return out;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(StoreFaultsTest, ADamagedFileIsRefusedNamedAndLeftAsItWas) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> damage;
  };
  const Case cases[] = {
      // What a bad sector or a copy cut short leaves: the header intact, one page garbage.
      {"a page overwritten", [](const std::string& path) { testing::damageStoreFile(path); }},
      {"another kind of file",
       [](const std::string& path) {
         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
         f.write("PK\x03\x04 not a store at all", 24);
       }},
  };
  for (const Case& c : cases) {
    fill(1000);
    ASSERT_GT(fs::file_size(path_), 45000u) << "the page lies inside the file";
    c.damage(path_);
    const std::string before = bytes(path_);
    try {
      SqliteStore store(path_);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const sqlite::SqliteError& e) {
      EXPECT_TRUE(e.damaged()) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("存储文件“" + path_ + "”已损坏"), std::string::npos) << e.what();
    }
    EXPECT_EQ(bytes(path_), before) << c.what << ": nothing is written to a damaged file";
    EXPECT_FALSE(fs::exists(path_ + "-wal")) << c.what;
    fs::remove(path_);
  }
}

TEST_F(StoreFaultsTest, AnOlderLayoutIsUpgradedInPlaceAndANewerOneRefusedUntouched) {
  fill(3);
  auto setVersion = [&](int version) {
    sqlite::Database db(path_);
    db.exec(("PRAGMA user_version = " + std::to_string(version)).c_str());
  };
  auto version = [&] {
    sqlite::Database db(path_);
    sqlite::Statement& read = db.prepared("PRAGMA user_version");
    read.step();
    return read.integer(0);
  };
  EXPECT_EQ(version(), SqliteStore::layoutVersion());

  // A store from before versions were kept.
  setVersion(0);
  {
    SqliteStore store(path_);
    EXPECT_EQ(store.rowCount("convert"), 3u);
  }
  EXPECT_EQ(version(), SqliteStore::layoutVersion());

  setVersion(SqliteStore::layoutVersion() + 1);
  const std::string before = bytes(path_);
  try {
    SqliteStore store(path_);
    ADD_FAILURE() << "a newer layout opened";
  } catch (const sqlite::SqliteError& e) {
    EXPECT_FALSE(e.damaged());
    EXPECT_NE(std::string(e.what()).find("由更新版本的Tessary写成"), std::string::npos) << e.what();
  }
  EXPECT_EQ(bytes(path_), before);
}

// A file the previous layout wrote (a row a record, its fields a JSON array) opens with its
// rows, their states and identities, and its unfinished run goes on from them.
TEST_F(StoreFaultsTest, AStoreOfThePreviousLayoutOpensWithItsRowsAndItsRunGoesOn) {
  std::int64_t run = 0;
  {
    SqliteStore store(path_);
    run = store.beginRun("collect", {{"service", "tencent"}});
  }
  {
    sqlite::Database db(path_);
    db.exec(
        "DROP TABLE row_blocks; DROP TABLE row_identities; PRAGMA user_version = 1;"
        "INSERT INTO rows(list, position, state, identity, fields) VALUES "
        "('collect', 0, 1, 'id-a', '[\"a\",\"上海\"]'), ('collect', 1, 0, 'id-b', '[\"b\",\"上海\"]'), "
        "('collect', 2, 2, NULL, '[\"c\"]'), ('geocode', 0, 0, NULL, '[\"31.2,121.4\",\"\",\"等待解析\"]');");
  }
  SqliteStore store(path_);
  const auto rows = store.rows("collect", 0, 10);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"a", "上海"}));
  EXPECT_EQ(rows[1].state, ItemState::Waiting);
  EXPECT_EQ(rows[2].fields, std::vector<std::string>{"c"});
  EXPECT_EQ(store.rowCount("collect", stateBit(ItemState::Waiting) | stateBit(ItemState::Failed)), 2u);
  EXPECT_EQ(store.rows("geocode", 0, 10).at(0).fields, (std::vector<std::string>{"31.2,121.4", "", "等待解析"}));
  ASSERT_TRUE(store.lastRun("collect"));
  EXPECT_EQ(store.lastRun("collect")->id, run);
  EXPECT_TRUE(store.lastRun("collect")->unfinished());

  StoreBatch more;
  more.list = "collect";
  more.run = run;
  more.appended.resize(2);
  more.appended[0].identity = "id-b";
  more.appended[1].identity = "id-d";
  more.changed = {rows[1]};
  more.changed[0].state = ItemState::Done;
  store.commit(more);
  EXPECT_EQ(more.appended[0].position, StoredRow::kNotAdded) << "the identities came along";
  EXPECT_EQ(more.appended[1].position, 3u);
  EXPECT_EQ(store.rowCount("collect", stateBit(ItemState::Done)), 3u);
}

// A block of rows that cannot be read is a damaged file, said as one, not rows made up.
TEST_F(StoreFaultsTest, ABlockOfRowsThatCannotBeReadIsADamagedFile) {
  fill(10);
  {
    sqlite::Database db(path_);
    db.exec("UPDATE row_blocks SET data = substr(data, 1, 7) || x'FFFFFFFF'");
  }
  SqliteStore store(path_);
  try {
    store.rows("convert", 0, 10);
    ADD_FAILURE() << "read";
  } catch (const sqlite::SqliteError& e) {
    EXPECT_TRUE(e.damaged()) << e.what();
    EXPECT_NE(std::string(e.what()).find("已损坏"), std::string::npos) << e.what();
  }
}

// The lock belongs to the file, whatever name reaches it: the path itself, a symbolic link or a
// hard link.
TEST_F(StoreFaultsTest, OneHolderOfTheLockAtATimeThroughAnyNameAndItsEndFreesIt) {
  fill(1);
  const std::string symbolic = (dir_ / "symbolic.db").string(), hard = (dir_ / "hard.db").string();
  fs::create_symlink(path_, symbolic);
  fs::create_hard_link(path_, hard);
  const std::set<std::string> files = testing::filesIn(dir_.string());
  // A lock tried in a process of its own, which then ends: 0 taken, 1 held.
  auto elsewhere = [](const std::string& name) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(StoreLock(name).outcome() == StoreLock::Outcome::Taken ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  for (const std::string& first : {path_, symbolic, hard}) {
    SCOPED_TRACE(first);
    {
      StoreLock holder(first);
      EXPECT_TRUE(holder.taken());
      for (const std::string& second : {path_, symbolic, hard}) {
        EXPECT_EQ(StoreLock(second).outcome(), StoreLock::Outcome::Held) << second;
        EXPECT_EQ(elsewhere(second), 1) << second << ": another process sees it held";
      }
      SqliteStore store(first);
      EXPECT_EQ(store.rowCount("convert"), 1u) << "the lock keeps no store from the file";
    }
    for (const std::string& second : {path_, symbolic, hard})
      EXPECT_EQ(elsewhere(second), 0) << second << ": the holder's end frees it";
    EXPECT_TRUE(StoreLock(first).taken());
  }
  EXPECT_EQ(testing::filesIn(dir_.string()), files) << "the lock makes no file beside the store";
  EXPECT_EQ(StoreLock((dir_ / "no such folder" / "r.db").string()).outcome(), StoreLock::Outcome::Unavailable);
  EXPECT_EQ(StoreLock(dir_.string()).outcome(), StoreLock::Outcome::Unavailable) << "a folder";
}

// Only a new or empty file, or a store, is used: another program's database (a mistyped name)
// and a store of a newer layout are refused before anything is written, left byte for byte as
// they were, with nothing made beside them.
TEST_F(StoreFaultsTest, AnotherProgramsDatabaseAndANewerStoreAreRefusedUntouched) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* says;
  };
  auto newer = [&](const char* journal) {
    fill(3);
    sqlite::Database db(path_);
    db.exec((std::string("PRAGMA journal_mode=") + journal +
             "; PRAGMA user_version = " + std::to_string(SqliteStore::layoutVersion() + 1))
                .c_str());
  };
  const Case cases[] = {
      {"another program's database", [&] { testing::makeForeignDatabase(path_); },
       "不是Tessary的存储文件（另一个程序的SQLite数据库，有表notes）"},
      {"another program's database in WAL mode", [&] { testing::makeForeignDatabase(path_, true); },
       "不是Tessary的存储文件"},
      {"another program's empty database with its id",
       [&] {
         sqlite::Database db(path_);
         db.exec("PRAGMA application_id = 1234");
       },
       "不是Tessary的存储文件（另一个程序的SQLite数据库，应用标识1234）"},
      {"a store of a newer layout", [&] { newer("WAL"); }, "由更新版本的Tessary写成"},
      {"a store of a newer layout in the rollback journal", [&] { newer("DELETE"); }, "由更新版本的Tessary写成"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const std::set<std::string> files = testing::filesIn(dir_.string());
    ASSERT_EQ(files, std::set<std::string>{"r.db"});
    const std::string before = bytes(path_);
    try {
      SqliteStore store(path_);
      ADD_FAILURE() << "opened";
    } catch (const sqlite::SqliteError& e) {
      EXPECT_FALSE(e.damaged()) << e.what();
      EXPECT_NE(std::string(e.what()).find("存储文件“" + path_ + "”" + c.says), std::string::npos) << e.what();
    }
    EXPECT_TRUE(bytes(path_) == before) << "the file changed";
    EXPECT_EQ(testing::filesIn(dir_.string()), files) << "nothing made beside it";
    fs::remove(path_);
  }
}

// A store made before stores carried their id is known by its tables: it opens with its rows and
// gets the id, as does a new file and an empty database.
TEST_F(StoreFaultsTest, AStoreWithoutItsIdOpensAndGetsIt) {
  auto id = [&] {
    sqlite::Database db(path_);
    sqlite::Statement& read = db.prepared("PRAGMA application_id");
    read.step();
    return read.integer(0);
  };
  fill(3);
  const std::int64_t storeId = id();
  EXPECT_NE(storeId, 0);
  for (int version : {0, 1, SqliteStore::layoutVersion()}) {
    SCOPED_TRACE(version);
    {
      sqlite::Database db(path_);
      db.exec(("PRAGMA application_id = 0; PRAGMA user_version = " + std::to_string(version)).c_str());
    }
    {
      SqliteStore store(path_);
      EXPECT_EQ(store.rowCount("convert"), 3u);
    }
    EXPECT_EQ(id(), storeId);
  }
  fs::remove(path_);
  {
    sqlite::Database db(path_);
    db.exec("CREATE TABLE t(x); DROP TABLE t;");  // a database with nothing in it
  }
  fill(2);
  EXPECT_EQ(id(), storeId);
}

// Another program reading the file (a one-off query, a backup, a viewer) never makes a later
// write fail, and the store holds no lock between its calls that would keep it from the file.
TEST_F(StoreFaultsTest, AnotherProgramReadingTheFileNeverBreaksARun) {
  SqliteStore store(path_);
  const std::int64_t run = store.beginRun("convert", {{"source", "1"}});
  // What the store's reads leave behind must not keep a checkpoint from completing: a reader's
  // open transaction would.
  const std::string checkpoint =
      "import sqlite3, sys\n"
      "c = sqlite3.connect(sys.argv[1])\n"
      "print(c.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()[0])\n";
  for (int round = 1; round <= 3; ++round) {
    StoreBatch batch;
    batch.list = "convert";
    batch.run = run;
    for (int i = 0; i < 500; ++i) {
      StoredRow row;
      row.fields = {std::to_string(round) + "." + std::to_string(i), "", ""};
      batch.appended.push_back(row);
    }
    store.commit(batch);
    EXPECT_EQ(testing::readStoreElsewhere(path_, "convert"), round * 500);
    EXPECT_EQ(store.rowCount("convert"), static_cast<std::size_t>(round * 500));
    ASSERT_TRUE(store.lastRun("convert"));
    store.kept("outline");
    EXPECT_EQ(python(checkpoint), "0\n") << "a read of the store left its transaction open";
  }
  store.setRunState(run, RunState::Completed, "done");
  EXPECT_EQ(fs::file_size(path_ + "-wal"), 0u) << "a run's end moves its writes into the file";
  EXPECT_EQ(testing::readStoreElsewhere(path_, "convert"), 1500);
}

}  // namespace
}  // namespace tessary
