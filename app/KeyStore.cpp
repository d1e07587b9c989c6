#include "app/KeyStore.h"

#include "io/KeysFile.h"
#include "runs/Quota.h"

namespace tessary::app {
namespace {

KeySection sectionOf(ServiceKey which) { return which == ServiceKey::Tencent ? KeySection::Tencent : KeySection::Baidu; }

}  // namespace

std::string KeyStore::defaultPath() { return keysFilePath(); }

QString KeyStore::load(ServiceKey which) const { return QString::fromStdString(readKeyText(path_, sectionOf(which))); }

bool KeyStore::save(ServiceKey which, const QString& value) const {
  return writeKeyText(path_, sectionOf(which), value.toStdString());
}

std::optional<double> KeyStore::rate(ServiceKey which) const { return readRate(path_, sectionOf(which)); }

int KeyStore::quotaReset(ServiceKey which) const {
  return parseResetTime(readQuotaReset(path_, sectionOf(which))).value_or(0);
}

}  // namespace tessary::app
