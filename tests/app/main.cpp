// The GUI tests run inside one QApplication, on the offscreen platform unless told otherwise.

#include <QApplication>

#include <gtest/gtest.h>

#include "app/Startup.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A window a test opens without a store of its own keeps its lists in memory, never in the
  // user's data folder.
  qputenv("TESSARY_STORE", ":memory:");
  QApplication app(argc, argv);
  tessary::app::prepareApplication(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
