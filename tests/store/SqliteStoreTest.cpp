// The store on its own: rows numbered and kept unique, plans and logs of runs, texts of any kind
// kept as they are, and everything still there when the file is opened again.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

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

// Rows of every size (empty to larger than a page), appended in slices of any length and changed
// anywhere (growing past their block, shrinking, fields the same as the row above's or not),
// read back exactly as a plain list of them holds them, by any window and state.
TEST(SqliteStore, RowsReadBackAsWrittenWhateverTheirSizesSlicesAndChanges) {
  SqliteStore store(":memory:");
  std::vector<StoredRow> model;
  std::mt19937 random(7);
  auto next = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto makeRow = [&] {
    const std::size_t sizes[] = {0, 1, 20, 300, 5000};
    StoredRow r;
    r.state = static_cast<ItemState>(next(5));
    r.fields = {std::string(sizes[next(5)], static_cast<char>('a' + next(26))), next(3) ? "上海" : "",
                next(2) ? "等待转换" : std::string("nul\0byte", 8)};
    if (next(7) == 0) r.fields.pop_back();
    return r;
  };
  for (std::size_t slice : {1, 999, 3, 2000, 1, 500}) {
    StoreBatch batch;
    batch.list = "convert";
    for (std::size_t k = 0; k < slice; ++k) batch.appended.push_back(makeRow());
    StoredRow changed = makeRow();
    changed.position = next(model.size() + 1);
    if (changed.position < model.size()) batch.changed.push_back(changed);
    for (int k = 0; k < 60 && !model.empty(); ++k) {
      StoredRow row = makeRow();
      row.position = next(model.size());
      batch.changed.push_back(row);
    }
    store.commit(batch);
    for (const StoredRow& row : batch.appended) {
      ASSERT_EQ(row.position, model.size());
      model.push_back(row);
    }
    for (const StoredRow& row : batch.changed) model[row.position] = row;
  }
  auto same = [](const std::vector<StoredRow>& got, const std::vector<StoredRow>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].position, want[i].position);
      EXPECT_EQ(got[i].state, want[i].state) << want[i].position;
      EXPECT_EQ(got[i].fields, want[i].fields) << want[i].position;
    }
  };
  same(store.rows("convert", 0, model.size() + 1), model);
  const StateSet sets[] = {kAllStates, stateBit(ItemState::Waiting) | stateBit(ItemState::Failed),
                           stateBit(ItemState::Refused), stateBit(ItemState::Answered)};
  for (StateSet states : sets) {
    std::vector<StoredRow> want;
    for (const StoredRow& row : model)
      if (stateBit(row.state) & states) want.push_back(row);
    EXPECT_EQ(store.rowCount("convert", states), want.size());
    for (std::size_t from : {std::size_t{0}, std::size_t{1234}, model.size() - 1}) {
      std::vector<StoredRow> window;
      for (const StoredRow& row : want)
        if (row.position >= from && window.size() < 100) window.push_back(row);
      same(store.rows("convert", from, 100, states), window);
    }
  }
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
