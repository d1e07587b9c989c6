#pragma once
// The user's two service keys in keys.ini (io/KeysFile): section "tencent" or "baidu", entry
// "key", written on every change of a key box; and the optional "rate" and "quota_reset"
// entries beside them.

#include <QString>

#include <optional>
#include <string>

namespace tessary::app {

enum class ServiceKey { Tencent, Baidu };

class KeyStore {
 public:
  explicit KeyStore(std::string path) : path_(std::move(path)) {}

  // io/KeysFile's keysFilePath(): TESSARY_KEYS_INI, else beside the program or in the user's folder.
  static std::string defaultPath();

  const std::string& path() const { return path_; }
  // Empty when the file, section or entry is missing or unreadable.
  QString load(ServiceKey which) const;
  // False when the file could not be written; the caller carries on silently.
  bool save(ServiceKey which, const QString& value) const;
  // Requests a second the service allows the keys, when the section sets it.
  std::optional<double> rate(ServiceKey which) const;
  // When the keys' daily quotas renew, in seconds after 00:00 China time: the section's
  // "quota_reset", else midnight (also for an entry that is no time).
  int quotaReset(ServiceKey which) const;

 private:
  std::string path_;
};

}  // namespace tessary::app
