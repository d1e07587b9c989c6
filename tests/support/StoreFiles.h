#pragma once
// Faults from outside a store file, for the tests of the store and of its users.

#include <set>
#include <string>

namespace tessary::testing {

// Overwrites 4 KiB at offset 40960, the header left intact: what a bad sector or a copy cut
// short leaves.
void damageStoreFile(const std::string& path);

// Another program's SQLite database at `path`, made with SQLite's own interface: a table of its
// own with a row, and a user_version; in WAL mode when `wal`, as many programs keep theirs.
void makeForeignDatabase(const std::string& path, bool wal = false);

// The names of the files in a folder.
std::set<std::string> filesIn(const std::string& folder);

// A file's bytes.
std::string fileBytes(const std::string& path);

// Another program reading the file once, as a viewer or a script does: Python's sqlite3,
// read-only, one query, then it exits. The rows of `list`, or -1 with the error in `error`.
long long readStoreElsewhere(const std::string& path, const std::string& list, std::string* error = nullptr);

}  // namespace tessary::testing
