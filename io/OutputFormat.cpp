#include "io/OutputFormat.h"

#include <array>

#include "io/XlsWriter.h"
#include "text/TextServices.h"

namespace tessary {
namespace {

// CSV, GeoJSON and KML: our own streaming writers into a file put in place when complete.
template <PointFormat kFormat>
class StreamFile : public PointFile {
 public:
  StreamFile(const std::string& path, std::string& error) : path_(path), file_(path, error) {}
  bool opened() const { return file_.stream() != nullptr; }

  void begin(const PointColumns& columns) override { writer_ = makePointWriter(kFormat, file_.stream(), columns); }
  void row(std::span<const std::string_view> cells, const std::optional<Point>& point,
           std::string_view error) override {
    writer_->row(cells, point, error);
  }
  ExportResult commit() override {
    ExportResult result;
    if (!writer_) begin({});
    if (!writer_->finish()) {
      result.message = "导出失败：无法写入“" + path_ + "”（" + systemErrorText(writer_->writeError()) + "）";
      return result;
    }
    result.ok = file_.commit(result.message);
    if (!result.ok) result.message = "导出失败：" + result.message;
    return result;
  }

 private:
  std::string path_;
  ReplacingFile file_;
  std::unique_ptr<PointWriter> writer_;
};

template <PointFormat kFormat>
std::unique_ptr<PointFile> openStream(const std::string& path, std::string& error) {
  auto file = std::make_unique<StreamFile<kFormat>>(path, error);
  if (!file->opened()) return nullptr;
  return file;
}

// A GeoPackage is an SQLite database: a table holds at most 2,000 columns, its id and its
// point among them.
constexpr std::size_t kGeoPackageColumns = 1998;
// A .dbf record holds at most 255 fields.
constexpr std::size_t kDbfFields = 255;

constexpr std::array<OutputFormat, 7> kFormats{{
    {".xls", "EXCEL文件", "*.XLS *.xls", false, false, kXlsColumns, ".xls工作表", nullptr},
    {".xlsx", "EXCEL 2007文件", "*.XLSX *.xlsx", false, false, kXlsxColumns, ".xlsx工作表", nullptr},
    {".csv", "CSV文件", "*.csv *.CSV", false, false, kAnyColumns, "", openStream<PointFormat::Csv>},
    {".geojson", "GeoJSON文件", "*.geojson", true, false, kAnyColumns, "", openStream<PointFormat::GeoJson>},
    {".kml", "KML文件", "*.kml", true, false, kAnyColumns, "", openStream<PointFormat::Kml>},
    {".shp", "Shapefile文件", "*.shp *.SHP", true, true, kDbfFields, "Shapefile的.dbf文件", openShapefile},
    {".gpkg", "GeoPackage文件", "*.gpkg *.GPKG", true, true, kGeoPackageColumns, "GeoPackage图层", openGeoPackage},
}};
constexpr std::size_t kCsv = 2;

}  // namespace

std::span<const OutputFormat> outputFormats() {
  return kFormats;
}

const OutputFormat& outputFormatFor(std::string_view path) {
  for (const OutputFormat& format : kFormats)
    if (endsWithIgnoringCase(path, format.extension)) return format;
  return kFormats[kCsv];
}

bool hasOutputExtension(std::string_view path) {
  for (const OutputFormat& format : kFormats)
    if (endsWithIgnoringCase(path, format.extension)) return true;
  return false;
}

std::string tooWideRow(const OutputFormat& format, std::size_t row, std::size_t columns) {
  return (row == 0 ? std::string("标题行") : "第" + std::to_string(row) + "行") + "有" + std::to_string(columns) +
         "列，超过" + std::string(format.columnsHolder) + "的上限（" + std::to_string(format.columns) + "列）";
}

std::string onlyWgs84(const OutputFormat& format, std::string_view system) {
  return std::string(format.dialogName) + "只能保存WGS-84坐标（EPSG:4326），" + std::string(system) +
         "没有EPSG代码";
}

}  // namespace tessary
