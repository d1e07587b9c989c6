#pragma once
// The file dialogs of the pages: which file a list is exported to (any output format), which text file to import, where to save a map as an image.
// Tests answer them through a chooser instead of a dialog.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QFileDialog;
class QWidget;

namespace tessary::app {

enum class FileQuestion { ExportList, ImportCoordinates, SaveMapImage };

// The filters the list export offers, one for each output format (io/OutputFormat) in its
// order: Excel 97-2003 first, as the default; the point formats with WGS-84 points (as GIS tools
// expect) and, where the format can say so, in the list's own system.
struct ExportFilter {
  std::string filter;
  std::string extension;
  bool listSystem;
};
const std::vector<ExportFilter>& exportFilters();
// The export of collected places asks whether workbooks and CSV carry the fields beyond the
// list's columns; it is ticked at first.
inline constexpr const char* kPlaceFieldsCheckBox = "导出电话、地点ID和来源";
// The import dialog's filters, the first chosen at opening.
inline constexpr std::array<const char*, 3> kImportFilters = {"文本文档(*.txt)", "CSV文件(*.csv)", "所有文件(*)"};
inline constexpr const char* kPngFilter = "PNG图片 (*.png *.PNG)";

// The dialog a question opens, set up as the pages show it, in the folder of the question's last
// answer; with placeFields, an export's dialog also holds the check box kPlaceFieldsCheckBox.
std::unique_ptr<QFileDialog> fileDialog(QWidget* parent, FileQuestion question, bool placeFields = false);

// The chosen path, an export's with its extension (see exportName), an image's ending in ".png";
// empty when the user cancelled. listSystem, when given, tells whether an export's filter asks
// for the list's own coordinate system; placeFields, when given, shows kPlaceFieldsCheckBox and
// tells whether it was ticked.
std::string askForFile(QWidget* parent, FileQuestion question, bool* listSystem = nullptr,
                       bool* placeFields = nullptr);

// An export's name as it is saved: kept when it ends in one of the filters' extensions (any
// letter case), otherwise with the chosen filter's extension added.
std::string exportName(std::string_view typed, std::string_view extension = ".xls");

// Replaces the dialogs (tests); an empty function brings them back. placeFields is the
// chooser's answer to kPlaceFieldsCheckBox.
void setFileChooser(std::function<std::string(FileQuestion)> chooser, bool placeFields = true);

}  // namespace tessary::app
