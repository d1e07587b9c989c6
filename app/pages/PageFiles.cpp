#include "app/pages/PageFiles.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>

#include <algorithm>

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

void setFileChooser(std::function<std::string(FileQuestion)> replacement, bool placeFields) {
  chooser() = std::move(replacement);
  chooserPlaceFields() = placeFields;
}

std::string exportName(std::string_view typed, std::string_view extension) {
  std::string name(typed);
  for (const ExportFilter& f : kExportFilters)
    if (endsWithIgnoringCase(name, f.extension)) return name;
  return name + std::string(extension);
}

std::unique_ptr<QFileDialog> fileDialog(QWidget* parent, FileQuestion question, bool placeFields) {
  auto dialog = std::make_unique<QFileDialog>(parent);
#ifndef Q_OS_WIN
  // Qt's own dialog speaks the program's language; a desktop's may not.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
#endif
  if (question == FileQuestion::ExportList) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const ExportFilter& f : kExportFilters) filters << QString::fromUtf8(f.filter);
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
    dialog->setNameFilter(QString::fromUtf8(kImportFilter));
    dialog->setDefaultSuffix(QStringLiteral("txt"));
  }
  return dialog;
}

std::string askForFile(QWidget* parent, FileQuestion question, bool* listSystem, bool* placeFields) {
  std::string path;
  const ExportFilter* filter = &kExportFilters[0];
  if (chooser()) {
    path = chooser()(question);
    if (placeFields) *placeFields = chooserPlaceFields();
  } else {
    auto dialog = fileDialog(parent, question, placeFields != nullptr);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    path = dialog->selectedFiles().front().toStdString();
    for (const ExportFilter& f : kExportFilters)
      if (dialog->selectedNameFilter() == QString::fromUtf8(f.filter)) filter = &f;
    if (placeFields) *placeFields = dialog->findChild<QCheckBox*>(kPlaceFieldsBoxName)->isChecked();
  }
  if (listSystem) *listSystem = filter->listSystem;
  if (!path.empty() && question == FileQuestion::ExportList) path = exportName(path, filter->extension);
  if (!path.empty() && question == FileQuestion::SaveMapImage && !endsWithIgnoringCase(path, ".png")) path += ".png";
  return path;
}

}  // namespace tessary::app
