#!/usr/bin/python3
"""Makes geo/ChinaOutlineData.cpp from Debian's gmt-dcw (the Digital Chart of the World
polygons as packaged for GMT): the outline of mainland China that decides where the GCJ-02
offset applies, and China's province shapes for drawing.

    apt-get install gmt-dcw python3-netcdf4 python3-shapely
    tools/china_outline.py [/usr/share/gmt-dcw/dcw-gmt.nc] > geo/ChinaOutlineData.cpp

Only a developer runs this; the program never needs GMT or these packages.

The outline is DCW's China polygon less Hong Kong, Macao (separate in DCW) and the islands of
Kinmen and Matsu (in DCW's China, administered from Taiwan), widened over the sea by a band of
12 nautical miles: coastal land reclaimed since DCW was drawn (Caofeidian, Qianhai, Lingang),
ports and islands stay inside. Where the band meets foreign land (Hong Kong, Macao, Kinmen,
Matsu, Vietnam, North Korea, Russia) the water is split at the line of equal distance, to within
STEP_KM.
Land borders are DCW's. The result is simplified with Douglas-Peucker; the largest distance
between the simplified and the full boundary, which the tolerance bounds, is written into the
file's header.
"""

import math
import warnings
import sys

import netCDF4
import numpy as np
from shapely.geometry import MultiPoint, MultiPolygon, Polygon
from shapely.ops import transform, unary_union, voronoi_diagram
from shapely.strtree import STRtree

warnings.filterwarnings("ignore", message="STRtree")  # shapely 1.8 announcing 2.0

DCW = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/gmt-dcw/dcw-gmt.nc"
SEA_BAND_KM = 22.2  # 12 nautical miles
OUTLINE_TOLERANCE_KM = 0.3
PROVINCE_TOLERANCE_KM = 0.8
SMALLEST_ISLAND_KM2 = 2.0  # smaller islands are left out of the drawing shapes
NEIGHBOURS = "VN LA MM IN NP BT PK AF TJ KG KZ MN RU KP KR JP PH TW".split()
KM_PER_DEGREE = 111.32

# Waters where China's sea band meets a neighbour's land (west, south, east, north): the Pearl
# River estuary (Hong Kong, Macao), Kinmen, Matsu, the Gulf of Tonkin (Vietnam), the Yalu
# estuary (North Korea), the Tumen (Russia, North Korea). Elsewhere the band meets no one.
SHARED_WATERS = [(113.3, 21.7, 114.7, 22.9), (117.8, 24.0, 118.8, 24.9), (119.5, 25.6, 120.9, 26.8),
                 (107.2, 20.6, 108.9, 22.0), (123.6, 39.2, 125.0, 40.3), (130.0, 42.0, 131.2, 43.0)]
STEP_KM = 0.5  # how finely the shared waters are split

# Rings of DCW's China administered from Taiwan: (lng, lat, radius km) around each island group.
TAIWAN_HELD = [(118.38, 24.45, 8), (118.245, 24.43, 4), (119.94, 26.16, 6), (119.99, 26.23, 6),
               (120.49, 26.37, 6), (119.96, 25.96, 6)]

PROVINCES = {
    "BJ": "北京市", "TJ": "天津市", "HE": "河北省", "SX": "山西省", "NM": "内蒙古自治区",
    "LN": "辽宁省", "JL": "吉林省", "HL": "黑龙江省", "SH": "上海市", "JS": "江苏省",
    "ZJ": "浙江省", "AH": "安徽省", "FJ": "福建省", "JX": "江西省", "SD": "山东省",
    "HA": "河南省", "HB": "湖北省", "HN": "湖南省", "GD": "广东省", "GX": "广西壮族自治区",
    "HI": "海南省", "CQ": "重庆市", "SC": "四川省", "GZ": "贵州省", "YN": "云南省",
    "XZ": "西藏自治区", "SN": "陕西省", "GS": "甘肃省", "QH": "青海省", "NX": "宁夏回族自治区",
    "XJ": "新疆维吾尔自治区", "TW": "台湾省", "HK": "香港特别行政区", "MO": "澳门特别行政区",
}

