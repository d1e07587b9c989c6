#pragma once
// Streaming writers of rows that carry a point, for GIS tools and spreadsheets: CSV, GeoJSON (a
// FeatureCollection of Point features) and KML (Placemarks). Each row goes out as it comes, so
// memory stays flat whatever the number of rows.

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

enum class PointFormat { Csv, GeoJson, Kml };

inline constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

struct PointColumns {
  // Column titles; GeoJSON and KML name their properties by them ("field_N" for a column
  // without a title, N counted from 1).
  std::vector<std::string> titles;
  // The cells that hold the point's two numbers. CSV writes them like any cell; GeoJSON and KML
  // take the point itself and leave those cells out of the properties (kNoColumn: none).
  std::size_t lngColumn = 0;
  std::size_t latColumn = 1;
  // The system of the points, "WGS-84" or another, recorded in GeoJSON and KML files (both
  // formats assume WGS-84 unless told).
  std::string coordinateSystem = "WGS-84";
  bool csvByteOrderMark = true;  // lets spreadsheets open a CSV file as UTF-8
  bool csvTitleRow = true;       // CSV: whether the titles are written as the first row
  // CSV: a cell beginning with "=", "+", "-", "@", a tab or a carriage return gets a leading
  // apostrophe, so that a spreadsheet takes it as text, never as a formula; a number or a pair
  // of numbers ("-33.86,151.2") stays as it is.
  bool csvFormulaGuard = false;
};

using Point = std::array<double, 2>;  // longitude, latitude (or Baidu map x, y)

class PointWriter {
 public:
  virtual ~PointWriter() = default;
  // cells: the row's texts, UTF-8. point: none for a row without a coordinate (GeoJSON writes
  // a null geometry, KML a Placemark without a Point; the row is never dropped). error: when
  // not empty, the reason the row has no point, written as a last CSV cell or an "error"
  // property.
  virtual void row(std::span<const std::string_view> cells, const std::optional<Point>& point,
                   std::string_view error = {}) = 0;
  // Writes what closes the file and flushes; false when anything could not be written.
  virtual bool finish() = 0;
  // Why writing failed: the system's error number (errno) of the first write that failed.
  int writeError() const { return writeError_; }

 protected:
  int writeError_ = 0;
};

// Whether a system error number (errno) says that a write failed for want of room or of a sound
// disk (a full disk, a file size limit, a quota, an I/O error): never one left over from a look
// for a file that is not there, which libraries make many of.
bool isWriteFailure(int error);

// The writer puts its bytes to out, which the caller opens and closes.
std::unique_ptr<PointWriter> makePointWriter(PointFormat format, std::FILE* out, PointColumns columns);

// A file written beside its target and put in place when complete: a failed or interrupted
// write never leaves a partial file and never harms one already there. Where the system allows
// it the file has no name until it is complete, so that not even a killed process leaves one.
class ReplacingFile {
 public:
  // Empty stream() and a message for a "提示" box (in error) when the file cannot be made.
  ReplacingFile(const std::string& path, std::string& error);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  std::FILE* stream() const { return file_; }
  // A name that opens the same file, for writers that open their file by name.
  const std::string& writerPath() const { return temporary_; }
  // Closes and puts the file in place; false with a message when that fails.
  bool commit(std::string& error);

 private:
  std::string path_;
  std::string temporary_;
  bool unnamed_ = false;
  std::FILE* file_ = nullptr;
};

}  // namespace tessary
