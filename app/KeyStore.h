#pragma once
// The user's service keys in keys.ini (io/KeysFile): a section per service (a place source's
// keySection: "tencent", "baidu", "amap", "tianditu"), entry "key", written on every change of a key box; and the optional "rate" and
// "quota_reset" entries beside them.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace tessary::app {

class KeyStore {
 public:
  explicit KeyStore(std::string path) : path_(std::move(path)) {}

  // io/KeysFile's keysFilePath(): TESSARY_KEYS_INI, else beside the program or in the user's folder.
  static std::string defaultPath();

  const std::string& path() const { return path_; }
  // Empty when the file, section or entry is missing or unreadable.
  QString load(std::string_view section) const;
  // Why a file that is there cannot be read ("无法读取密钥文件“PATH”（没有访问权限）"); empty
  // when it can be read or is not there.
  std::string problem() const;
  // False when the file could not be written; the caller carries on silently.
  bool save(std::string_view section, const QString& value) const;
  // Requests a second the service allows the keys, when the section sets it.
  std::optional<double> rate(std::string_view section) const;
  // When the section's keys' daily quotas renew, in seconds after 00:00 China time: the
  // section's "quota_reset", else midnight (also for an entry that is no time).
  int quotaReset(std::string_view section) const;
  // How far apart two listings of one place may lie in a merge: the "merge" section's
  // "merge_distance" in metres, else (also for an entry that is no such distance) the default.
  double mergeDistance() const;

 private:
  std::string path_;
};

}  // namespace tessary::app
