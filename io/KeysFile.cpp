#include "io/KeysFile.h"

#include <cstdlib>
#include <filesystem>

#include "io/ProfileFile.h"
#include "text/TextServices.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tessary {

namespace {

const char* sectionName(KeySection section) { return section == KeySection::Tencent ? "tencent" : "baidu"; }

std::filesystem::path programFolder() {
#ifdef _WIN32
  wchar_t buffer[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return n ? std::filesystem::path(std::wstring(buffer, n)).parent_path() : std::filesystem::path(".");
#else
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : exe.parent_path();
#endif
}

}  // namespace

std::string keysFilePath() {
  if (const char* set = std::getenv("TESSARY_KEYS_INI"); set && *set) return set;
  return (programFolder() / "keys.ini").string();
}

std::string readKeyText(const std::string& path, KeySection section) {
  auto value = readProfileString(path, sectionName(section), "key");
  return value ? localToUtf8(*value) : std::string();
}

bool writeKeyText(const std::string& path, KeySection section, const std::string& text) {
  return writeProfileString(path, sectionName(section), "key", utf8ToLocal(text));
}

std::optional<double> readRate(const std::string& path, KeySection section) {
  auto value = readProfileString(path, sectionName(section), "rate");
  if (!value || value->empty()) return std::nullopt;
  char* end = nullptr;
  double rate = std::strtod(value->c_str(), &end);
  if (*end || !(rate > 0) || rate > 1e6) return std::nullopt;
  return rate;
}

}  // namespace tessary
