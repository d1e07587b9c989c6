#include "app/Startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>
#include <QWidget>

static void initTessaryResources() {
  Q_INIT_RESOURCE(tessary);
}

namespace tessary::app {

void prepareApplication(QApplication& app) {
  initTessaryResources();
  installFonts(app);
  installTranslations(app);
  applySkin(app);  // before any window shows; without it the plain look
  app.setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));
}

bool installTranslations(QApplication& app) {
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

void installFonts(QApplication& app) {
  const QStringList installed = QFontDatabase::families();
  const QStringList cjk = {QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
                           QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                           QStringLiteral("Droid Sans Fallback")};
  QStringList present;
  for (const QString& face : cjk)
    if (installed.contains(face, Qt::CaseInsensitive)) present << face;
  for (const QString& face : {QStringLiteral("微软雅黑"), QStringLiteral("新宋体")})
    if (!installed.contains(face) && !present.isEmpty()) QFont::insertSubstitutions(face, present);

  QFont gui = app.font();
  if (!present.isEmpty() && !installed.contains(gui.family())) gui.setFamily(present.front());
  gui.setPixelSize(12);
  app.setFont(gui);
}

void usePixelFonts(QWidget* root) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    const QString name = w->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;  // a control's inner parts
    if (w->testAttribute(Qt::WA_SetFont)) {
      QFont f = w->font();
      if (f.pointSizeF() > 0) {
        f.setPixelSize(qRound(f.pointSizeF() * 4.0 / 3.0));
        w->setFont(f);
      }
    } else if (w != root) {
      w->setFont(QApplication::font(w));
    }
  }
}

bool applySkin(QApplication& app) {
  QFile file(QStringLiteral(":/skin/tessary.qss"));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray sheet = file.readAll();
  if (sheet.isEmpty()) return false;
  app.setStyleSheet(QString::fromUtf8(sheet));
  return true;
}

QString shortcutPath() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
  if (dir.isEmpty()) return {};
  return QDir(dir).filePath(QStringLiteral("Tessary_免费版.desktop"));
}

bool removeOldShortcut() {
  const QString path = shortcutPath();
  QFile entry(path);
  if (path.isEmpty() || !entry.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromUtf8(entry.read(64 * 1024));
  entry.close();
  // Only the entry earlier versions wrote, and the icon they wrote beside it: a user's own entry
  // of that name stays.
  if (!text.startsWith(QStringLiteral("[Desktop Entry]\n")) || !text.contains(QStringLiteral("\nName=Tessary_免费版\n")) ||
      !text.contains(QStringLiteral("\nComment=百度/高德/腾讯地图 地点采集与坐标转换\n")))
    return false;
  const QString oldIcon =
      QDir::cleanPath(QDir(QFileInfo(path).absolutePath()).filePath(QStringLiteral("../icons/tessary.png")));
  if (text.contains(QStringLiteral("\nIcon=") + oldIcon + QLatin1Char('\n'))) QFile::remove(oldIcon);
  return QFile::remove(path);
}

}  // namespace tessary::app
