#include "app/WindowStore.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include "store/Sqlite.h"
#include "store/SqliteStore.h"

namespace tessary::app {
namespace {

constexpr const char* kInMemory = ":memory:";

}  // namespace

WindowStore::WindowStore(std::string path) {
  if (path.empty()) path = defaultPath();
  const QString file = QString::fromStdString(path);
  if (path != kInMemory) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    lock_ = std::make_unique<QLockFile>(file + QStringLiteral(".lock"));
    // A lock left by a window that was killed is taken over. Where no lock can be written at
    // all, the file will say whether it can be used.
    if (!lock_->tryLock(0)) {
      const bool held = lock_->error() == QLockFile::LockFailedError;
      lock_.reset();
      if (held) {
        problem_ = QStringLiteral("另一个Tessary窗口正在使用数据文件 %1，本窗口的结果只保留到关闭为止。").arg(file);
        path = kInMemory;
      }
    }
  }
  try {
    store_ = std::make_unique<SqliteStore>(path);
  } catch (const sqlite::SqliteError& e) {
    problem_ = QStringLiteral("无法打开数据文件 %1（%2），本窗口的结果只保留到关闭为止。")
                   .arg(file, QString::fromUtf8(e.what()));
    lock_.reset();
    store_ = std::make_unique<SqliteStore>(kInMemory);
  }
}

WindowStore::~WindowStore() = default;

std::string WindowStore::defaultPath() {
  const QByteArray chosen = qgetenv("TESSARY_STORE");
  if (!chosen.isEmpty()) return chosen.toStdString();
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .filePath(QStringLiteral("tessary.sqlite"))
      .toStdString();
}

}  // namespace tessary::app
