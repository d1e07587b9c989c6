#include "support/StoreFiles.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace tessary::testing {

void damageStoreFile(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(40960);
  const std::string garbage(4096, '\x5A');
  file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

void makeForeignDatabase(const std::string& path, bool wal) {
  sqlite3* db = nullptr;
  std::string sql = wal ? "PRAGMA journal_mode=WAL;" : "";
  sql +=
      "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes(text) VALUES ('买菜');"
      "PRAGMA user_version = 7;";
  char* error = nullptr;
  const bool made = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
  const std::string why = error ? error : sqlite3_errmsg(db);
  sqlite3_free(error);
  sqlite3_close(db);
  if (!made) throw std::runtime_error("cannot make " + path + ": " + why);
}

std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

long long readStoreElsewhere(const std::string& path, const std::string& list, std::string* error) {
  // The path and the list travel in the environment: no quoting to get wrong.
  const std::string command =
      "TESSARY_READ_PATH='" + path + "' TESSARY_READ_LIST='" + list +
      "' python3 -c \"import os, sqlite3; "
      "c = sqlite3.connect('file:' + os.environ['TESSARY_READ_PATH'] + '?mode=ro', uri=True); "
      "print(c.execute('SELECT COALESCE(SUM(count), 0) FROM row_blocks WHERE list = ?', (os.environ['TESSARY_READ_LIST'],)).fetchone()[0])\" "
      "2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int status = pipe ? ::pclose(pipe) : -1;
  if (status == 0 && !out.empty()) return std::atoll(out.c_str());
  if (error) *error = out;
  return -1;
}

}  // namespace tessary::testing
