// Start-up work: no desktop entry in the user's folders, the fonts every Chinese text needs, the skin.

#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "app/Startup.h"
#include "tests/app/AppTestSupport.h"

namespace tessary::app::testing {
namespace {

class ShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
  }
  void TearDown() override {
    if (saved.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", saved);
  }
  QTemporaryDir dir;
  QByteArray saved;
};

// The window writes no menu entry into the user's folders (the package has its own), and removes
// the one and the icon earlier versions wrote there at every start; anyone else's stays.
TEST_F(ShortcutTest, TheWindowWritesNoMenuEntryAndRemovesTheOneEarlierVersionsLeft) {
  const QString entry = dir.filePath(QStringLiteral("applications/Tessary_免费版.desktop"));
  const QString icon = dir.filePath(QStringLiteral("icons/tessary.png"));
  ASSERT_EQ(shortcutPath(), entry);
  auto write = [](const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
  };
  const QString earlier = QStringLiteral(
                              "[Desktop Entry]\nType=Application\nName=Tessary_免费版\n"
                              "Comment=百度/高德/腾讯地图 地点采集与坐标转换\nExec=\"/home/u/tessary/build/app/tessary\"\n"
                              "Path=/home/u/tessary/build/app\nTerminal=false\nCategories=Utility;\nIcon=%1\n")
                              .arg(icon);
  write(entry, earlier);
  write(icon, QStringLiteral("png"));
  {
    MainWindow w([&] {
      MainWindow::Options options = quietOptions(dir);
      options.removeOldShortcut = true;
      return options;
    }());
  }
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_FALSE(QFile::exists(icon));
  EXPECT_FALSE(removeOldShortcut()) << "nothing left to remove, nothing written";
  EXPECT_FALSE(QFile::exists(entry));

  const QString theirs = QStringLiteral("[Desktop Entry]\nName=Tessary_免费版\nExec=/opt/other/tessary\n");
  write(entry, theirs);
  EXPECT_FALSE(removeOldShortcut());
  EXPECT_TRUE(QFile::exists(entry));
}

TEST(Startup, ChineseFacesResolveToAFontWithChineseLetters) {
  for (const char* face : {"微软雅黑", "新宋体"}) {
    QFont font(QString::fromUtf8(face));
    font.setPixelSize(12);
    EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0x5730))) << face << " -> " << QFontInfo(font).family().toStdString();
  }
  EXPECT_TRUE(QFontMetrics(QApplication::font()).inFont(QChar(0x5730)));
  EXPECT_FALSE(qApp->styleSheet().isEmpty()) << "the skin is applied";
}

TEST(Startup, WindowFontsAreCharacterHeightsInPixels) {
  QTemporaryDir dir;
  MainWindow w(quietOptions(dir));
  struct Case {
    const char* control;
    int pixels;
  };
  for (const Case& c : {Case{"透明标签13", 48}, Case{"透明标签_公告", 16}, Case{"编辑框_状态", 12},
                        Case{"编辑框_百度密钥", 12}, Case{"按钮_反馈建议", 12}, Case{"超级列表框_坐标拾取", 12}}) {
    QFont font = control(&w, c.control)->font();
    EXPECT_EQ(font.pixelSize(), c.pixels) << c.control;
    EXPECT_EQ(font.family(), QStringLiteral("微软雅黑")) << c.control;
  }
  // Buttons inside a YaHei group box keep the GUI font, as window controls do.
  EXPECT_EQ(control(&w, "按钮_开始采集")->font().family(), QApplication::font().family());
  QFont tabs = control<QTabWidget>(&w, "高级选择夹1")->tabBar()->font();
  EXPECT_EQ(tabs.family(), QStringLiteral("新宋体"));
  EXPECT_EQ(tabs.pixelSize(), 12);
}

}  // namespace
}  // namespace tessary::app::testing
