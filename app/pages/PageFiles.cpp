#include "app/pages/PageFiles.h"

#include <QFileDialog>

#include <algorithm>
#include <cctype>

namespace tessary::app {
namespace {

std::function<std::string(FileQuestion)>& chooser() {
  static std::function<std::string(FileQuestion)> instance;
  return instance;
}

bool endsWithLetters(std::string_view name, std::string_view tail) {
  return name.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(), name.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
}

}  // namespace

void setFileChooser(std::function<std::string(FileQuestion)> replacement) {
  chooser() = std::move(replacement);
}

std::string workbookName(std::string_view typed, std::string_view extension) {
  std::string name(typed);
  if (!endsWithLetters(name, ".xls") && !endsWithLetters(name, ".xlsx")) name += extension;
  return name;
}

std::unique_ptr<QFileDialog> fileDialog(QWidget* parent, FileQuestion question) {
  auto dialog = std::make_unique<QFileDialog>(parent);
#ifndef Q_OS_WIN
  // Qt's own dialog speaks the program's language; a desktop's may not.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
#endif
  if (question == FileQuestion::ExportWorkbook) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({QString::fromUtf8(kXlsFilter), QString::fromUtf8(kXlsxFilter)});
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

std::string askForFile(QWidget* parent, FileQuestion question) {
  std::string path;
  std::string extension = ".xls";
  if (chooser()) {
    path = chooser()(question);
  } else {
    auto dialog = fileDialog(parent, question);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    path = dialog->selectedFiles().front().toStdString();
    if (dialog->selectedNameFilter() == QString::fromUtf8(kXlsxFilter)) extension = ".xlsx";
  }
  if (!path.empty() && question == FileQuestion::ExportWorkbook) path = workbookName(path, extension);
  if (!path.empty() && question == FileQuestion::SaveMapImage && !endsWithLetters(path, ".png")) path += ".png";
  return path;
}

}  // namespace tessary::app
