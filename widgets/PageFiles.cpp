#include "widgets/PageFiles.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

#include <algorithm>

#include "io/OutputFormat.h"
#include "text/TextServices.h"

namespace tessary::app {
namespace {

const QString kPlaceFieldsBoxName = QStringLiteral("placeFields");

std::function<std::string(FileQuestion)>& chooser() {
  static std::function<std::string(FileQuestion)> instance;
  return instance;
}

}  // namespace

bool& chooserPlaceFields() {
  static bool ticked = true;
  return ticked;
}

const std::vector<ExportFilter>& exportFilters() {
  static const std::vector<ExportFilter> filters = [] {
    std::vector<ExportFilter> made;
    for (const OutputFormat& format : outputFormats()) {
      const std::string name(format.dialogName), patterns(format.patterns), extension(format.extension);
      if (!format.points) {
        made.push_back({name + " (" + patterns + ")", extension, false});
        continue;
      }
      made.push_back({name + "，WGS-84坐标 (" + patterns + ")", extension, false});
      if (!format.wgs84Only) made.push_back({name + "，列表原坐标系 (" + patterns + ")", extension, true});
    }
    return made;
  }();
  return filters;
}

void setFileChooser(std::function<std::string(FileQuestion)> replacement, bool placeFields) {
  chooser() = std::move(replacement);
  chooserPlaceFields() = placeFields;
}

std::string exportName(std::string_view typed, std::string_view extension) {
  std::string name(typed);
  if (hasOutputExtension(name)) return name;
  return name + std::string(extension);
}

namespace {

// Where each question's last answer was: its dialog opens there again.
QString& lastFolder(FileQuestion question) {
  static QString folders[3];
  return folders[static_cast<int>(question)];
}

}  // namespace

std::unique_ptr<QFileDialog> fileDialog(QWidget* parent, FileQuestion question, bool placeFields) {
  auto dialog = std::make_unique<QFileDialog>(parent);
  if (!lastFolder(question).isEmpty()) dialog->setDirectory(lastFolder(question));
#ifndef Q_OS_WIN
  // Qt's own dialog speaks the program's language; a desktop's may not.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
#endif
  if (question == FileQuestion::ExportList) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const ExportFilter& f : exportFilters()) filters << QString::fromStdString(f.filter);
    dialog->setNameFilters(filters);
    if (placeFields) {
      // Only Qt's own dialog takes a control of ours, below its own.
      dialog->setOption(QFileDialog::DontUseNativeDialog);
      auto* box = new QCheckBox(QString::fromUtf8(kPlaceFieldsCheckBox), dialog.get());
      box->setObjectName(kPlaceFieldsBoxName);
      box->setChecked(true);
      if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
    }
  } else if (question == FileQuestion::SaveMapImage) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QString::fromUtf8(kPngFilter));
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList filters;
    for (const char* f : kImportFilters) filters << QString::fromUtf8(f);
    dialog->setNameFilters(filters);
    dialog->setDefaultSuffix(QStringLiteral("txt"));
  }
  return dialog;
}

std::string askForFile(QWidget* parent, FileQuestion question, bool* listSystem, bool* placeFields) {
  std::string path;
  const ExportFilter* filter = &exportFilters().front();
  if (chooser()) {
    path = chooser()(question);
    if (placeFields) *placeFields = chooserPlaceFields();
  } else {
    auto dialog = fileDialog(parent, question, placeFields != nullptr);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    path = dialog->selectedFiles().front().toStdString();
    for (const ExportFilter& f : exportFilters())
      if (dialog->selectedNameFilter() == QString::fromStdString(f.filter)) filter = &f;
    if (placeFields) *placeFields = dialog->findChild<QCheckBox*>(kPlaceFieldsBoxName)->isChecked();
  }
  if (listSystem) *listSystem = filter->listSystem;
  if (!path.empty()) lastFolder(question) = QFileInfo(QString::fromStdString(path)).absolutePath();
  if (!path.empty() && question == FileQuestion::ExportList) path = exportName(path, filter->extension);
  if (!path.empty() && question == FileQuestion::SaveMapImage && !endsWithIgnoringCase(path, ".png")) path += ".png";
  return path;
}

}  // namespace tessary::app