data = netCDF4.Dataset(DCW)


def rings(name):
    """DCW packs each polygon set as 16-bit offsets in its bounding box; 65535 in the
    longitudes starts a new ring."""
    lon, lat = data.variables[name + "_lon"], data.variables[name + "_lat"]
    lon.set_auto_maskandscale(False)
    lat.set_auto_maskandscale(False)
    x, y = lon[:].astype(np.int64), lat[:].astype(np.int64)
    xs = x / lon.getncattr("scale") + lon.getncattr("min")
    ys = y / lat.getncattr("scale") + lat.getncattr("min")
    starts = list(np.where(x == 65535)[0]) + [len(x)]
    out = []
    for a, b in zip(starts[:-1], starts[1:]):
        ring = Polygon(list(zip(xs[a + 1:b], ys[a + 1:b]))).buffer(0)
        if not ring.is_empty:
            out.append(ring)
    return out


# Mercator is conformal: buffers and distances are true in every direction at one place, so the
# equal-distance split with a neighbour is right; lengths grow as 1/cos(latitude).
def to_mercator(lng, lat):
    return lng, np.degrees(np.log(np.tan(np.pi / 4 + np.radians(lat) / 2)))


def from_mercator(x, y):
    return x, np.degrees(2 * np.arctan(np.exp(np.radians(y))) - np.pi / 2)


def km_to_mercator(km, lat=33.0):
    return km / KM_PER_DEGREE / math.cos(math.radians(lat))


def polygons(geometry):
    return list(geometry.geoms) if isinstance(geometry, MultiPolygon) else [geometry]


def taiwan_held(ring):
    p = ring.representative_point()
    return any(math.hypot((p.x - lng) * math.cos(math.radians(lat)), p.y - lat) * KM_PER_DEGREE < r
               for lng, lat, r in TAIWAN_HELD)


def outline():
    china, held = [], []
    for ring in rings("CN"):
        (held if taiwan_held(ring) else china).append(ring)
    land = transform(to_mercator, unary_union(china))
    band_width = km_to_mercator(SEA_BAND_KM)
    box = land.envelope.buffer(2 * band_width)
    foreign = held + rings("CNHK") + rings("CNMO")
    for code in NEIGHBOURS:
        foreign += rings(code)
    foreign = transform(to_mercator, unary_union(foreign)).intersection(box)
    # The band's own edge needs no detail; the land keeps all of DCW's.
    band = land.simplify(km_to_mercator(0.2)).buffer(band_width, 4).difference(foreign)
    print("sea band", file=sys.stderr)
    # Where the band reaches a neighbour's coast, the water nearer to the neighbour leaves it:
    # the Voronoi cells of points every STEP_KM along both coasts tell which land is nearer.
    detail = km_to_mercator(0.05)
    for west, south, east, north in SHARED_WATERS:
        zone = transform(to_mercator, box_polygon(west, south, east, north))
        around = zone.buffer(2 * band_width)
        theirs = foreign.intersection(around).simplify(detail)
        ours = land.intersection(around).simplify(detail)
        band = band.difference(nearer_to(theirs, ours, around).intersection(zone))
        print(f"shared waters {west},{south}", file=sys.stderr)
    region = unary_union([land, band]).buffer(0)
    simple = region.simplify(km_to_mercator(OUTLINE_TOLERANCE_KM), preserve_topology=True)
    # Douglas-Peucker keeps every dropped point within the tolerance of the new boundary (and
    # the shared waters were split on land simplified by `detail`); on the ground that is
    # largest where the Mercator scale is, in the south.
    south = transform(from_mercator, simple).bounds[1]
    error = (km_to_mercator(OUTLINE_TOLERANCE_KM) + detail) * KM_PER_DEGREE * math.cos(math.radians(south))
    return transform(from_mercator, simple), error


