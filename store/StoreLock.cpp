#include "store/StoreLock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tessary {

#ifdef _WIN32

// A file opened without sharing is locked for as long as its handle is open.
StoreLock::StoreLock(const std::string& storePath) : lockPath_(storePath + ".lock") {
  const int size = MultiByteToWideChar(CP_UTF8, 0, lockPath_.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, lockPath_.c_str(), -1, wide.data(), size);
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    handle_ = handle;
    outcome_ = Outcome::Taken;
  } else {
    outcome_ = GetLastError() == ERROR_SHARING_VIOLATION ? Outcome::Held : Outcome::Unavailable;
  }
}

StoreLock::~StoreLock() {
  if (handle_) CloseHandle(handle_);
}

#else

StoreLock::StoreLock(const std::string& storePath) : lockPath_(storePath + ".lock") {
  // The holder removes the file when it lets go; a lock taken on a file removed meanwhile is
  // no lock, so the file is opened again until the one locked is the one at the path.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const bool held = errno == EWOULDBLOCK;
      ::close(fd);
      outcome_ = held ? Outcome::Held : Outcome::Unavailable;
      return;
    }
    struct stat opened {}, atPath {};
    if (::fstat(fd, &opened) == 0 && ::stat(lockPath_.c_str(), &atPath) == 0 && opened.st_dev == atPath.st_dev &&
        opened.st_ino == atPath.st_ino) {
      fd_ = fd;
      outcome_ = Outcome::Taken;
      return;
    }
    ::close(fd);
  }
}

StoreLock::~StoreLock() {
  if (fd_ < 0) return;
  ::unlink(lockPath_.c_str());
  ::close(fd_);
}

#endif

}  // namespace tessary
