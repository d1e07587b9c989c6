// The GUI tests run inside one QApplication, on the offscreen platform unless told otherwise.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/Startup.h"
#include "tests/app/AppTestSupport.h"

int main(int argc, char** argv) {
  // The offscreen screen is a desktop's, larger than the window (its own default is 800 x 600,
  // where the window would scroll); the tests of a small screen say so to the window.
  QTemporaryDir screens;
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    QFile config(screens.filePath(QStringLiteral("screens.json")));
    config.open(QIODevice::WriteOnly);
    config.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toUtf8());
  }
  // A window a test opens without a store of its own keeps its lists in memory, never in the
  // user's data folder.
  qputenv("TESSARY_STORE", ":memory:");
  QApplication app(argc, argv);
  tessary::app::prepareApplication(app);
  // The window's questions are answered by the tests, never by a box that waits.
  tessary::app::testing::answerQuestionsWithoutBoxes();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
