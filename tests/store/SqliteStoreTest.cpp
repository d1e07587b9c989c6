// The store on its own: rows numbered and kept unique, plans and logs of runs, texts of any kind
// kept as they are, and everything still there when the file is opened again.

#include <gtest/gtest.h>

#include <filesystem>

#include "runs/Fields.h"
#include "store/SqliteStore.h"

namespace tessary {
namespace {

StoredRow row(std::vector<std::string> fields, std::string identity = "", ItemState state = ItemState::Done) {
  StoredRow r;
  r.fields = std::move(fields);
  r.identity = std::move(identity);
  r.state = state;
  return r;
}

TEST(Fields, AnyTextComesBackAsItWent) {
  const std::vector<std::string> fields{"",
                                        "plain",
                                        "quote \" and \\ backslash",
                                        "line\r\nend\ttab\x01",
                                        "上海 \xF0\x9F\x98\x80",
                                        "=HYPERLINK(\"x\")",
                                        std::string("nul\0byte", 8)};
  EXPECT_EQ(decodeFields(encodeFields(fields)), fields);
  EXPECT_EQ(encodeFields({"a", "b\"c"}), R"(["a","b\"c"])");
  EXPECT_TRUE(decodeFields("[]").empty());
}

TEST(SqliteStore, RowsAreNumberedAtTheEndAndDuplicatesLeftOut) {
  SqliteStore store(":memory:");
  StoreBatch batch;
  batch.list = "collect";
  batch.appended = {row({"a"}, "id-a"), row({"b"}, "id-b"), row({"a again"}, "id-a"), row({"free"})};
  store.commit(batch);
  EXPECT_EQ(batch.appended[0].position, 0u);
  EXPECT_EQ(batch.appended[1].position, 1u);
  EXPECT_EQ(batch.appended[2].position, StoredRow::kNotAdded);
  EXPECT_EQ(batch.appended[3].position, 2u);

  StoreBatch more;
  more.list = "collect";
  more.appended = {row({"b again"}, "id-b"), row({"c"}, "id-c")};
  more.changed = {row({"b changed"})};
  more.changed[0].position = 1;
  store.commit(more);
  EXPECT_EQ(more.appended[1].position, 3u);

  auto rows = store.rows("collect", 0, 100);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].fields, std::vector<std::string>{"b changed"});
  EXPECT_EQ(rows[3].fields, std::vector<std::string>{"c"});
  EXPECT_EQ(store.rows("collect", 2, 1).at(0).fields, std::vector<std::string>{"free"});
  EXPECT_EQ(store.rowCount("collect"), 4u);
  EXPECT_EQ(store.rowCount("geocode"), 0u) << "each page has its own list";

  // Clearing numbers from the start again and lets the same places in again.
  store.clearRows("collect");
  StoreBatch again;
  again.list = "collect";
  again.appended = {row({"a"}, "id-a")};
  store.commit(again);
  EXPECT_EQ(again.appended[0].position, 0u);
}

TEST(SqliteStore, RowStatesSelectWhatIsLeftToDo) {
  SqliteStore store(":memory:");
  StoreBatch batch;
  batch.list = "geocode";
  for (ItemState s : {ItemState::Done, ItemState::Waiting, ItemState::Refused, ItemState::Failed, ItemState::Waiting})
    batch.appended.push_back(row({"x"}, "", s));
  store.commit(batch);
  const StateSet toDo = stateBit(ItemState::Waiting) | stateBit(ItemState::Failed);
  EXPECT_EQ(store.rowCount("geocode", toDo), 3u);
  auto rows = store.rows("geocode", 2, 10, toDo);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].position, 3u);
  EXPECT_EQ(rows[1].position, 4u);
}

TEST(SqliteStore, RunsKeepInputsPlanAndLogAcrossReopeningAndALaterRunReplacesThem) {
  const auto path = std::filesystem::temp_directory_path() / ("tessary-store-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(path);
  std::int64_t first = 0;
  {
    SqliteStore store(path.string());
    EXPECT_FALSE(store.lastRun("collect"));
    first = store.beginRun("collect", {{"service", "tencent"}, {"cities", "上海\n北京"}});
    StoreBatch batch;
    batch.list = "collect";
    batch.run = first;
    StoredItem page;
    page.id = 7;
    page.kind = "page";
    page.inputs = {"上海", "咖啡", "2"};
    page.state = ItemState::Failed;
    page.message = "712 服务器未响应!";
    batch.items = {page};
    batch.events = {{RunEvent::Kind::RequestFailed, "上海", "咖啡", 2, 0, 0, "712 服务器未响应!"}};
    batch.appended = {row({"place"}, "id")};
    store.commit(batch);
    page.state = ItemState::Done;
    page.message.clear();
    page.result = {"45", "20"};
    batch.items = {page};
    batch.events.clear();
    batch.appended.clear();
    store.commit(batch);
    store.setRunState(first, RunState::Unfinished, "----采集已停止----");
  }
  {
    SqliteStore store(path.string());
    auto run = store.lastRun("collect");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->id, first);
    EXPECT_TRUE(run->unfinished());
    EXPECT_EQ(run->status, "----采集已停止----");
    EXPECT_EQ(run->inputs.at("cities"), "上海\n北京");
    auto items = store.items(first);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].state, ItemState::Done);
    EXPECT_EQ(items[0].inputs, (std::vector<std::string>{"上海", "咖啡", "2"}));
    EXPECT_EQ(items[0].result, (std::vector<std::string>{"45", "20"}));
    ASSERT_EQ(store.events(first).size(), 1u);
    EXPECT_EQ(store.events(first)[0].text(), "上海 / 咖啡 / 第2页：712 服务器未响应!");
    EXPECT_EQ(store.rowCount("collect"), 1u);

    const std::int64_t second = store.beginRun("collect", {});
    EXPECT_EQ(store.lastRun("collect")->id, second);
    EXPECT_TRUE(store.lastRun("collect")->unfinished()) << "running, or broken off by a crash";
    EXPECT_TRUE(store.items(first).empty()) << "a replaced run's plan goes";
    store.setRunState(second, RunState::Completed, "----采集完成----");
    EXPECT_FALSE(store.lastRun("collect")->unfinished());
  }
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + "-wal");
  std::filesystem::remove(path.string() + "-shm");
}

TEST(SqliteStore, AFileThatIsNoStoreSaysSo) {
  EXPECT_THROW(SqliteStore("/proc/no/such/folder/store.db"), sqlite::SqliteError);
}

}  // namespace
}  // namespace tessary