def nearer_to(theirs, ours, extent):
    """The part of extent nearer to theirs than to ours, to within STEP_KM."""
    step = km_to_mercator(STEP_KM)
    points, foreign_points = [], set()
    for geometry, is_theirs in ((theirs, True), (ours, False)):
        for polygon in polygons(geometry):
            for ring in [polygon.exterior, *polygon.interiors]:
                for d in np.arange(0, ring.length, step):
                    p = ring.interpolate(d)
                    points.append(p)
                    if is_theirs:
                        foreign_points.add((p.x, p.y))
    cells = voronoi_diagram(MultiPoint(points), envelope=extent)
    tree = STRtree(points)
    theirs_cells = []
    for cell in cells.geoms:
        generator = next(p for p in tree.query(cell) if cell.intersects(p))
        if (generator.x, generator.y) in foreign_points:
            theirs_cells.append(cell)
    return unary_union(theirs_cells)


def box_polygon(west, south, east, north):
    return Polygon([(west, south), (east, south), (east, north), (west, north)])


def province_shapes():
    shapes = []
    for code, name in PROVINCES.items():
        shape = unary_union(rings("CN" + code))
        keep = [p for p in polygons(shape) if p.area * KM_PER_DEGREE ** 2 * math.cos(
            math.radians(p.centroid.y)) >= SMALLEST_ISLAND_KM2]
        tolerance = PROVINCE_TOLERANCE_KM / KM_PER_DEGREE
        simple = unary_union(keep).simplify(tolerance, preserve_topology=True)
        shapes.append((code, name, [p for p in polygons(simple) if not p.is_empty]))
    return shapes


def ring_numbers(ring):
    coords = list(ring.coords)[:-1]  # the closing point repeats the first
    numbers = [len(coords)]
    for lng, lat in coords:
        numbers += [round(lng * 1e5), round(lat * 1e5)]
    return numbers


def emit(numbers, out, width=12):
    for i in range(0, len(numbers), width):
        out.write("    " + ", ".join(str(n) for n in numbers[i:i + width]) + ",\n")


def main():
    out = sys.stdout
    region, error_km = outline()
    shapes = province_shapes()
    outline_rings = [r for p in polygons(region) for r in [p.exterior, *p.interiors]]
    points = sum(len(r.coords) - 1 for r in outline_rings)
    out.write(f"""// Generated by tools/china_outline.py from Debian's gmt-dcw {data.getncattr('version')}
// ({data.getncattr('title')}, {data.getncattr('source')}); do not edit.
// Command: tools/china_outline.py /usr/share/gmt-dcw/dcw-gmt.nc > geo/ChinaOutlineData.cpp
//
// Coordinates are WGS-84 longitude and latitude in 1e-5 degrees. A ring is its point count, then
// that many longitude, latitude pairs; it closes on its first point.
//
// kMainlandOutline: {len(outline_rings)} rings, {points} points, read with the even-odd rule (holes are foreign
// islands inside the sea band). Mainland China with a sea band of {SEA_BAND_KM} km split with neighbours to
// within {STEP_KM} km; simplified with a tolerance of {OUTLINE_TOLERANCE_KM} km: no point of DCW's boundary is farther than
// {error_km:.2f} km from this one.
//
// kProvinceShapes: each province-level region (Taiwan, Hong Kong and Macao included) as rings,
// simplified with a tolerance of {PROVINCE_TOLERANCE_KM} km, islands under {SMALLEST_ISLAND_KM2} km2 left out; for drawing only.

#include "geo/ChinaOutline.h"

namespace tessary {{

const std::int32_t kMainlandOutline[] = {{
""")
    for r in outline_rings:
        emit(ring_numbers(r), out)
    out.write("};\nconst std::size_t kMainlandOutlineSize = std::size(kMainlandOutline);\n\n")
    for code, _, parts in shapes:
        out.write(f"static const std::int32_t k{code}[] = {{\n")
        for p in parts:
            for r in [p.exterior, *p.interiors]:
                emit(ring_numbers(r), out)
        out.write("};\n")
    out.write("\nconst ProvinceShape kProvinceShapes[] = {\n")
    for code, name, _ in shapes:
        out.write(f'    {{"{code}", "{name}", k{code}, std::size(k{code})}},\n')
    out.write("};\nconst std::size_t kProvinceShapeCount = std::size(kProvinceShapes);\n\n}  // namespace tessary\n")


main()
