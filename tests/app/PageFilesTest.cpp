// The pages' file dialogs and the message boxes: their filters, the names they give, and
// that they speak Chinese.

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include "widgets/PageFiles.h"
#include "tests/app/AppTestSupport.h"

namespace tessary::app::testing {
namespace {

bool hasLatinWord(const QString& text) {
  return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}")));
}

TEST(PageFiles, ExportNamesKeepAKnownExtensionOrGetTheFilters) {
  struct Case {
    const char* typed;
    const char* extension;
    const char* saved;
  } cases[] = {
      {"/tmp/结果", ".xls", "/tmp/结果.xls"},
      {"/tmp/a.xls", ".xls", "/tmp/a.xls"},
      {"/tmp/a.XLS", ".xls", "/tmp/a.XLS"},
      {"/tmp/a.Xls", ".xlsx", "/tmp/a.Xls"},
      {"/tmp/a.xlsx", ".xls", "/tmp/a.xlsx"},
      {"/tmp/a", ".xlsx", "/tmp/a.xlsx"},
      {"/tmp/a.txt", ".xls", "/tmp/a.txt.xls"},
      {"/tmp/x.xls/a", ".xls", "/tmp/x.xls/a.xls"},
      {"xls", ".xls", "xls.xls"},
      {"/tmp/a.CSV", ".xls", "/tmp/a.CSV"},
      {"/tmp/a", ".geojson", "/tmp/a.geojson"},
      {"/tmp/a.kml", ".geojson", "/tmp/a.kml"},
      {"/tmp/a.json", ".geojson", "/tmp/a.json.geojson"},
      {"/tmp/地点", ".shp", "/tmp/地点.shp"},
      {"/tmp/a.GPKG", ".xls", "/tmp/a.GPKG"},
  };
  for (const auto& c : cases) EXPECT_EQ(exportName(c.typed, c.extension), c.saved) << c.typed;
}

TEST(PageFiles, EachQuestionOpensWhereItWasLastAnswered) {
  const QString exports = QDir::tempPath(), images = QDir::rootPath();
  setFileChooser([&](FileQuestion question) {
    return ((question == FileQuestion::ExportList ? exports : images) + QStringLiteral("/甲")).toStdString();
  });
  askForFile(nullptr, FileQuestion::ExportList);
  askForFile(nullptr, FileQuestion::SaveMapImage);
  setFileChooser({});
  EXPECT_EQ(fileDialog(nullptr, FileQuestion::ExportList)->directory().absolutePath(), QDir(exports).absolutePath());
  EXPECT_EQ(fileDialog(nullptr, FileQuestion::SaveMapImage)->directory().absolutePath(), QDir(images).absolutePath());
}

TEST(PageFiles, DialogsOfferTheirFiltersAndSpeakChinese) {
  auto save = fileDialog(nullptr, FileQuestion::ExportList);
  EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(save->nameFilters(),
            (QStringList{"EXCEL文件 (*.XLS *.xls)", "EXCEL 2007文件 (*.XLSX *.xlsx)", "CSV文件 (*.csv *.CSV)",
                         "GeoJSON文件，WGS-84坐标 (*.geojson)", "GeoJSON文件，列表原坐标系 (*.geojson)",
                         "KML文件，WGS-84坐标 (*.kml)", "KML文件，列表原坐标系 (*.kml)",
                         // No EPSG code names GCJ-02 or BD-09: these take WGS-84 points only.
                         "Shapefile文件，WGS-84坐标 (*.shp *.SHP)", "GeoPackage文件，WGS-84坐标 (*.gpkg *.GPKG)"}));
  // Only the export of collected places asks about the fields beyond the list's columns.
  EXPECT_TRUE(save->findChildren<QCheckBox*>().isEmpty());
  auto places = fileDialog(nullptr, FileQuestion::ExportList, true);
  const auto boxes = places->findChildren<QCheckBox*>();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes.front()->text(), QString::fromUtf8(kPlaceFieldsCheckBox));
  EXPECT_TRUE(boxes.front()->isChecked());
  auto open = fileDialog(nullptr, FileQuestion::ImportCoordinates);
  EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(open->nameFilters(), (QStringList{"文本文档(*.txt)", "CSV文件(*.csv)", "所有文件(*)"}));
  EXPECT_EQ(open->defaultSuffix(), QStringLiteral("txt"));

  for (QFileDialog* dialog : {save.get(), places.get(), open.get()}) {
    dialog->show();
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
      if (label->isVisible()) texts << label->text();
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      if (button->isVisible()) texts << button->text();
    EXPECT_GE(texts.size(), 4);
    for (const QString& text : texts) EXPECT_FALSE(hasLatinWord(text)) << text.toStdString();
    dialog->hide();
  }

  QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("确定要退出吗？"),
                  QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
  EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}

}  // namespace
}  // namespace tessary::app::testing
