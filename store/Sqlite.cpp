#include "store/Sqlite.h"

#include <cerrno>
#include <utility>

namespace tessary::sqlite {

namespace {

// SQLite's primary code, with a write the system refused told as SQLITE_FULL: SQLite says "disk
// I/O error" for a file size limit (EFBIG) or a quota, and a full disk is by far the likeliest
// cause of a failed write, one the user can act on.
int resultCode(sqlite3* db, int rc) {
  if ((rc & 0xFF) != SQLITE_IOERR || !db) return rc & 0xFF;
  const int error = sqlite3_system_errno(db);
  const bool refusedWrite = sqlite3_extended_errcode(db) == SQLITE_IOERR_WRITE || error == ENOSPC ||
                            error == EFBIG || error == EDQUOT;
  return refusedWrite ? SQLITE_FULL : SQLITE_IOERR;
}

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  if (!db) throw SqliteError(SQLITE_NOMEM, what + ": out of memory");
  throw SqliteError(resultCode(db, sqlite3_errcode(db)), what + ": " + sqlite3_errmsg(db));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK)
    fail(db, "SQLite prepare");
}

Statement::~Statement() {
  sqlite3_finalize(statement_);
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) fail(db_, "SQLite bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    fail(db_, "SQLite bind");
  return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
  if (sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
    fail(db_, "SQLite bind");
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "SQLite");
}

void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string Statement::text(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}

std::string_view Statement::blob(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  return bytes ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
               : std::string_view();
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Database::Database(const std::string& path) {
  // No locks of SQLite's own: the owner serialises every use (SqliteStore holds its mutex).
  open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  // Another program (a backup, a viewer, a script reading the file) may hold it for a moment.
  sqlite3_busy_timeout(db_, 5000);
}

Database Database::asItLies(const std::string& path) {
  // As a URI, every byte beyond the plainest escaped, so that no name reads as a parameter or a
  // host; an absolute path keeps its leading slash after an empty host.
  std::string uri = path.starts_with('/') ? "file://" : "file:";
  for (const unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
        c == '_' || c == '-') {
      uri += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  Database db;
  db.open(uri + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  return db;
}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), statements_(std::move(other.statements_)) {}

void Database::open(const std::string& name, int flags) {
  if (const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr); rc != SQLITE_OK) {
    std::string message = std::string("SQLite: ") + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(rc, message);
  }
}

Database::~Database() {
  statements_.clear();
  sqlite3_close(db_);
}

void Database::exec(const char* sql) {
  char* error = nullptr;
  if (const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error); rc != SQLITE_OK) {
    std::string message = std::string("SQLite: ") + (error ? error : sqlite3_errmsg(db_));
    sqlite3_free(error);
    throw SqliteError(resultCode(db_, rc), message);
  }
}

Statement& Database::prepared(std::string_view sql) {
  auto found = statements_.find(sql);
  if (found == statements_.end())
    found = statements_.emplace(std::string(sql), std::make_unique<Statement>(db_, sql)).first;
  found->second->reset();
  return *found->second;
}

void Database::resetStatements() {
  for (sqlite3_stmt* statement = sqlite3_next_stmt(db_, nullptr); statement;
       statement = sqlite3_next_stmt(db_, statement))
    if (sqlite3_stmt_busy(statement)) sqlite3_reset(statement);
}

Transaction::Transaction(Database& db) : db_(db) {
  db_.prepared("BEGIN IMMEDIATE").step();
}

Transaction::~Transaction() {
  if (done_) return;
  try {
    db_.prepared("ROLLBACK").step();
  } catch (const SqliteError&) {
    // SQLite rolls back by itself after some failures; nothing is left to undo then.
  }
}

void Transaction::commit() {
  db_.prepared("COMMIT").step();
  done_ = true;
}

}  // namespace tessary::sqlite
