// tessary: the desktop program.
//   tessary                         starts the main window
//   tessary --render-windows DIR    draws every window and page into PNG files in DIR
//   tessary --help                  says so

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/MainWindow.h"
#include "app/Render.h"
#include "app/Startup.h"

namespace {

constexpr const char* kNoDisplay =
    "tessary: 没有可用的图形界面（DISPLAY或WAYLAND_DISPLAY未设置，或连接不上），无法打开窗口；"
    "不用窗口时请用命令行：tessary-cli --help\n";

QtMessageHandler g_qtMessages = nullptr;

// Qt ends the process when no window system answers; the user hears why in one line instead, and
// what to use, with status 2 as for any start that could not happen.
void noDisplayIsOneLine(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
    std::fputs(kNoDisplay, stderr);
    std::_Exit(2);
  }
  // Qt's words on the way there: the line above says it.
  if (message.contains(QLatin1String("could not connect to display")) ||
      message.contains(QLatin1String("Qt platform plugin")))
    return;
  if (g_qtMessages) g_qtMessages(type, context, message);
}

}  // namespace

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
#ifdef Q_OS_LINUX
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fputs(kNoDisplay, stderr);
    return 2;
  }
#endif
  g_qtMessages = qInstallMessageHandler(noDisplayIsOneLine);

  QApplication app(argc, argv);
  tessary::app::prepareApplication(app);

  if (render) {
    const tessary::app::Rendered rendered = tessary::app::renderWindows(QString::fromLocal8Bit(argv[2]));
    for (const QString& f : rendered.written) std::printf("%s\n", qPrintable(f));
    if (rendered.failed > 0)
      std::fprintf(stderr, "%d pictures could not be written to %s\n", rendered.failed, argv[2]);
    return rendered.failed == 0 ? 0 : 1;
  }

  tessary::app::MainWindow window;
  window.show();
  return app.exec();
}
