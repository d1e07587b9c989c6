// Shapefile and GeoPackage through GDAL/OGR: a point layer in WGS-84 (EPSG:4326), every cell a
// text attribute. GDAL writes into a hidden folder beside the target; the files take their
// names only when complete.

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "io/OutputFormat.h"
#include "io/XlsWriter.h"
#include "text/TextServices.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// The program's own column titles and their names in a .dbf, which takes 10 ASCII characters.
struct ShortName {
  std::string_view title, name;
};
constexpr ShortName kShortNames[] = {
    {"编号", "no"},          {"标题", "name"},       {"地图坐标", "coord"},   {"地址", "address"},
    {"区域", "area"},        {"行业", "category"},   {"电话", "phone"},       {"地点ID", "place_id"},
    {"地图源", "source"},    {"关键词", "keyword"},  {"待转换坐标", "input"}, {"转换后坐标", "output"},
    {"待解析坐标", "input"}, {"解析地址", "address"}, {"状态", "state"},       {"来源", "services"},
    {"高德ID", "amap_id"},   {"百度ID", "baidu_id"}, {"腾讯ID", "tencent_id"}, {"错误", "error"},
};
constexpr std::size_t kDbfNameLength = 10;

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The text as a .dbf field holds it: at most 254 bytes, never cut inside a character.
std::string_view dbfText(std::string_view text, bool& cut) {
  if (text.size() <= kDbfFieldBytes) return text;
  cut = true;
  std::size_t end = kDbfFieldBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::once_flag g_registered;
std::atomic<unsigned> g_folders{0};

// What went wrong first inside GDAL: its first failure is the cause, later ones its echoes (a
// GeoPackage whose tables could not be written goes on to say "no such table").
struct GdalFailure {
  std::string message;
  int error = 0;  // the system's error number when the failure was a write's
};

// GDAL's messages go to the file's own error, never to the terminal. (The handlers are the
// calling thread's own.)
class GdalErrors {
 public:
  explicit GdalErrors(GdalFailure& into) {
    errno = 0;
    CPLPushErrorHandlerEx(&GdalErrors::take, &into);
  }
  ~GdalErrors() { CPLPopErrorHandler(); }
  GdalErrors(const GdalErrors&) = delete;
  GdalErrors& operator=(const GdalErrors&) = delete;

 private:
  static void CPL_STDCALL take(CPLErr type, CPLErrorNum, const char* message) {
    const int error = errno;  // the failed call's, before anything else can change it
    auto* failure = static_cast<GdalFailure*>(CPLGetErrorHandlerUserData());
    if (type < CE_Failure || !failure || !failure->message.empty()) return;
    failure->message = message && *message ? message : "GDAL出错";
    if (isWriteFailure(error)) failure->error = error;
  }
};

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};

struct Kind {
  const char* driver;
  std::string_view label;  // in messages
  bool shapefile;
};
constexpr Kind kShapefile{"ESRI Shapefile", "Shapefile", true};
constexpr Kind kGeoPackage{"GPKG", "GeoPackage", false};

class GisFile : public PointFile {
 public:
  GisFile(const Kind& kind, const std::string& path) : kind_(kind), target_(path) {}

  ~GisFile() override {
    if (spool_) std::fclose(spool_);
    GdalFailure ignored;
    GdalErrors quiet(ignored);
    dataset_.reset();
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }

