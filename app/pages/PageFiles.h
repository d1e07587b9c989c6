#pragma once
// The file dialogs of the pages: which workbook to export to, which text file to import, where
// to save a map as an image.
// Tests answer them through a chooser instead of a dialog.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QFileDialog;
class QWidget;

namespace tessary::app {

enum class FileQuestion { ExportWorkbook, ImportCoordinates, SaveMapImage };

// The filters the dialogs offer. Excel 97-2003 comes first, as the default.
inline constexpr const char* kXlsFilter = "EXCEL文件 (*.XLS *.xls)";
inline constexpr const char* kXlsxFilter = "EXCEL 2007文件 (*.XLSX *.xlsx)";
inline constexpr const char* kImportFilter = "文本文档(*.txt)";
inline constexpr const char* kPngFilter = "PNG图片 (*.png *.PNG)";

// The dialog a question opens, set up as the pages show it.
std::unique_ptr<QFileDialog> fileDialog(QWidget* parent, FileQuestion question);

// The chosen path, a workbook's with its extension (see workbookName), an image's ending in
// ".png"; empty when the user cancelled.
std::string askForFile(QWidget* parent, FileQuestion question);

// A workbook name as it is saved: kept when it ends in ".xls" or ".xlsx" (any letter case),
// otherwise with the chosen filter's extension added.
std::string workbookName(std::string_view typed, std::string_view extension = ".xls");

// Replaces the dialogs (tests); an empty function brings them back.
void setFileChooser(std::function<std::string(FileQuestion)> chooser);

}  // namespace tessary::app
