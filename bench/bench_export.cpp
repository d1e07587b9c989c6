// 100,000 collected places (10 fields, Chinese texts, a GCJ-02 point each converted to WGS-84)
// written to every output format, each in a process of its own so that its peak memory is its
// own: wall time, file size, and peak memory beside the process's before writing. The rows are
// made as they are written, so the figure is the writer's. Then GDAL's own drivers for the
// formats we write by hand (CSV, GeoJSON, KML), on the same rows, side by side with ours.
// Usage: bench_export [ROWS]   (default 100000; the files go to /tmp and are removed)

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "collect/PlaceCoordinates.h"
#include "collect/PlaceRecord.h"
#include "geo/CellCoordinates.h"
#include "io/ListFile.h"

using namespace tessary;

namespace {

// The process's peak and present resident memory, in MB.
double statusMegabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024.0;
  return 0;
}

RowSource places(std::size_t count) {
  return [count](const std::function<void(const Row&)>& take) {
    PlaceRecord r;
    for (std::size_t i = 0; i < count; ++i) {
      char coordinate[64];
      std::snprintf(coordinate, sizeof coordinate, "%.6f,%.6f", 116.3 + (i % 1000) * 1e-4, 39.8 + (i / 1000) * 1e-4);
      r.serial = std::to_string(i + 1);
      r.title = "星巴克（徐汇店）" + std::to_string(i);
      r.coordinate = coordinate;
      r.address = "上海市徐汇区漕溪北路" + std::to_string(i % 500) + "号";
      r.area = "徐汇区";
      r.trade = "美食;咖啡厅";
      r.phone = "021-6428" + std::to_string(1000 + i % 9000);
      r.serviceId = "B0FFG" + std::to_string(100000 + i);
      r.service = "amap";
      r.keyword = "咖啡";
      take(r.fields());
    }
  };
}

// GDAL's driver for a format we also write ourselves, on the same rows and points.
bool writeWithGdal(const char* driverName, const std::string& path, std::size_t count) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
  if (!driver) return false;
  struct Closer {
    void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
  };
  std::unique_ptr<GDALDataset, Closer> dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!dataset) return false;
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const char* csvOptions[] = {"GEOMETRY=AS_XY", nullptr};
  OGRLayer* layer = dataset->CreateLayer("places", &wgs84, wkbPoint,
                                         const_cast<char**>(std::strcmp(driverName, "CSV") ? nullptr : csvOptions));
  if (!layer) return false;
  for (const char* name : kPlaceFieldNames) {
    OGRFieldDefn field(name, OFTString);
    layer->CreateField(&field);
  }
  const RowPoint point = placePoint();
  bool ok = true;
  places(count)([&](const Row& row) {
    OGRFeature feature(layer->GetLayerDefn());
    for (std::size_t i = 0; i < row.size(); ++i) feature.SetField(static_cast<int>(i), row[i].c_str());
    auto how = point.coordinates(row);
    if (auto p = how ? readCell(row[point.cell], *how) : std::nullopt) {
      const LngLat q = transform(*p, how->system, CoordSystem::Wgs84);
      feature.SetGeometryDirectly(new OGRPoint(q.lng, q.lat));
    }
    ok = layer->CreateFeature(&feature) == OGRERR_NONE && ok;
  });
  dataset.reset();
  return ok;
}

struct Case {
  const char* name;
  const char* extension;
  const char* gdalDriver;  // null: ours
};
constexpr Case kCases[] = {
    {"CSV", ".csv", nullptr},          {"GeoJSON", ".geojson", nullptr},        {"KML", ".kml", nullptr},
    {"Shapefile", ".shp", nullptr},    {"GeoPackage", ".gpkg", nullptr},        {".xls", ".xls", nullptr},
    {".xlsx", ".xlsx", nullptr},       {"GDAL CSV", ".csv", "CSV"},             {"GDAL GeoJSON", ".geojson", "GeoJSON"},
    {"GDAL KML", ".kml", "KML"},
};

std::uintmax_t folderBytes(const std::filesystem::path& folder) {
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) bytes += entry.file_size();
  return bytes;
}

// One case in this process: "seconds file_MB before_MB peak_MB".
int runCase(const Case& c, std::size_t count) {
  const std::filesystem::path folder = "/tmp/tessary-bench-export-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string path = (folder / ("places" + std::string(c.extension))).string();
  const double before = statusMegabytes("VmHWM:");
  const auto started = std::chrono::steady_clock::now();
  bool ok = true;
  std::string message;
  if (c.gdalDriver) {
    ok = writeWithGdal(c.gdalDriver, path, count);
  } else {
    const bool points = outputFormatFor(path).points;
    const std::vector<std::string> titles = points ? std::vector<std::string>(kPlaceFieldNames.begin(), kPlaceFieldNames.end())
                                                   : std::vector<std::string>(kPlaceColumns.begin(), kPlaceColumns.end());
    ExportResult result = writeListFile(path, {}, titles, places(count), placePoint());
    ok = result.ok;
    message = result.message;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double peak = statusMegabytes("VmHWM:");
  const double megabytes = folderBytes(folder) / 1e6;
  std::filesystem::remove_all(folder);
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", c.name, message.c_str());
    return 1;
  }
  std::printf("%.3f %.1f %.1f %.1f\n", seconds, megabytes, before, peak);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--case") {
    for (const Case& c : kCases)
      if (c.name == std::string(argv[2])) return runCase(c, std::strtoul(argv[3], nullptr, 10));
    return 2;
  }
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  std::printf("%zu collected places to each format (one process each):\n", count);
  std::printf("%-14s %9s %9s %14s\n", "format", "time (s)", "file (MB)", "peak mem (MB)");
  std::map<std::string, double> seconds;
  for (const Case& c : kCases) {
    const std::string command = "'" + std::string(argv[0]) + "' --case '" + c.name + "' " + std::to_string(count);
    FILE* child = popen(command.c_str(), "r");
    double time = 0, size = 0, before = 0, peak = 0;
    const bool read = child && std::fscanf(child, "%lf %lf %lf %lf", &time, &size, &before, &peak) == 4;
    if (child) pclose(child);
    if (!read) {
      std::printf("%-14s failed\n", c.name);
      continue;
    }
    seconds[c.name] = time;
    std::printf("%-14s %9.2f %9.1f %8.1f (%.1f before writing)\n", c.name, time, size, peak, before);
  }
  auto ratio = [&](const char* a, const char* b) {
    if (seconds.contains(a) && seconds.contains(b) && seconds[b] > 0)
      std::printf("time %s / %s: %.2f\n", a, b, seconds[a] / seconds[b]);
  };
  ratio("Shapefile", "CSV");
  ratio("GeoPackage", "CSV");
  ratio("GDAL CSV", "CSV");
  ratio("GDAL GeoJSON", "GeoJSON");
  ratio("GDAL KML", "KML");
  return 0;
}
