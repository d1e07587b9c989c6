#pragma once
// Shapefiles and GeoPackages read back with GDAL, as a GIS tool reads them.

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessary::testing {

struct GisLayer {
  bool opened = false;
  std::vector<std::string> names;  // the attributes' names
  std::vector<int> widths;         // and their widths (a .dbf's; 0 where unbounded)
  struct Feature {
    std::vector<std::string> values;  // by attribute, as UTF-8
    std::optional<std::array<double, 2>> point;
  };
  std::vector<Feature> features;
  std::string epsg;  // the authority code the file's system is identified as
};

inline GisLayer readGisLayer(const std::string& path) {
  static std::once_flag registered;
  std::call_once(registered, [] { GDALAllRegister(); });
  GisLayer layer;
  struct Closer {
    void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
  };
  std::unique_ptr<GDALDataset, Closer> dataset(
      GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  if (!dataset || dataset->GetLayerCount() != 1) return layer;
  layer.opened = true;
  OGRLayer* source = dataset->GetLayer(0);
  OGRFeatureDefn* definition = source->GetLayerDefn();
  for (int i = 0; i < definition->GetFieldCount(); ++i) {
    layer.names.push_back(definition->GetFieldDefn(i)->GetNameRef());
    layer.widths.push_back(definition->GetFieldDefn(i)->GetWidth());
  }
  if (const OGRSpatialReference* srs = source->GetSpatialRef()) {
    OGRSpatialReference copy(*srs);
    copy.AutoIdentifyEPSG();
    if (const char* code = copy.GetAuthorityCode(nullptr)) layer.epsg = code;
  }
  source->ResetReading();
  while (std::unique_ptr<OGRFeature> feature{source->GetNextFeature()}) {
    GisLayer::Feature& read = layer.features.emplace_back();
    for (int i = 0; i < definition->GetFieldCount(); ++i)
      read.values.push_back(feature->IsFieldSetAndNotNull(i) ? feature->GetFieldAsString(i) : "");
    if (const OGRGeometry* geometry = feature->GetGeometryRef())
      if (const OGRPoint* point = dynamic_cast<const OGRPoint*>(geometry)) read.point = {{point->getX(), point->getY()}};
  }
  return layer;
}

}  // namespace tessary::testing