  // The hidden folder beside the target; false with the message when it cannot be made.
  bool open(std::string& error) {
    if (target_.filename().empty() || fs::is_directory(target_)) {
      error = "无法写入“" + target_.string() + "”：这是一个文件夹";
      return false;
    }
    const fs::path parent = target_.parent_path().empty() ? fs::path(".") : target_.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path folder =
          parent / (".tessary-" + std::to_string(::getpid()) + "-" + std::to_string(++g_folders) + ".tmp");
      if (::mkdir(folder.c_str(), 0700) == 0) {
        folder_ = folder;
        return true;
      }
      if (errno != EEXIST) break;
    }
    error = "无法写入“" + target_.string() + "”（" + systemErrorText(errno) + "）";
    return false;
  }

  void begin(const PointColumns& columns) override {
    columns_ = columns;
    if (!kind_.shapefile) return createLayer();
    // A .dbf field's width is fixed when it is made, and should fit the longest value: the rows
    // wait in a file beside the target until the widths are known.
    spoolPath_ = folder_ / "rows.spool";
    spool_ = std::fopen(spoolPath_.c_str(), "w+b");
    if (!spool_) fail(systemErrorText(errno));
  }

  void row(std::span<const std::string_view> cells, const std::optional<Point>& point,
           std::string_view error) override {
    ++rows_;
    if (!error_.empty()) return;
    if (kind_.shapefile) return spoolRow(cells, point, error);
    if (!layer_) return;
    GdalErrors quiet(gdal_);
    writeFeature(cells, point, error);
  }

  ExportResult commit() override {
    ExportResult result;
    if (!spool_ && !layer_ && error_.empty()) begin(columns_);
    {
      GdalErrors quiet(gdal_);
      if (kind_.shapefile && error_.empty()) writeSpooled();
      if (error_.empty() && !kind_.shapefile && dataset_ && dataset_->CommitTransaction() != OGRERR_NONE) failGdal();
      CPLErrorReset();
      dataset_.reset();  // closing writes what is left
      if (error_.empty() && CPLGetLastErrorType() >= CE_Failure) failGdal();
    }
    if (!error_.empty()) {
      result.message = error_;
      return result;
    }
    if (!putInPlace(result.message)) return result;
    result.ok = true;
    result.message = cutNotice();
    return result;
  }

 private:
  void createLayer() {
    std::call_once(g_registered, [] { GDALAllRegister(); });
    GdalErrors quiet(gdal_);
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(kind_.driver);
    if (!driver) return fail("GDAL没有" + std::string(kind_.label) + "驱动");
    const fs::path file = folder_ / target_.filename();
    dataset_.reset(driver->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset_) return failGdal();
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);  // x longitude, y latitude
    // The .cpg says UTF-8, so that QGIS and ArcGIS read Chinese texts.
    const char* shapefileOptions[] = {"SHPT=POINT", "ENCODING=UTF-8", "SPATIAL_INDEX=NO", nullptr};
    const char* geoPackageOptions[] = {"GEOMETRY_NAME=geom", "FID=fid", nullptr};
    layer_ = dataset_->CreateLayer(target_.stem().c_str(), &wgs84, wkbPoint,
                                   const_cast<char**>(kind_.shapefile ? shapefileOptions : geoPackageOptions));
    if (!layer_) return failGdal();
    // A GeoPackage commits once at the end: a transaction a row would take minutes.
    if (!kind_.shapefile && dataset_->StartTransaction() != OGRERR_NONE) return failGdal();
  }

  // The row's cells but the point's own (all of them when it has none), then the error.
  void writeFeature(std::span<const std::string_view> cells, const std::optional<Point>& point,
                    std::string_view error) {
    if (fieldOfCell_.size() < cells.size()) addFields(cells.size());
    if (!error.empty() && errorField_ < 0) errorField_ = addField("error", kAnyColumns);
    if (!error_.empty()) return;
    OGRFeature feature(layer_->GetLayerDefn());
    auto set = [&](int field, std::string_view text) {
      if (field >= 0 && !text.empty()) feature.SetField(field, std::string(text).c_str());
    };
    for (std::size_t i = 0; i < cells.size(); ++i)
      if (!point || (i != columns_.lngColumn && i != columns_.latColumn)) set(fieldOfCell_[i], cells[i]);
    set(errorField_, error);
    if (point) feature.SetGeometryDirectly(new OGRPoint((*point)[0], (*point)[1]));
    if (layer_->CreateFeature(&feature) != OGRERR_NONE) failGdal();
  }

  // The row as the .dbf takes it (each text cut to 254 bytes), and the widths it needs.
  void spoolRow(std::span<const std::string_view> cells, const std::optional<Point>& point, std::string_view error) {
    if (widths_.size() < cells.size()) widths_.resize(cells.size(), 0);
    record_.clear();
    auto text = [&](std::string_view value, std::size_t& width) {
      bool cut = false;
      value = dbfText(value, cut);
      if (cut) cutRows_.add(rows_);
      width = std::max(width, value.size());
      const auto size = static_cast<std::uint32_t>(value.size());
      record_.append(reinterpret_cast<const char*>(&size), sizeof size);
      record_ += value;
    };
    const auto count = static_cast<std::uint32_t>(cells.size());
    record_.append(reinterpret_cast<const char*>(&count), sizeof count);
    std::size_t unused = 0;
    for (std::size_t i = 0; i < cells.size(); ++i)
      text(cells[i], point && (i == columns_.lngColumn || i == columns_.latColumn) ? unused : widths_[i]);
    text(error, errorWidth_);
    hasError_ = hasError_ || !error.empty();
    record_ += point ? '\1' : '\0';
    if (point) record_.append(reinterpret_cast<const char*>(point->data()), sizeof(double) * 2);
    if (std::fwrite(record_.data(), 1, record_.size(), spool_) != record_.size()) fail(systemErrorText(errno));
  }

  // The fields at their widths, then the spooled rows.
  void writeSpooled() {
    if (!spool_) return;
    createLayer();
    for (std::size_t i = 0; i < widths_.size() && error_.empty(); ++i)
      fieldOfCell_.push_back(addField(i < columns_.titles.size() ? columns_.titles[i] : std::string(), i, widths_[i]));
    if (hasError_ && error_.empty()) errorField_ = addField("error", kAnyColumns, errorWidth_);
    if (std::fflush(spool_) != 0 || std::fseek(spool_, 0, SEEK_SET) != 0) fail(systemErrorText(errno));
    std::vector<std::string> texts;
    std::vector<std::string_view> cells;
    auto read = [&](void* into, std::size_t size) { return std::fread(into, 1, size, spool_) == size; };
    auto readText = [&](std::string& into) {
      std::uint32_t size = 0;
      if (!read(&size, sizeof size)) return false;
      into.resize(size);
      return read(into.data(), size);
    };
    for (std::size_t row = 0; row < rows_ && error_.empty(); ++row) {
      std::uint32_t count = 0;
      bool ok = read(&count, sizeof count);
      texts.resize(count + 1);
      for (std::uint32_t i = 0; ok && i <= count; ++i) ok = readText(texts[i]);
      char hasPoint = 0;
      Point point{};
      ok = ok && read(&hasPoint, 1) && (!hasPoint || read(point.data(), sizeof point));
      if (!ok) return fail("无法读回暂存的行");
      cells.assign(texts.begin(), texts.begin() + count);
      writeFeature(cells, hasPoint ? std::optional<Point>(point) : std::nullopt, texts[count]);
    }
    std::fclose(spool_);
    spool_ = nullptr;
    std::error_code ec;
    fs::remove(spoolPath_, ec);
  }

  // Fields for the cells up to `count`: the point's own cells are the geometry (unless a row has
  // no point, when they are written as they are, so their fields exist too).
  void addFields(std::size_t count) {
    for (std::size_t i = fieldOfCell_.size(); i < count; ++i) {
      const std::string title = i < columns_.titles.size() ? columns_.titles[i] : std::string();
      fieldOfCell_.push_back(addField(title, i, kDbfFieldBytes));
    }
  }

  int addField(const std::string& title, std::size_t column, std::size_t width = kDbfFieldBytes) {
    std::string name = kind_.shapefile ? shapefileFieldName(title, column)
                       : !title.empty()  ? title
                       : column == kAnyColumns ? std::string("error")
                                         : "field_" + std::to_string(column + 1);
    // Unique in any letter case, as the formats require; the GeoPackage's own columns are taken.
    std::string unique = name;
    for (int n = 2; used_.contains(lowered(unique)); ++n) {
      const std::string suffix = "_" + std::to_string(n);
      unique = kind_.shapefile ? name.substr(0, kDbfNameLength - suffix.size()) + suffix : name + suffix;
    }
    used_.insert(lowered(unique));
    OGRFieldDefn field(unique.c_str(), OFTString);
    if (kind_.shapefile) field.SetWidth(static_cast<int>(std::max<std::size_t>(width, 1)));
    if (layer_->CreateField(&field, FALSE) != OGRERR_NONE) {
      failGdal();
      return -1;
    }
    return layer_->GetLayerDefn()->GetFieldCount() - 1;
  }

  void fail(const std::string& why) {
    if (error_.empty()) error_ = "导出失败：无法写入" + std::string(kind_.label) + "文件“" + target_.string() + "”（" + why + "）";
  }
  // The system's reason where a write failed (a full disk), else GDAL's first word on it.
  void failGdal() {
    const int error = errno;
    if (gdal_.error) return fail(systemErrorText(gdal_.error));
    if (isWriteFailure(error)) return fail(systemErrorText(error));
    if (!gdal_.message.empty()) return fail(gdal_.message);
    const char* message = CPLGetLastErrorMsg();
    fail(message && *message ? message : "GDAL出错");
  }

  // Every file of the folder takes its name beside the target, the main one (.shp, .gpkg) last,
  // so that no reader finds a new main file beside old parts. A replaced file keeps its mode.
  bool putInPlace(std::string& message) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, ec)) files.push_back(entry.path());
    std::stable_partition(files.begin(), files.end(),
                          [&](const fs::path& file) { return file.filename() != target_.filename(); });
    const fs::path parent = target_.parent_path();
    for (const fs::path& file : files) {
      const fs::path to = parent / file.filename();
      struct stat replaced {};
      if (::stat(to.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) ::chmod(file.c_str(), replaced.st_mode & 07777);
      fs::rename(file, to, ec);
      if (ec) {
        message = "导出失败：无法保存为“" + to.string() + "”（" + systemErrorText(ec) + "）";
        return false;
      }
    }
    // A spatial index another program made for the file replaced would point at the old points.
    if (kind_.shapefile)
      for (const char* index : {".qix", ".sbn", ".sbx"}) {
        fs::path stale = target_;
        fs::remove(stale.replace_extension(index), ec);
      }
    return true;
  }

  // "第2、5行的文字超过Shapefile字段的长度上限（254字节），已截断", or nothing.
  std::string cutNotice() const {
    if (cutRows_.count == 0) return {};
    std::string rows;
    for (std::size_t row : cutRows_.first) rows += (rows.empty() ? "" : "、") + std::to_string(row);
    if (cutRows_.count > cutRows_.first.size()) rows += "等共" + std::to_string(cutRows_.count);
    return "第" + rows + "行的文字超过Shapefile字段的长度上限（" + std::to_string(kDbfFieldBytes) + "字节），已截断";
  }

  const Kind& kind_;
  fs::path target_;
  fs::path folder_;
  PointColumns columns_;
  std::unique_ptr<GDALDataset, DatasetCloser> dataset_;
  OGRLayer* layer_ = nullptr;
  std::vector<int> fieldOfCell_;
  int errorField_ = -1;
  // Shapefile: the rows waiting for their fields' widths.
  fs::path spoolPath_;
  std::FILE* spool_ = nullptr;
  std::string record_;
  std::vector<std::size_t> widths_;
  std::size_t errorWidth_ = 0;
  bool hasError_ = false;
  std::unordered_set<std::string> used_{"fid", "geom"};
  std::size_t rows_ = 0;
  CutRows cutRows_;
  std::string error_;
  GdalFailure gdal_;
};

std::unique_ptr<PointFile> openGis(const Kind& kind, const std::string& path, std::string& error) {
  auto file = std::make_unique<GisFile>(kind, path);
  if (!file->open(error)) return nullptr;
  return file;
}

}  // namespace

std::string shapefileFieldName(std::string_view title, std::size_t column) {
  for (const ShortName& known : kShortNames)
    if (title == known.title) return std::string(known.name);
  const bool plain = !title.empty() && title.size() <= kDbfNameLength &&
                     std::all_of(title.begin(), title.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                     });
  if (plain) return std::string(title);
  if (column == kAnyColumns) return "error";
  return "field_" + std::to_string(column + 1);
}

std::unique_ptr<PointFile> openShapefile(const std::string& path, std::string& error) {
  return openGis(kShapefile, path, error);
}

std::unique_ptr<PointFile> openGeoPackage(const std::string& path, std::string& error) {
  return openGis(kGeoPackage, path, error);
}

}  // namespace tessary
