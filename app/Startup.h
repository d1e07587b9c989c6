#pragma once
// Work done once per process around the windows: resources, fonts, Qt's Chinese texts, the
// skin, the desktop entry earlier versions left. Failures here are silent; the program runs on
// without them.

#include <QString>

class QApplication;
class QWidget;

namespace tessary::app {

// Everything the application needs before its first window: the compiled-in pictures, the
// fonts, Qt's own Chinese texts, the skin and the window icon.
void prepareApplication(QApplication& app);

// The windows name "微软雅黑" and "新宋体"; where those faces are missing, a CJK face that is
// installed stands in, so every Chinese text renders. Also sets the GUI font.
void installFonts(QApplication& app);

// Window fonts are given in points at 96 dpi (9, 12, 36); they are meant as character
// heights in pixels (12, 16, 48) whatever the screen. Controls without a font of their own
// get the GUI font rather than their parent's, as window controls do.
void usePixelFonts(QWidget* root);

// Qt's own texts in Chinese (Debian's qt6-translations-l10n): the buttons of message boxes
// ("确定", "是", "否") and the file dialogs. False when the translation cannot be loaded; the
// dialogs then speak English.
bool installTranslations(QApplication& app);

// Our skin: a style sheet compiled in as a resource. False when it cannot be read.
bool applySkin(QApplication& app);

// The program's menu entry and icon belong to its package (or to whoever installs a build); it
// writes none into the user's folders. Earlier versions wrote the entry "Tessary_免费版" into
// the user's applications folder, and its icon beside it, at every start: left behind, they
// shadow the package's entry or point at a program removed. This removes them (only those:
// another entry of that name stays); true when there was one.
bool removeOldShortcut();
// Where earlier versions wrote the entry.
QString shortcutPath();

}  // namespace tessary::app
