#pragma once
// One run per store file at a time, across processes: the window and the command line both
// hold this lock, on "FILE.lock" beside the store, while they use the file. The system frees
// it when the process ends, however it ends, so a crash never leaves a file locked.

#include <string>

namespace tessary {

class StoreLock {
 public:
  enum class Outcome {
    Taken,      // this object holds the lock
    Held,       // another process (or another object) holds it
    Unavailable // no lock file can be made there (a read-only folder); the store file decides
  };

  // Tries once, without waiting.
  explicit StoreLock(const std::string& storePath);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  Outcome outcome() const { return outcome_; }
  bool taken() const { return outcome_ == Outcome::Taken; }

 private:
  std::string lockPath_;
  Outcome outcome_ = Outcome::Unavailable;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace tessary
