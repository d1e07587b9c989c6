#include "app/WindowStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "store/Sqlite.h"
#include "store/SqliteStore.h"
#include "store/StoreLock.h"

namespace tessary::app {
namespace {

constexpr const char* kInMemory = ":memory:";

// Moves a damaged store file, with its journal, to "FILE.damaged-TIME" beside it; the new name,
// or empty when it cannot be moved. The journal goes with it: left behind, it would be read
// into the fresh file.
QString setAside(const QString& file) {
  const QString kept = file + QStringLiteral(".damaged-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (!QFile::rename(file, kept)) return {};
  for (const char* part : {"-wal", "-shm"}) {
    const QString name = file + QLatin1String(part);
    if (QFile::exists(name) && !QFile::rename(name, kept + QLatin1String(part))) QFile::remove(name);
  }
  return kept;
}

}  // namespace

WindowStore::WindowStore(std::string path) {
  if (path.empty()) path = defaultPath();
  const QString file = QString::fromStdString(path);
  const QString inMemory = QStringLiteral("本窗口的结果只保留到关闭为止。");
  const QString heldElsewhere = QStringLiteral("另一个Tessary窗口或命令正在使用数据文件 %1，").arg(file) + inMemory;
  // False when another window or command holds the file; where no lock can be taken at all, the
  // file will say whether it can be used.
  auto lock = [&] {
    lock_ = std::make_unique<StoreLock>(path);
    const bool held = lock_->outcome() == StoreLock::Outcome::Held;
    if (!lock_->taken()) lock_.reset();
    if (held) path = kInMemory;
    return !held;
  };
  if (path != kInMemory) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!lock()) problem_ = heldElsewhere;
  }
  try {
    try {
      store_ = std::make_unique<SqliteStore>(path);
    } catch (const sqlite::SqliteError& e) {
      const QString kept = e.damaged() ? setAside(file) : QString();
      if (kept.isEmpty()) throw;
      // The lock is the damaged file's and went with it; the fresh file in its place takes its own.
      lock_.reset();
      const bool free = lock();
      store_ = std::make_unique<SqliteStore>(path);
      problem_ = QStringLiteral("数据文件 %1 已损坏，原样保存为 %2 留作备查；").arg(file, kept) +
                 (free ? QStringLiteral("本窗口改用一个新的数据文件。")
                       : QStringLiteral("新的数据文件正被另一个Tessary窗口或命令使用，") + inMemory);
    }
  } catch (const sqlite::SqliteError& e) {
    // Also another program's database, or a store of a newer Tessary: refused untouched and
    // left where it is, never set aside as damaged.
    problem_ = QStringLiteral("无法打开数据文件 %1（%2），").arg(file, QString::fromUtf8(e.what())) + inMemory;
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
