#pragma once
// One run per store file at a time, across processes: the window and the command line both
// hold this lock while they use the file. It is taken on the store file itself, on a byte far
// past anything SQLite reads, writes or locks, so it belongs to the file and not to the name:
// a symbolic link or a hard link to the store finds it held just the same, and no file is made
// beside the store. The system frees it when the process ends, however it ends, so a crash
// never leaves a file locked. Other programs reading the file (SQLite's own locks) are not
// kept out.

#include <string>

namespace tessary {

class StoreLock {
 public:
  enum class Outcome {
    Taken,       // this object holds the lock
    Held,        // another process (or another object) holds it
    Unavailable  // the file cannot be opened for writing (a folder, a read-only place); the store decides
  };

  // Tries once, without waiting. A store file that is not there yet is made (empty), so that
  // the lock has a file to belong to; an empty file is a new store to SQLite.
  explicit StoreLock(const std::string& storePath);
  // Free it only after the store's connection to the file is closed: closing any descriptor of
  // a file drops the POSIX locks SQLite holds on it in this process.
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  Outcome outcome() const { return outcome_; }
  bool taken() const { return outcome_ == Outcome::Taken; }

 private:
  Outcome outcome_ = Outcome::Unavailable;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
  unsigned long long device_ = 0, inode_ = 0;
#endif
};

}  // namespace tessary
