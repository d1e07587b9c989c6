#pragma once
// Every format a list or a transform is written to, picked by the file name's ending: the one
// table the window's export, the command line's -o and transform ask. A new format is a writer
// (a PointFile, or a workbook in io/WorkbookExport) and an entry in outputFormats().

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "io/PointWriter.h"
#include "io/WorkbookExport.h"

namespace tessary {

// A file of rows with points, written beside its target and put in place by commit(): a failed
// or abandoned write leaves no file and never harms one already there.
class PointFile {
 public:
  virtual ~PointFile() = default;
  // The columns, once, before the first row.
  virtual void begin(const PointColumns& columns) = 0;
  // As PointWriter::row.
  virtual void row(std::span<const std::string_view> cells, const std::optional<Point>& point,
                   std::string_view error = {}) = 0;
  // Completes the file and puts it in place. Not ok: the message says why. Ok: empty, or what
  // the user should know besides (a text cut to fit a field, and in which rows).
  virtual ExportResult commit() = 0;
};

inline constexpr std::size_t kAnyColumns = static_cast<std::size_t>(-1);

struct OutputFormat {
  std::string_view extension;   // ".shp"; a name matches it in any letter case
  std::string_view dialogName;  // the save dialog's filter: "Shapefile文件"
  std::string_view patterns;    // and its patterns: "*.shp *.SHP"
  // A point a row, which GIS tools read: lists give every field (collected places' phone, id,
  // service and keyword too), and the points are converted to WGS-84 or kept in the list's
  // system. Otherwise the list's columns as they stand.
  bool points;
  // The file names its system by an EPSG code, which GCJ-02 and BD-09 lack: WGS-84 only.
  bool wgs84Only;
  std::size_t columns;              // the most cells a row may have
  std::string_view columnsHolder;   // what holds them, for the refusal of a wider row
  // The writer. Null for workbooks, which are written from the rows as a whole
  // (writeWorkbook): an .xls goes over them several times.
  std::unique_ptr<PointFile> (*open)(const std::string& path, std::string& error);
};

// In the order the save dialog offers them, the default first.
std::span<const OutputFormat> outputFormats();
// The format a name asks for by its ending; CSV for any other name.
const OutputFormat& outputFormatFor(std::string_view path);
// Whether the name ends in one of the formats' extensions.
bool hasOutputExtension(std::string_view path);

// "第3行有300列，超过Shapefile的.dbf文件的上限（255列）"; row 0 is the titles.
std::string tooWideRow(const OutputFormat& format, std::size_t row, std::size_t columns);

// "Shapefile文件只能保存WGS-84坐标（EPSG:4326），GCJ-02没有EPSG代码": the list's own system
// asked of a format that cannot name it.
std::string onlyWgs84(const OutputFormat& format, std::string_view system);

// The writers of the GIS formats (io/GisFile.cpp).
std::unique_ptr<PointFile> openShapefile(const std::string& path, std::string& error);
std::unique_ptr<PointFile> openGeoPackage(const std::string& path, std::string& error);
// The .dbf's attribute names for the titles (at most 10 ASCII characters, unique in any letter
// case): the program's own column titles by a fixed table, other short ASCII titles as they are,
// anything else "field_N" (N its column, from 1).
std::string shapefileFieldName(std::string_view title, std::size_t column);
// The longest text a .dbf field holds, in bytes.
inline constexpr std::size_t kDbfFieldBytes = 254;

}  // namespace tessary
