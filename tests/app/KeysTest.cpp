// keys.ini: the key boxes that mirror it, and the window and the command line reading it alike.

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/KeyStore.h"
#include "coords/SimControl.h"
#include "io/ProfileFile.h"
#include "support/SimulatorTest.h"
#include "tests/app/AppTestSupport.h"

namespace tessary::app::testing {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spill(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class KeyBoxTest : public ::testing::Test {
 protected:
  std::string path() const { return dir.filePath(QStringLiteral("keys.ini")).toStdString(); }
  std::unique_ptr<MainWindow> start(MainWindow::Options options) {
    auto w = std::make_unique<MainWindow>(options);
    w->show();
    return w;
  }
  std::unique_ptr<MainWindow> start() { return start(quietOptions(dir)); }
  QTemporaryDir dir;
};

TEST_F(KeyBoxTest, TypedKeysSurviveARestartAndOtherSectionsStay) {
  const std::string handMade =
      "; written by hand\r\n[proxy]\r\nhost=10.0.0.1\r\n[tencent]\r\nkey=OLD-T\r\nnote=keep me\r\n";
  spill(path(), handMade);
  {
    auto w = start();
    EXPECT_EQ(control<QLineEdit>(w.get(), "编辑框_腾讯密钥")->text(), QStringLiteral("OLD-T"));
    EXPECT_EQ(slurp(path()), handMade) << "showing the keys writes nothing";
    EXPECT_EQ(w->keys("tencent").key, "OLD-T");

    auto* baidu = control<QLineEdit>(w.get(), "编辑框_百度密钥");
    baidu->setFocus();
    QTest::keyClicks(baidu, QStringLiteral("ab cd"));
    EXPECT_EQ(w->keys("baidu").key, "ab cd");
    EXPECT_EQ(slurp(path()), handMade + "[baidu]\r\nkey=ab cd\r\n") << "the tencent section is untouched";

    auto* tencent = control<QLineEdit>(w.get(), "编辑框_腾讯密钥");
    tencent->setText(QStringLiteral(" 新 key "));
  }
  auto w = start();
  EXPECT_EQ(control<QLineEdit>(w.get(), "编辑框_百度密钥")->text(), QStringLiteral("ab cd"));
  EXPECT_EQ(control<QLineEdit>(w.get(), "编辑框_腾讯密钥")->text(), QStringLiteral(" 新 key "));
  const std::string text = slurp(path());
  EXPECT_NE(text.find("host=10.0.0.1\r\n"), std::string::npos);
  EXPECT_NE(text.find("note=keep me\r\n"), std::string::npos);
  EXPECT_NE(text.find("key=\" \xd0\xc2 key \"\r\n"), std::string::npos) << "GBK text in the file";

  // Clearing a box leaves the entry, empty.
  control<QLineEdit>(w.get(), "编辑框_百度密钥")->clear();
  EXPECT_EQ(readProfileString(path(), "baidu", "key"), std::optional<std::string>(""));
}

TEST_F(KeyBoxTest, MissingOrUnwritableFileGivesEmptyBoxesAndNoMessage) {
  auto options = quietOptions(dir);
  options.keysPath = "/proc/tessary-test/keys.ini";
  auto w = start(options);
  auto* box = control<QLineEdit>(w.get(), "编辑框_腾讯密钥");
  EXPECT_TRUE(box->text().isEmpty());
  box->setFocus();
  QTest::keyClicks(box, QStringLiteral("K-123"));
  QApplication::processEvents();
  EXPECT_EQ(box->text(), QStringLiteral("K-123")) << "the key stays in its box";
  EXPECT_EQ(w->keys("tencent").key, "K-123");
  EXPECT_TRUE(otherShownWindows(w.get()).isEmpty()) << "no message";
}

TEST(KeyStorePath, FollowsTheEnvironmentElseBesideTheProgram) {
  qputenv("TESSARY_KEYS_INI", "/somewhere/keys.ini");
  EXPECT_EQ(KeyStore::defaultPath(), "/somewhere/keys.ini");
  qunsetenv("TESSARY_KEYS_INI");
  EXPECT_EQ(KeyStore::defaultPath(), (QCoreApplication::applicationDirPath() + "/keys.ini").toStdString());
}

}  // namespace
}  // namespace tessary::app::testing

namespace tessary::app::testing {
namespace {

class SharedKeysFileTest : public tessary::testing::CommandTest {};

TEST_F(SharedKeysFileTest, TheWindowAndTheCommandLineReadTheSameKeys) {
  // A quoted value, and a second [tencent] section that neither may take.
  const std::string key = tessary::testing::freshKey("shared");
  write("keys.ini", "[tencent]\r\nkey=\" " + key + " \"\r\n[baidu]\r\nkey=b\r\n[tencent]\r\nkey=second-key\r\n");
  MainWindow::Options options;
  options.keysPath = file("keys.ini");
  options.removeOldShortcut = false;
  options.fetchNotice = false;
  MainWindow window(options);
  EXPECT_EQ(control<QLineEdit>(&window, "编辑框_腾讯密钥")->text().toStdString(), " " + key + " ");

  Outcome o = cli("geocode", "39.9,116.4\n", "TESSARY_KEYS_INI=" + file("keys.ini"));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(tessary::testing::requestLog(*sim_, key).size(), 1u);
  EXPECT_TRUE(tessary::testing::requestLog(*sim_, "second-key").empty());
}

TEST_F(SharedKeysFileTest, AKeysFileThatCannotBeReadIsNamedWithItsReason) {
  // Both fail for root too (tests/io/ProfileFileTest has the file without read permission).
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[tencent]\r\nkey=K\r\n")) utf16 += {c, '\0'};
  std::filesystem::create_directory(file("folder.ini"));
  write("utf16.ini", utf16);
  struct Case {
    const char* name;
    std::string reason;
  } cases[] = {
      {"folder.ini", "这是一个文件夹，不是文件"},
      {"utf16.ini", "以UTF-16保存，应为GBK或UTF-8编码的文本"},
  };
  for (const Case& c : cases) {
    const std::string named = "无法读取密钥文件“" + file(c.name) + "”（" + c.reason + "）";
    Outcome o = cli("collect --service tencent --city 北京 --keyword 餐厅", "", "TESSARY_KEYS_INI=" + file(c.name));
    EXPECT_EQ(o.status, 2) << c.name;
    EXPECT_NE(o.err.find(named), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("请先输入城市名/关键词/密钥"), std::string::npos) << o.err;

    MainWindow::Options options;
    options.keysPath = file(c.name);
    options.storePath = file("store.sqlite");
    options.removeOldShortcut = false;
    options.fetchNotice = false;
    MainWindow window(options);
    window.show();
    QMessageBox* told = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      for (QMessageBox* box : window.findChildren<QMessageBox*>())
        if (box->isVisible() && box->text().toStdString().find(named) != std::string::npos) told = box;
      return told != nullptr;
    })) << c.name;
    EXPECT_EQ(told->windowTitle(), QStringLiteral("提示"));
    EXPECT_TRUE(control<QLineEdit>(&window, "编辑框_腾讯密钥")->text().isEmpty());
    told->close();
  }
}

}  // namespace
}  // namespace tessary::app::testing
