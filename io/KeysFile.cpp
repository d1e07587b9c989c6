#include "io/KeysFile.h"

#include <cstdlib>
#include <filesystem>

#include "io/ProfileFile.h"
#include "text/TextServices.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tessary {

namespace {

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

std::string keysFilePathFor(const std::filesystem::path& programFolder) {
  if (const char* set = std::getenv("TESSARY_KEYS_INI"); set && *set) return set;
#ifndef _WIN32
  // An installed program's folder is shared by every user and holds no data (/usr is read-only
  // by rule, and root could write there): each user keeps the keys in their own folder.
  const std::string folder = programFolder.string();
  if (folder.starts_with("/usr/") || access(folder.c_str(), W_OK) != 0) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config && *config == '/') return (std::filesystem::path(config) / "tessary" / "keys.ini").string();
    if (home && *home) return (std::filesystem::path(home) / ".config" / "tessary" / "keys.ini").string();
  }
#endif
  return (programFolder / "keys.ini").string();
}

std::string keysFilePath() { return keysFilePathFor(programFolder()); }

std::string keysFileProblem(const std::string& path) {
  const std::string why = profileFileProblem(path);
  return why.empty() ? why : "无法读取密钥文件“" + path + "”（" + why + "）";
}

std::string readKeyText(const std::string& path, KeySection section) {
  auto value = readProfileString(path, section.name, "key");
  return value ? localToUtf8(*value) : std::string();
}

bool writeKeyText(const std::string& path, KeySection section, const std::string& text) {
  // The user's configuration folder may not be there yet.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return writeProfileString(path, section.name, "key", utf8ToLocal(text));
}

std::optional<double> readRate(const std::string& path, KeySection section) {
  auto value = readProfileString(path, section.name, "rate");
  if (!value || value->empty()) return std::nullopt;
  char* end = nullptr;
  double rate = std::strtod(value->c_str(), &end);
  if (*end || !(rate > 0) || rate > 1e6) return std::nullopt;
  return rate;
}

std::string readSettingText(const std::string& path, std::string_view section, std::string_view entry) {
  auto value = readProfileString(path, section, entry);
  return value ? localToUtf8(*value) : std::string();
}

std::string readQuotaReset(const std::string& path, KeySection section) {
  return readSettingText(path, section.name, "quota_reset");
}

}  // namespace tessary
