#pragma once
// What the fuzz targets share: the entry point libFuzzer calls, a check that ends the run on
// the input that broke it, inputs taken apart into lines, and a scratch folder for readers
// that take a file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Under the sanitizers the message goes where libFuzzer sends its reports.
extern "C" void __sanitizer_report_error_summary(const char* summary) __attribute__((weak));

#define FUZZ_CHECK(condition) \
  ((condition) ? void() : ::tessary::fuzz::fail(__FILE__ ":" FUZZ_LINE_TEXT(__LINE__) ": " #condition))
#define FUZZ_LINE_TEXT(line) FUZZ_LINE_TEXT2(line)
#define FUZZ_LINE_TEXT2(line) #line

namespace tessary::fuzz {

[[noreturn]] inline void fail(const char* what) {
  std::string message = std::string("fuzz check failed: ") + what;
  if (__sanitizer_report_error_summary)
    __sanitizer_report_error_summary(message.c_str());
  else
    std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text before the first line feed, taken off the front of rest (all of rest without one).
inline std::string_view takeLine(std::string_view& rest) {
  std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return line;
}

inline std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// A folder of the process's own, in memory where the machine has /dev/shm (the keys file is
// synced to disk on every write), removed when the process ends normally.
inline const std::filesystem::path& scratchFolder() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::filesystem::path parent =
          std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
      std::string name = (parent / "tessary-fuzz-XXXXXX").string();
      if (!mkdtemp(name.data())) std::abort();
      path = name;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

inline std::string writeScratch(const std::string& name, std::string_view bytes) {
  std::string path = (scratchFolder() / name).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) std::abort();
  return path;
}

}  // namespace tessary::fuzz
