#include "store/SqliteStore.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

#include "runs/Fields.h"
#include "store/RowBlock.h"

namespace tessary {

namespace {

using sqlite::SqliteError;
using sqlite::Statement;
using sqlite::Transaction;

constexpr const char* kLayout1 = R"(
CREATE TABLE IF NOT EXISTS rows(
  list TEXT NOT NULL, position INTEGER NOT NULL, state INTEGER NOT NULL, identity TEXT,
  fields TEXT NOT NULL, PRIMARY KEY(list, position)) WITHOUT ROWID;
CREATE UNIQUE INDEX IF NOT EXISTS rows_identity ON rows(list, identity) WHERE identity IS NOT NULL;
CREATE TABLE IF NOT EXISTS runs(
  id INTEGER PRIMARY KEY, list TEXT NOT NULL, state INTEGER NOT NULL, status TEXT NOT NULL DEFAULT '',
  started TEXT NOT NULL DEFAULT (datetime('now', 'localtime')), ended TEXT);
CREATE INDEX IF NOT EXISTS runs_list ON runs(list, id);
CREATE TABLE IF NOT EXISTS run_inputs(
  run INTEGER NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY(run, name)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS items(
  run INTEGER NOT NULL, id INTEGER NOT NULL, kind TEXT NOT NULL, inputs TEXT NOT NULL,
  state INTEGER NOT NULL, message TEXT NOT NULL, result TEXT NOT NULL, PRIMARY KEY(run, id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS events(
  seq INTEGER PRIMARY KEY, run INTEGER NOT NULL, kind INTEGER NOT NULL, city TEXT NOT NULL,
  keyword TEXT NOT NULL, page INTEGER NOT NULL, first_row INTEGER NOT NULL, last_row INTEGER NOT NULL,
  message TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS events_run ON events(run, seq);
CREATE TABLE IF NOT EXISTS kept(name TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
)";

// A list's rows in blocks of about a page (store/RowBlock.h), each with how many of its rows are
// in each state, so that counting and finding what is left to do read the index alone; the
// identities that keep a list unique beside them. The rows of the first layout move here when
// the file is upgraded (moveRowsIntoBlocks).
constexpr const char* kRowBlocks = R"(
CREATE TABLE IF NOT EXISTS row_blocks(
  id INTEGER PRIMARY KEY, list TEXT NOT NULL, first INTEGER NOT NULL, count INTEGER NOT NULL,
  waiting INTEGER NOT NULL, done INTEGER NOT NULL, failed INTEGER NOT NULL, refused INTEGER NOT NULL,
  answered INTEGER NOT NULL, data BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS row_blocks_at ON row_blocks(list, first, waiting, done, failed, refused, answered);
CREATE TABLE IF NOT EXISTS row_identities(
  list TEXT NOT NULL, identity TEXT NOT NULL, PRIMARY KEY(list, identity)) WITHOUT ROWID;
)";

// The ledger of the keys' quota days.
constexpr const char* kKeyDays = R"(
CREATE TABLE IF NOT EXISTS key_days(
  service TEXT NOT NULL, key_hash TEXT NOT NULL, day TEXT NOT NULL, key_tail TEXT NOT NULL,
  requests INTEGER NOT NULL, places INTEGER NOT NULL, refusals INTEGER NOT NULL, state INTEGER NOT NULL,
  PRIMARY KEY(service, key_hash, day)) WITHOUT ROWID;
)";

// The layout's versions: step i brings a store of version i to version i + 1. A change of the
// layout adds its step at the end, and only adds (tables, columns, indexes), so that a store
// stays readable by what wrote it until it is upgraded; data an upgrade moves moves in the same
// transaction. Version 0 is a new file, or a store from before versions were kept, whose tables
// step 1 finds already there.
constexpr const char* kUpgrades[] = {kLayout1, kRowBlocks, kKeyDays};
constexpr int kLayoutVersion = static_cast<int>(std::size(kUpgrades));

// SQLite never returns SQLITE_FORMAT any more: it marks a layout this program does not know.
constexpr int kUnknownLayout = SQLITE_FORMAT;
// Nor SQLITE_NOTFOUND from the calls the store makes: it marks another program's database.
constexpr int kForeignFile = SQLITE_NOTFOUND;

// In every store's header (PRAGMA application_id), "Tess": what tells a store from another
// program's database. Stores made before it are known by their tables and get it when opened.
constexpr std::int64_t kApplicationId = 0x54657373;
// Tables every store has had from the first.
constexpr const char* kFirstTables = "'runs', 'run_inputs', 'items', 'events'";

// Waits out a lock another program holds beyond the busy timeout, a few times.
constexpr int kBusyAttempts = 4;

SqliteError forUser(const std::string& path, const SqliteError& e) {
  const std::string file = "存储文件“" + path + "”";
  const std::string detail = std::string("（") + e.what() + "）";
  std::string text;
  if (e.damaged())
    text = file + "已损坏" + detail + "，不能再写入；请换一个存储文件重新开始，损坏的文件留作备查";
  else if (e.busy())
    text = file + "正被另一个程序锁定" + detail + "；请关闭读取它的程序后再试";
  else if (e.code() == SQLITE_FULL)
    text = file + "无法写入：磁盘已满或文件超出大小限制" + detail + "；腾出空间后再试";
  else if (e.code() == SQLITE_IOERR)
    text = file + "读写失败" + detail + "；请检查磁盘后再试";
  else if (e.code() == kUnknownLayout)
    text = file + "由更新版本的Tessary写成" + detail + "，本版本不能使用；请用新版本打开，或换一个存储文件";
  else if (e.code() == kForeignFile)
    text = file + "不是Tessary的存储文件" + detail + "，未作任何改动；请换一个文件名";
  else if (e.code() == SQLITE_CANTOPEN || e.code() == SQLITE_PERM || e.code() == SQLITE_READONLY ||
           e.code() == SQLITE_AUTH)
    text = "无法打开" + file + "：" + e.what();
  else
    text = file + "出错" + detail;
  return SqliteError(e.code(), text);
}

// Statements go back to their start when a call ends, however it ends.
class ResetAfter {
 public:
  explicit ResetAfter(sqlite::Database& db) : db_(db) {}
  ~ResetAfter() { db_.resetStatements(); }
  ResetAfter(const ResetAfter&) = delete;
  ResetAfter& operator=(const ResetAfter&) = delete;

 private:
  sqlite::Database& db_;
};

std::int64_t signed64(std::size_t n) {
  return static_cast<std::int64_t>(n);
}

// How many rows of a block are in one of the states of the set ?N (a bit per ItemState).
std::string rowsInStates(int parameter) {
  const std::string p = "?" + std::to_string(parameter);
  return "((" + p + " & 1) * waiting + (" + p + " >> 1 & 1) * done + (" + p + " >> 2 & 1) * failed + (" + p +
         " >> 3 & 1) * refused + (" + p + " >> 4 & 1) * answered)";
}

std::int64_t stateMask(StateSet states) {
  return static_cast<std::int64_t>(states & 0x1F);
}

std::int64_t pragma(sqlite::Database& db, const char* name) {
  Statement& read = db.prepared(std::string("PRAGMA ") + name);
  read.step();
  const std::int64_t value = read.integer(0);
  read.reset();
  return value;
}

// What a file holds, and whether this program may use it: nothing (a new or empty file), a
// store (with its layout's version), or another program's database, refused as it is.
struct Contents {
  bool empty = false;
  bool identified = false;  // carries the store's application id
  int version = 0;

  static Contents of(sqlite::Database& db) {
    Contents found;
    const std::int64_t id = pragma(db, "application_id");
    found.identified = id == kApplicationId;
    found.version = static_cast<int>(pragma(db, "user_version"));
    Statement& tables = db.prepared(std::string("SELECT count(*), count(CASE WHEN type = 'table' AND name IN (") +
                                    kFirstTables + ") THEN 1 END) FROM sqlite_master");
    tables.step();
    const std::int64_t objects = tables.integer(0), ours = tables.integer(1);
    tables.reset();
    found.empty = id == 0 && found.version == 0 && objects == 0;
    if (found.empty || found.identified || (id == 0 && ours == 4)) {
      if (found.version > kLayoutVersion)
        throw SqliteError(kUnknownLayout, "格式版本" + std::to_string(found.version) + "，本版本认得的最高为" +
                                              std::to_string(kLayoutVersion));
      return found;
    }
    std::string names;
    int named = 0;
    Statement& list =
        db.prepared("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name");
    while (list.step())
      if (++named <= 3) names += (names.empty() ? "" : "、") + list.text(0);
    list.reset();
    std::string what = "另一个程序的SQLite数据库";
    if (named > 3)
      what += "，有表" + names + "等" + std::to_string(named) + "个表";
    else if (named > 0)
      what += "，有表" + names;
    else if (id != 0)
      what += "，应用标识" + std::to_string(id);
    throw SqliteError(kForeignFile, what);
  }
};

// A file's contents read as it lies, before anything is opened for writing: a file refused
// then is left byte for byte as it was, with nothing made beside it. A file SQLite cannot read
// this way (no database at all, a damaged one) is left to the checks of the opening itself.
const std::string& inspected(const std::string& path) {
  std::error_code ec;
  if (path == ":memory:" || !std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0)
    return path;
  try {
    sqlite::Database db = sqlite::Database::asItLies(path);
    Contents::of(db);
  } catch (const SqliteError& e) {
    if (e.code() == kUnknownLayout || e.code() == kForeignFile) throw;
  }
  return path;
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path) try : path_(path), db_(inspected(path)) {
  check();
  // Once more through this connection, which also reads what a journal beside the file holds.
  const Contents found = Contents::of(db_);
  // WAL: a commit is whole once written, also when the process is killed right after it;
  // NORMAL syncs at checkpoints only, which a crash of the program (not of the machine) never
  // needs.
  db_.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  upgrade(found.identified ? found.version : -1);
  db_.resetStatements();
} catch (const SqliteError& e) {
  throw forUser(path, e);
}

int SqliteStore::layoutVersion() {
  return kLayoutVersion;
}

// Before anything is written: a damaged page (a bad sector, a copy cut short) is found here,
// not halfway through a run.
void SqliteStore::check() {
  Statement& check = db_.prepared("PRAGMA quick_check(1)");
  if (check.step() && check.text(0) != "ok") throw SqliteError(SQLITE_CORRUPT, "SQLite: " + check.text(0));
  check.reset();
}

void SqliteStore::upgrade(int identifiedAt) {
  if (identifiedAt == kLayoutVersion) return;
  Transaction transaction(db_);
  // Another process may have upgraded the file meanwhile.
  const Contents now = Contents::of(db_);
  for (int step = now.version; step < kLayoutVersion; ++step) db_.exec(kUpgrades[step]);
  moveRowsIntoBlocks();
  db_.exec(("PRAGMA user_version = " + std::to_string(kLayoutVersion) +
            "; PRAGMA application_id = " + std::to_string(kApplicationId))
               .c_str());
  transaction.commit();
}

template <typename Work>
auto SqliteStore::guarded(Work&& work) -> decltype(work()) {
  std::lock_guard lock(mutex_);
  for (int attempt = 1;; ++attempt) {
    if (damaged_) throw forUser(path_, SqliteError(SQLITE_CORRUPT, "SQLite: database disk image is malformed"));
    try {
      ResetAfter reset(db_);
      return work();
    } catch (const SqliteError& e) {
      damaged_ = e.damaged();
      if (!e.busy() || attempt == kBusyAttempts) throw forUser(path_, e);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
  }
}

void SqliteStore::commit(StoreBatch& batch) {
  return guarded([&] {
    Transaction transaction(db_);
    appendRows(batch.list, batch.appended);
    changeRows(batch.list, batch.changed);
    if (!batch.items.empty()) {
      Statement& put = db_.prepared(
          "INSERT OR REPLACE INTO items(run, id, kind, inputs, state, message, result) VALUES (?, ?, ?, ?, ?, ?, ?)");
      for (const StoredItem& item : batch.items) {
        put.reset();
        put.bind(1, batch.run).bind(2, item.id).bind(3, item.kind).bind(4, encodeFields(item.inputs));
        put.bind(5, static_cast<std::int64_t>(item.state)).bind(6, item.message).bind(7, encodeFields(item.result));
        put.step();
      }
    }
    if (!batch.events.empty()) {
      Statement& add = db_.prepared(
          "INSERT INTO events(run, kind, city, keyword, page, first_row, last_row, message) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
      for (const RunEvent& e : batch.events) {
        add.reset();
        add.bind(1, batch.run).bind(2, static_cast<std::int64_t>(e.kind)).bind(3, e.city).bind(4, e.keyword);
        add.bind(5, static_cast<std::int64_t>(e.page)).bind(6, signed64(e.firstRow)).bind(7, signed64(e.lastRow));
        add.bind(8, e.message);
        add.step();
      }
    }
    transaction.commit();
  });
}

std::size_t SqliteStore::rowCount(const std::string& list, StateSet states) {
  return guarded([&] {
    Statement& count =
        db_.prepared("SELECT COALESCE(SUM(" + rowsInStates(2) + "), 0) FROM row_blocks WHERE list = ?1");
    count.bind(1, list).bind(2, stateMask(states));
    count.step();
    return static_cast<std::size_t>(count.integer(0));
  });
}

std::vector<StoredRow> SqliteStore::rows(const std::string& list, std::size_t from, std::size_t limit,
                                         StateSet states) {
  return guarded([&] {
    // From the block that holds `from` on, skipping blocks with no row of the states.
    Statement& select = db_.prepared(
        "SELECT first, data FROM row_blocks WHERE list = ?1 AND first >= "
        "COALESCE((SELECT MAX(first) FROM row_blocks WHERE list = ?1 AND first <= ?2), 0) AND " +
        rowsInStates(3) + " > 0 ORDER BY first");
    select.bind(1, list).bind(2, signed64(from)).bind(3, stateMask(states));
    std::vector<StoredRow> out;
    while (out.size() < limit && select.step()) {
      for (StoredRow& row : unpackRows(select.blob(1), static_cast<std::size_t>(select.integer(0)))) {
        if (row.position < from || !(stateBit(row.state) & states)) continue;
        out.push_back(std::move(row));
        if (out.size() == limit) break;
      }
    }
    return out;
  });
}

void SqliteStore::clearRows(const std::string& list) {
  return guarded([&] {
    Transaction transaction(db_);
    db_.prepared("DELETE FROM row_blocks WHERE list = ?").bind(1, list).step();
    db_.prepared("DELETE FROM row_identities WHERE list = ?").bind(1, list).step();
    replaceRuns(list);
    transaction.commit();
  });
}

// Rows whose identity the list has are left out; the others join the list's last block while it
// has room, then new blocks.
void SqliteStore::appendRows(const std::string& list, std::vector<StoredRow>& appended) {
  if (appended.empty()) return;
  Statement& known = db_.prepared("INSERT OR IGNORE INTO row_identities(list, identity) VALUES (?, ?)");
  std::vector<StoredRow> rows;
  Statement& last = db_.prepared(
      "SELECT first, count, length(data), data FROM row_blocks WHERE list = ? ORDER BY first DESC LIMIT 1");
  last.bind(1, list);
  std::size_t first = 0;
  bool extend = false;
  if (last.step()) {
    first = static_cast<std::size_t>(last.integer(0));
    extend = static_cast<std::size_t>(last.integer(2)) < kRowBlockBytes;
    if (extend)
      rows = unpackRows(last.blob(3), first);
    else
      first += static_cast<std::size_t>(last.integer(1));
  }
  last.reset();
  for (StoredRow& row : appended) {
    if (!row.identity.empty()) {
      known.reset();
      known.bind(1, list).bind(2, row.identity).step();
      if (db_.changes() == 0) {
        row.position = StoredRow::kNotAdded;
        continue;
      }
    }
    row.position = first + rows.size();
    rows.push_back(row);
  }
  writeBlocks(list, first, rows, extend);
}

// Each changed row replaces its place in the block that holds it; a block is written once for
// all its changed rows.
void SqliteStore::changeRows(const std::string& list, const std::vector<StoredRow>& changed) {
  if (changed.empty()) return;
  std::vector<const StoredRow*> order;
  for (const StoredRow& row : changed) order.push_back(&row);
  std::stable_sort(order.begin(), order.end(),
                   [](const StoredRow* a, const StoredRow* b) { return a->position < b->position; });
  Statement& holder = db_.prepared(
      "SELECT first, data FROM row_blocks WHERE list = ? AND first <= ? ORDER BY first DESC LIMIT 1");
  for (std::size_t i = 0; i < order.size();) {
    holder.reset();
    holder.bind(1, list).bind(2, signed64(order[i]->position));
    if (!holder.step()) {
      ++i;  // no such row
      continue;
    }
    const auto first = static_cast<std::size_t>(holder.integer(0));
    std::vector<StoredRow> rows = unpackRows(holder.blob(1), first);
    holder.reset();
    const std::size_t from = i;
    for (; i < order.size() && order[i]->position < first + rows.size(); ++i) {
      StoredRow& row = rows[order[i]->position - first];
      row.state = order[i]->state;
      row.fields = order[i]->fields;
    }
    if (i == from)
      ++i;  // past the list's end
    else
      writeBlocks(list, first, rows, true);
  }
}

// The rows from position `first` on, as blocks; the block at `first` is replaced when `replace`.
void SqliteStore::writeBlocks(const std::string& list, std::size_t first, const std::vector<StoredRow>& rows,
                              bool replace) {
  std::vector<RowBlock> blocks = packRows(first, rows);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const RowBlock& block = blocks[b];
    Statement& put =
        replace && b == 0
            ? db_.prepared(
                  "UPDATE row_blocks SET count = ?3, waiting = ?4, done = ?5, failed = ?6, refused = ?7, "
                  "answered = ?8, data = ?9 WHERE list = ?1 AND first = ?2")
            : db_.prepared(
                  "INSERT INTO row_blocks(list, first, count, waiting, done, failed, refused, answered, data) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    put.bind(1, list).bind(2, signed64(block.first)).bind(3, signed64(block.count));
    for (int state = 0; state < 5; ++state) put.bind(4 + state, signed64(block.states[state]));
    put.bindBlob(9, block.data);
    put.step();
  }
}

// A store of the first layout kept each row as a record of its own: its rows move into blocks,
// list by list in order, their identities beside them.
void SqliteStore::moveRowsIntoBlocks() {
  Statement& old = db_.prepared("SELECT list, position, state, identity, fields FROM rows ORDER BY list, position");
  Statement& known = db_.prepared("INSERT OR IGNORE INTO row_identities(list, identity) VALUES (?, ?)");
  std::string list;
  std::size_t first = 0;
  std::vector<StoredRow> rows;
  auto flush = [&] {
    if (!rows.empty()) writeBlocks(list, first, rows, false);
    first += rows.size();
    rows.clear();
  };
  bool any = false;
  while (old.step()) {
    any = true;
    const std::string rowList = old.text(0);
    const auto position = static_cast<std::size_t>(old.integer(1));
    if (rowList != list || position != first + rows.size() || rows.size() == 1000) {
      flush();
      list = rowList;
      first = position;
    }
    StoredRow row;
    row.position = position;
    row.state = static_cast<ItemState>(old.integer(2));
    row.fields = decodeFields(old.text(4));
    if (!old.isNull(3)) {
      known.reset();
      known.bind(1, list).bind(2, old.text(3)).step();
    }
    rows.push_back(std::move(row));
  }
  flush();
  old.reset();
  if (any) db_.exec("DELETE FROM rows");
}

void SqliteStore::replaceRuns(const std::string& list) {
  db_.prepared("DELETE FROM items WHERE run IN (SELECT id FROM runs WHERE list = ? AND state != 3)")
      .bind(1, list)
      .step();
  db_.prepared("UPDATE runs SET state = 3 WHERE list = ? AND state != 3").bind(1, list).step();
}

std::int64_t SqliteStore::beginRun(const std::string& list, const std::map<std::string, std::string>& inputs) {
  return guarded([&] {
    Transaction transaction(db_);
    replaceRuns(list);
    db_.prepared("INSERT INTO runs(list, state) VALUES (?, 0)").bind(1, list).step();
    Statement& id = db_.prepared("SELECT last_insert_rowid()");
    id.step();
    const std::int64_t run = id.integer(0);
    Statement& put = db_.prepared("INSERT INTO run_inputs(run, name, value) VALUES (?, ?, ?)");
    for (const auto& [name, value] : inputs) {
      put.reset();
      put.bind(1, run).bind(2, name).bind(3, value).step();
    }
    transaction.commit();
    return run;
  });
}

void SqliteStore::setRunState(std::int64_t run, RunState state, const std::string& status) {
  return guarded([&] {
    db_.prepared(
           "UPDATE runs SET state = ?, status = ?, "
           "ended = CASE WHEN ? = 0 THEN NULL ELSE datetime('now', 'localtime') END WHERE id = ?")
        .bind(1, static_cast<std::int64_t>(state))
        .bind(2, status)
        .bind(3, static_cast<std::int64_t>(state))
        .bind(4, run)
        .step();
    // A run's end: its writes move from the journal into the file itself, so that a copy or a
    // reader of the file alone sees them, and the journal does not grow run after run. A
    // reader that holds the file keeps part of the journal; that is no failure.
    if (state == RunState::Running) return;
    try {
      db_.prepared("PRAGMA wal_checkpoint(TRUNCATE)").step();
    } catch (const SqliteError&) {
      // The state is written; the journal keeps what the file could not take and SQLite moves
      // it later.
    }
  });
}

std::optional<RunRecord> SqliteStore::lastRun(const std::string& list) {
  return guarded([&]() -> std::optional<RunRecord> {
    Statement& select = db_.prepared("SELECT id, state, status FROM runs WHERE list = ? ORDER BY id DESC LIMIT 1");
    select.bind(1, list);
    if (!select.step()) return std::nullopt;
    RunRecord record;
    record.id = select.integer(0);
    record.list = list;
    record.state = static_cast<RunState>(select.integer(1));
    record.status = select.text(2);
    Statement& inputs = db_.prepared("SELECT name, value FROM run_inputs WHERE run = ?");
    inputs.bind(1, record.id);
    while (inputs.step()) record.inputs[inputs.text(0)] = inputs.text(1);
    return record;
  });
}

std::vector<StoredItem> SqliteStore::items(std::int64_t run) {
  return guarded([&] {
    Statement& select =
        db_.prepared("SELECT id, kind, inputs, state, message, result FROM items WHERE run = ? ORDER BY id");
    select.bind(1, run);
    std::vector<StoredItem> out;
    while (select.step()) {
      StoredItem item;
      item.id = select.integer(0);
      item.kind = select.text(1);
      item.inputs = decodeFields(select.text(2));
      item.state = static_cast<ItemState>(select.integer(3));
      item.message = select.text(4);
      item.result = decodeFields(select.text(5));
      out.push_back(std::move(item));
    }
    return out;
  });
}

std::vector<RunEvent> SqliteStore::events(std::int64_t run) {
  return guarded([&] {
    Statement& select = db_.prepared(
        "SELECT kind, city, keyword, page, first_row, last_row, message FROM events WHERE run = ? ORDER BY seq");
    select.bind(1, run);
    std::vector<RunEvent> out;
    while (select.step()) {
      RunEvent e;
      e.kind = static_cast<RunEvent::Kind>(select.integer(0));
      e.city = select.text(1);
      e.keyword = select.text(2);
      e.page = static_cast<int>(select.integer(3));
      e.firstRow = static_cast<std::size_t>(select.integer(4));
      e.lastRow = static_cast<std::size_t>(select.integer(5));
      e.message = select.text(6);
      out.push_back(std::move(e));
    }
    return out;
  });
}

void SqliteStore::addKeyDay(const KeyDay& counts) {
  guarded([&] {
    db_.prepared(
           "INSERT INTO key_days(service, key_hash, day, key_tail, requests, places, refusals, state) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(service, key_hash, day) DO UPDATE SET "
           "requests = requests + excluded.requests, places = places + excluded.places, "
           "refusals = refusals + excluded.refusals, state = MAX(state, excluded.state)")
        .bind(1, counts.service)
        .bind(2, counts.keyHash)
        .bind(3, counts.day)
        .bind(4, counts.keyTail)
        .bind(5, static_cast<std::int64_t>(counts.requests))
        .bind(6, static_cast<std::int64_t>(counts.places))
        .bind(7, static_cast<std::int64_t>(counts.refusals))
        .bind(8, static_cast<std::int64_t>(counts.state))
        .step();
  });
}

std::vector<KeyDay> SqliteStore::keyDays(const std::string& service, const std::string& keyHash) {
  return guarded([&] {
    Statement& select = db_.prepared(
        "SELECT day, key_tail, requests, places, refusals, state FROM key_days "
        "WHERE service = ? AND key_hash = ? ORDER BY day");
    select.bind(1, service).bind(2, keyHash);
    std::vector<KeyDay> days;
    while (select.step()) {
      KeyDay day{service, keyHash, select.text(1), select.text(0)};
      day.requests = select.integer(2);
      day.places = select.integer(3);
      day.refusals = select.integer(4);
      day.state = static_cast<KeyDayState>(select.integer(5));
      days.push_back(std::move(day));
    }
    return days;
  });
}

std::optional<std::string> SqliteStore::kept(const std::string& name) {
  return guarded([&]() -> std::optional<std::string> {
    Statement& select = db_.prepared("SELECT value FROM kept WHERE name = ?");
    select.bind(1, name);
    if (!select.step()) return std::nullopt;
    return select.text(0);
  });
}

void SqliteStore::keep(const std::string& name, const std::string& value) {
  return guarded([&] {
    db_.prepared("INSERT OR REPLACE INTO kept(name, value) VALUES(?, ?)").bind(1, name).bind(2, value).step();
  });
}

}  // namespace tessary
