// tessary: the desktop program.
//   tessary                         starts the main window
//   tessary --render-windows DIR    draws every window and page into PNG files in DIR
//   tessary --help                  says so

#include <QApplication>

#include <cstdio>
#include <cstring>

#include "app/MainWindow.h"
#include "app/Render.h"
#include "app/Startup.h"

int main(int argc, char** argv) {
  // Before the application object: help needs no display.
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "usage: tessary                          starts the main window\n"
        "       tessary --render-windows DIR     draws every window and page into PNG files in DIR\n"
        "TESSARY_KEYS_INI=PATH uses another keys.ini; TESSARY_STORE=FILE keeps the lists and runs in FILE\n"
        "(default: tessary.sqlite in the user's data folder); TESSARY_SERVICE_BASE=http://HOST:PORT sends\n"
        "every service request there (the local simulator). The command line is tessary-cli.\n");
    return 0;
  }
  const bool render = argc >= 2 && std::strcmp(argv[1], "--render-windows") == 0;
  if (render && argc < 3) {
    std::fprintf(stderr, "usage: tessary --render-windows DIR\n");
    return 2;
  }
  if (render && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication app(argc, argv);
  tessary::app::prepareApplication(app);

  if (render) {
    const QStringList files = tessary::app::renderWindows(QString::fromLocal8Bit(argv[2]));
    for (const QString& f : files) std::printf("%s\n", qPrintable(f));
    return files.size() == tessary::app::kRenderedFiles ? 0 : 1;
  }

  tessary::app::MainWindow window;
  window.show();
  return app.exec();
}
