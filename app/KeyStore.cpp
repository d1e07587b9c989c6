#include "app/KeyStore.h"

#include <cstdlib>

#include "collect/PlaceMerge.h"
#include "io/KeysFile.h"
#include "runs/Quota.h"

namespace tessary::app {

std::string KeyStore::defaultPath() { return keysFilePath(); }

QString KeyStore::load(std::string_view section) const {
  return QString::fromStdString(readKeyText(path_, KeySection{section}));
}

std::string KeyStore::problem() const { return keysFileProblem(path_); }

bool KeyStore::save(std::string_view section, const QString& value) const {
  return writeKeyText(path_, KeySection{section}, value.toStdString());
}

std::optional<double> KeyStore::rate(std::string_view section) const { return readRate(path_, KeySection{section}); }

int KeyStore::quotaReset(std::string_view section) const {
  return parseResetTime(readQuotaReset(path_, KeySection{section})).value_or(0);
}

double KeyStore::mergeDistance() const {
  const std::string text = readSettingText(path_, "merge", "merge_distance");
  char* end = nullptr;
  const double metres = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && metres > 0 && metres <= kMaxMergeDistance ? metres : kDefaultMergeDistance;
}

}  // namespace tessary::app
