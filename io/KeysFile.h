#pragma once
// keys.ini, the one settings file: the service keys (a section per service: "tencent", "baidu",
// "amap", "tianditu"; entry "key", GBK text) and, optionally, the requests a second the service allows those
// keys (entry "rate") and when their daily quotas renew, China time (entry "quota_reset",
// "HH:MM"). The window and the command line read and write it through these functions only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// A section of keys.ini, by its name. Each place source names its own; the coordinate services
// share the Tencent and Baidu ones.
struct KeySection {
  std::string_view name;
  static const KeySection Tencent, Baidu;
};
inline constexpr KeySection KeySection::Tencent{"tencent"};
inline constexpr KeySection KeySection::Baidu{"baidu"};

// TESSARY_KEYS_INI when set; else keys.ini beside the running program, when it runs from a
// folder of its own that the user can write (a build, an unpacked copy); else, for an installed
// program (/usr/bin), the user's $XDG_CONFIG_HOME/tessary/keys.ini (~/.config/tessary/keys.ini).
std::string keysFilePath();
// The same for a program in programFolder.
std::string keysFilePathFor(const std::filesystem::path& programFolder);

// "无法读取密钥文件“PATH”（没有访问权限）" when a file is there that cannot be read (a folder,
// no permission, text saved as UTF-16): its keys and settings are missing for a reason the user
// can mend. Empty when it can be read or is not there.
std::string keysFileProblem(const std::string& path);

// The key text as UTF-8; empty when the file, section or entry is missing or unreadable.
std::string readKeyText(const std::string& path, KeySection section);
// Writes the key text (UTF-8) as the file's GBK text; false when the file could not be written.
bool writeKeyText(const std::string& path, KeySection section, const std::string& text);
// The section's "rate" entry when it holds a number above 0.
std::optional<double> readRate(const std::string& path, KeySection section);
// The section's "quota_reset" entry as written ("06:00"); empty when missing.
std::string readQuotaReset(const std::string& path, KeySection section);
// Any other entry's text (UTF-8), as "merge_distance" in [merge]; empty when missing.
std::string readSettingText(const std::string& path, std::string_view section, std::string_view entry);

}  // namespace tessary
