#pragma once
// A thin RAII layer over SQLite's C interface: a database, its prepared statements and a
// transaction. Failures throw SqliteError with SQLite's own message and result code. A Database
// takes no locks of its own: its owner uses it from one thread at a time.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessary::sqlite {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // SQLite's primary result code (SQLITE_BUSY, SQLITE_CORRUPT, SQLITE_FULL, ...).
  int code() const { return code_; }
  // Another connection holds the lock it needed: worth trying again.
  bool busy() const { return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED; }
  // The file is no sound database (a damaged page, a file cut short, another kind of file).
  bool damaged() const { return code_ == SQLITE_CORRUPT || code_ == SQLITE_NOTADB; }

 private:
  int code_;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1.
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::string_view text);
  Statement& bindBlob(int index, std::string_view bytes);
  // True while a row is there to read; false once the statement is done.
  bool step();
  // Ready to run again, parameters cleared.
  void reset();

  std::int64_t integer(int column) const;
  std::string text(int column) const;
  // Valid until the statement steps or resets.
  std::string_view blob(int column) const;
  bool isNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

class Database {
 public:
  // Opens or creates the file; ":memory:" gives a database that lives as long as the object.
  explicit Database(const std::string& path);
  // Reads the file as it lies, to see what it holds before it is used: read-only, no lock, no
  // journal read or made, nothing created beside it (SQLite's "immutable" open).
  static Database asItLies(const std::string& path);
  Database(Database&& other) noexcept;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(const char* sql);
  // The statement for `sql`, prepared at its first use and reset before it is handed out.
  Statement& prepared(std::string_view sql);
  int changes() const { return sqlite3_changes(db_); }
  // Every statement back to its start, so that none holds a read transaction open between uses.
  void resetStatements();

 private:
  Database() = default;
  void open(const std::string& name, int flags);

  sqlite3* db_ = nullptr;
  // Kept by their text, so a statement built at run time is never mistaken for another.
  std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements_;
};

// BEGIN IMMEDIATE on construction; rolled back on destruction unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace tessary::sqlite
