#include "store/StoreLock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>
#endif

namespace tessary {

#ifdef _WIN32

// A byte range locked on a handle of the file: Windows locks the file, whatever name opened it,
// and the lock keeps other handles from that one byte only, which no database ever reaches (SQLite
// locks bytes at 1 GiB). The handle shares everything, so SQLite and readers open the file as
// usual.
StoreLock::StoreLock(const std::string& storePath) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, storePath.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, storePath.c_str(), -1, wide.data(), size);
  HANDLE handle =
      CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  OVERLAPPED at{};
  at.OffsetHigh = 0x40000000;  // 2^62
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    handle_ = handle;
    outcome_ = Outcome::Taken;
    return;
  }
  outcome_ = GetLastError() == ERROR_LOCK_VIOLATION ? Outcome::Held : Outcome::Unavailable;
  CloseHandle(handle);
}

StoreLock::~StoreLock() {
  if (handle_) CloseHandle(handle_);
}

#else

namespace {

// 4 EiB into the file: no database grows there, and SQLite's own locks sit at 1 GiB.
constexpr off_t kLockedByte = off_t{1} << 62;

// The files this process holds a lock on. A second lock on one of them must not even open it:
// closing that descriptor would drop the POSIX locks SQLite holds on the file for the first. A
// child made by fork holds none of them (nor SQLite's locks) and asks the system like any process.
std::mutex heldMutex;
std::set<std::pair<dev_t, ino_t>>& heldHere() {
  static std::set<std::pair<dev_t, ino_t>> files;
  static pid_t owner = ::getpid();
  if (owner != ::getpid()) {
    files.clear();
    owner = ::getpid();
  }
  return files;
}

// An open-file-description lock: it belongs to this descriptor alone, so SQLite closing its own
// descriptors of the file never drops it, and a lock on one byte leaves readers alone. Where the
// system has none, flock, which is just as independent of SQLite's locks.
bool lockFile(int fd) {
#ifdef F_OFD_SETLK
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = kLockedByte;
  byte.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &byte) == 0) return true;
  if (errno != EINVAL) return false;
#endif
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

StoreLock::StoreLock(const std::string& storePath) {
  std::lock_guard guard(heldMutex);
  struct stat atPath {};
  if (::stat(storePath.c_str(), &atPath) == 0 && heldHere().count({atPath.st_dev, atPath.st_ino})) {
    outcome_ = Outcome::Held;
    return;
  }
  // The file at the path may be replaced while it is locked (a damaged store set aside by
  // another window): the lock taken must be on the file the path names afterwards.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(storePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      return;
    }
    if (!lockFile(fd)) {
      const bool held = errno == EAGAIN || errno == EACCES || errno == EWOULDBLOCK;
      ::close(fd);
      outcome_ = held ? Outcome::Held : Outcome::Unavailable;
      return;
    }
    if (::stat(storePath.c_str(), &atPath) == 0 && opened.st_dev == atPath.st_dev && opened.st_ino == atPath.st_ino) {
      fd_ = fd;
      device_ = opened.st_dev;
      inode_ = opened.st_ino;
      heldHere().insert({opened.st_dev, opened.st_ino});
      outcome_ = Outcome::Taken;
      return;
    }
    ::close(fd);
  }
}

StoreLock::~StoreLock() {
  if (fd_ < 0) return;
  std::lock_guard guard(heldMutex);
  heldHere().erase({static_cast<dev_t>(device_), static_cast<ino_t>(inode_)});
  ::close(fd_);
}

#endif

}  // namespace tessary
