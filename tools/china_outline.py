#!/usr/bin/python3
"""Makes geo/ChinaOutlineData.cpp from Debian's gmt-dcw (the Digital Chart of the World
polygons as packaged for GMT): the outline of mainland China that decides where the GCJ-02
offset applies, and China's province shapes for drawing.

    apt-get install gmt-dcw python3-netcdf4 python3-shapely python3-scipy python3-geographiclib
    tools/china_outline.py [/usr/share/gmt-dcw/dcw-gmt.nc] > geo/ChinaOutlineData.cpp

Only a developer runs this (it takes several minutes and over 1.5 GB of memory); the program
never needs GMT or these packages.

The outline is DCW's China polygon less Hong Kong, Macao (separate in DCW) and the islands of
Kinmen and Matsu (in DCW's China, administered from Taiwan), with its seas: a point at sea belongs
to mainland China when the nearest land to it is mainland China's, and leaves it when a
neighbour's land (Korea, Japan, the Philippines, Vietnam, Taiwan, Hong Kong, Macao, Kinmen,
Matsu, ...) is nearer; the line between is the line of equal distance. Distances are great-circle
distances on the conformal sphere of WGS-84 (true in every direction at each place, as on the
ellipsoid), measured to the coasts, which are sampled every COAST_STEP_KM: the seas are the cells
of those samples' spherical Voronoi diagram. The seas count only within the bounding region: the
box around mainland China's land widened by 12 nautical miles (SEA_BAND_KM) on every side.
Land borders are DCW's. The result is simplified with Douglas-Peucker; the largest distance
between the simplified and the full boundary, which the tolerance bounds, is written into the
file's header, and so is how far the simplified line at sea lies from equal distance, measured
with geodesics on WGS-84.
"""

import math
import sys
import time
import warnings

import netCDF4
import numpy as np
from geographiclib.geodesic import Geodesic
from scipy.spatial import ConvexHull, cKDTree
from shapely.geometry import LineString, MultiLineString, MultiPolygon, Polygon, box
from shapely.ops import polygonize, transform, unary_union

warnings.filterwarnings("ignore", message="STRtree")  # shapely 1.8 announcing 2.0

DCW = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/gmt-dcw/dcw-gmt.nc"
SEA_BAND_KM = 22.2  # 12 nautical miles: how far the bounding region reaches beyond the land
OUTLINE_TOLERANCE_KM = 0.3
PROVINCE_TOLERANCE_KM = 0.8
SMALLEST_ISLAND_KM2 = 2.0  # smaller islands are left out of the drawing shapes
KM_PER_DEGREE = 111.32
EARTH_KM = 6371.0
WGS84_E = math.sqrt(0.00669437999014)  # WGS-84's eccentricity
# Land this far beyond the bounding region still counts: no point of the region that has China's
# land nearer than 800 km can have nearer land farther out.
REACH_DEGREES = 8.0
COAST_DETAIL_KM = 0.05  # coasts are simplified this much before sampling
COAST_STEP_KM = 0.2  # and sampled this finely: the line of equal distance moves less than that

# Rings of DCW's China administered from Taiwan: (lng, lat, radius km) around each island group:
# Kinmen, Lesser Kinmen, Matsu (Nangan, Beigan, Dongyin, Juguang) and Wuqiu (Kinmen County too).
TAIWAN_HELD = [(118.38, 24.45, 8), (118.245, 24.43, 4), (119.94, 26.16, 6), (119.99, 26.23, 6),
               (120.49, 26.37, 6), (119.96, 25.96, 6), (119.46, 24.985, 3)]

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


STARTED = time.monotonic()


def log(*words):
    print(f"{time.monotonic() - STARTED:5.0f} s", *words, file=sys.stderr, flush=True)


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
        if b - a < 4:
            continue
        ring = Polygon(list(zip(xs[a + 1:b], ys[a + 1:b]))).buffer(0)
        if not ring.is_empty:
            out.append(ring)
    return out


def countries_within(west, south, east, north):
    """DCW's countries (two-letter names; the longer ones are provinces) whose box meets this one."""
    names = sorted({v[:-4] for v in data.variables if v.endswith("_lon") and len(v) == 6})
    lng = {n: (data.variables[n + "_lon"].getncattr("min"), data.variables[n + "_lon"].getncattr("max")) for n in names}
    lat = {n: (data.variables[n + "_lat"].getncattr("min"), data.variables[n + "_lat"].getncattr("max")) for n in names}
    return [n for n in names if lng[n][0] <= east and lng[n][1] >= west and lat[n][0] <= north and lat[n][1] >= south]


# Mercator is conformal: a tolerance in it is the same in every direction at one place; lengths
# grow as 1/cos(latitude).
def to_mercator(lng, lat):
    return lng, np.degrees(np.log(np.tan(np.pi / 4 + np.radians(lat) / 2)))


def from_mercator(x, y):
    return x, np.degrees(2 * np.arctan(np.exp(np.radians(y))) - np.pi / 2)


def km_to_mercator(km, lat=33.0):
    return km / KM_PER_DEGREE / math.cos(math.radians(lat))


# The conformal sphere: latitudes whose sphere keeps the ellipsoid's angles, so that a distance
# on it is the same fraction of the true one in every direction at a place.
def conformal_latitude(lat):
    phi = np.radians(lat)
    s = WGS84_E * np.sin(phi)
    return 2 * np.arctan(np.tan(np.pi / 4 + phi / 2) * ((1 - s) / (1 + s)) ** (WGS84_E / 2)) - np.pi / 2


def geodetic_latitude(chi):
    phi = chi
    for _ in range(8):
        s = WGS84_E * np.sin(phi)
        phi = 2 * np.arctan(np.tan(np.pi / 4 + chi / 2) * ((1 + s) / (1 - s)) ** (WGS84_E / 2)) - np.pi / 2
    return np.degrees(phi)


def to_sphere(points):
    lng, chi = np.radians(points[:, 0]), conformal_latitude(points[:, 1])
    return np.column_stack([np.cos(chi) * np.cos(lng), np.cos(chi) * np.sin(lng), np.sin(chi)])


def from_sphere(xyz):
    xyz = xyz / np.linalg.norm(xyz, axis=1)[:, None]
    return np.column_stack([np.degrees(np.arctan2(xyz[:, 1], xyz[:, 0])),
                            geodetic_latitude(np.arcsin(np.clip(xyz[:, 2], -1, 1)))])


def polygons(geometry):
    if geometry.is_empty:
        return []
    if isinstance(geometry, Polygon):
        return [geometry]
    return [g for g in geometry.geoms if isinstance(g, Polygon)]


def taiwan_held(ring):
    p = ring.representative_point()
    return any(math.hypot((p.x - lng) * math.cos(math.radians(lat)), p.y - lat) * KM_PER_DEGREE < r
               for lng, lat, r in TAIWAN_HELD)


def coast_samples(geometry, within):
    """Points along every ring of geometry, at its vertices (simplified by COAST_DETAIL_KM) and
    at most COAST_STEP_KM apart, that lie within the box `within` (west, south, east, north)."""
    out = []
    for polygon in polygons(geometry):
        for ring in [polygon.exterior, *polygon.interiors]:
            line = ring.simplify(COAST_DETAIL_KM / KM_PER_DEGREE)
            xy = np.array(line.coords)
            if len(xy) < 2:
                continue
            a, b = xy[:-1], xy[1:]
            km = np.hypot((b[:, 0] - a[:, 0]) * np.cos(np.radians(a[:, 1])), b[:, 1] - a[:, 1]) * KM_PER_DEGREE
            pieces = np.maximum(1, np.ceil(km / COAST_STEP_KM).astype(int))
            segment = np.repeat(np.arange(len(a)), pieces)
            fraction = (np.arange(pieces.sum()) - np.repeat(np.cumsum(pieces) - pieces, pieces)) / pieces[segment]
            out.append(a[segment] + (b[segment] - a[segment]) * fraction[:, None])
    points = np.concatenate(out) if out else np.empty((0, 2))
    west, south, east, north = within
    keep = (points[:, 0] >= west) & (points[:, 0] <= east) & (points[:, 1] >= south) & (points[:, 1] <= north)
    return points[keep]


def outline():
    china, held = [], []
    for ring in rings("CN"):
        (held if taiwan_held(ring) else china).append(ring)
    land = unary_union(china)
    west, south, east, north = land.bounds
    band = SEA_BAND_KM / KM_PER_DEGREE
    region = (west - band / math.cos(math.radians(north)), south - band,
              east + band / math.cos(math.radians(north)), north + band)
    reach = (region[0] - REACH_DEGREES, region[1] - REACH_DEGREES, region[2] + REACH_DEGREES,
             region[3] + REACH_DEGREES)
    reach_box = box(*reach)
    foreign = held + rings("CNHK") + rings("CNMO")
    for code in countries_within(*reach):
        if code != "CN":
            foreign += [r for r in rings(code) if r.intersects(reach_box)]
    foreign = unary_union([r.intersection(reach_box) for r in foreign])
    log("land:", len(china), "rings of mainland China,", len(held), "administered from Taiwan")

    # Every coast's samples, each knowing whose land it bounds. A point shared by both sides lies
    # on a land border, nearest to both: it decides nothing and goes.
    ours = coast_samples(land, reach)
    theirs = coast_samples(foreign, reach)
    ours_keys = {tuple(k) for k in np.round(ours, 7).tolist()}
    theirs_keys = {tuple(k) for k in np.round(theirs, 7).tolist()}
    shared = ours_keys & theirs_keys
    ours = np.array(sorted(ours_keys - shared))
    theirs = np.array(sorted(theirs_keys - shared))
    # A centimetre of noise breaks the exactly straight runs of samples, which qhull would
    # otherwise spend many minutes merging.
    points = np.concatenate([ours, theirs]) + np.random.default_rng(1).uniform(-1e-7, 1e-7, (len(ours) + len(theirs), 2))
    china_side = np.concatenate([np.ones(len(ours), bool), np.zeros(len(theirs), bool)])
    log("coast samples", len(ours), "ours,", len(theirs), "theirs")

    # On a sphere the Delaunay triangles are the facets of the points' convex hull, and the
    # outward normal of a facet is the Voronoi vertex its three points are equally far from. The
    # Voronoi edge between two facets that share a China sample and another is the line of
    # equal distance there.
    xyz = to_sphere(points)
    hull = ConvexHull(xyz)
    log("convex hull:", len(hull.simplices), "facets")
    vertices = from_sphere(hull.equations[:, :3])
    facets = np.arange(len(hull.simplices))
    edges = []
    for k in range(3):
        a, b = hull.simplices[:, (k + 1) % 3], hull.simplices[:, (k + 2) % 3]
        other = hull.neighbors[:, k]
        split = (china_side[a] != china_side[b]) & (facets < other)
        edges += list(zip(facets[split], other[split]))
    log("lines of equal distance:", len(edges), "Voronoi edges")
    lines = []
    normals = hull.equations[:, :3]
    for i, j in edges:
        angle = math.acos(min(1.0, float(normals[i] @ normals[j])))
        pieces = int(angle * EARTH_KM // 2.0)  # an edge is a great circle: straight enough at 2 km
        if pieces == 0:
            line = [vertices[i], vertices[j]]
        else:
            t = np.linspace(0, 1, pieces + 2)[:, None]
            line = [vertices[i], *from_sphere(normals[i] * (1 - t[1:-1]) + normals[j] * t[1:-1]), vertices[j]]
        if not np.array_equal(line[0], line[-1]):
            lines.append(LineString(line))
    tree = cKDTree(xyz)
    seas = []
    for face in polygonize(MultiLineString(lines)):
        p = face.representative_point()
        _, nearest = tree.query(to_sphere(np.array([[p.x, p.y]]))[0])
        if china_side[nearest]:
            seas.append(face)
    seas = unary_union(seas)
    log("seas:", len(polygons(seas)), "parts")

    mainland = unary_union([seas, land]).difference(foreign).intersection(box(*region)).buffer(0)
    merc = transform(to_mercator, mainland)
    simple = merc.simplify(km_to_mercator(OUTLINE_TOLERANCE_KM), preserve_topology=True)
    # Douglas-Peucker keeps every dropped point within the tolerance of the new boundary; on the
    # ground that is largest where the Mercator scale is, in the south.
    result = transform(from_mercator, simple)
    error = km_to_mercator(OUTLINE_TOLERANCE_KM) * KM_PER_DEGREE * math.cos(math.radians(result.bounds[1]))
    log("outline made")
    return result, error, equal_distance_error(result, xyz, china_side, region), region


def equal_distance_error(result, xyz, china_side, region):
    """How far from equal distance the outline's vertices at sea are, in km: half the largest
    difference between the geodesic distances (WGS-84) from a vertex to the nearest coast on
    either side. Vertices within a kilometre of a coast, on land borders among them, and on the
    region's edge are left out."""
    west, south, east, north = region
    sides = []
    for mask in (china_side, ~china_side):
        sides.append((cKDTree(xyz[mask]), from_sphere(xyz[mask])))
    worst = 0.0
    for polygon in polygons(result):
        for ring in [polygon.exterior, *polygon.interiors]:
            for x, y in ring.coords[:-1]:
                if min(x - west, east - x, y - south, north - y) < 1e-6:
                    continue
                here = to_sphere(np.array([[x, y]]))[0]
                d = []
                for tree, lnglat in sides:
                    chords, nearest = tree.query(here, k=8)
                    if chords[0] * EARTH_KM < 1.0:
                        break
                    d.append(min(Geodesic.WGS84.Inverse(y, x, lnglat[n][1], lnglat[n][0])["s12"] for n in nearest))
                if len(d) == 2:
                    worst = max(worst, abs(d[0] - d[1]) / 2000)
    return worst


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
    region, error_km, equal_km, box_bounds = outline()
    region_text = "lng {:.2f}..{:.2f}, lat {:.2f}..{:.2f}".format(box_bounds[0], box_bounds[2], box_bounds[1], box_bounds[3])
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
// land with the sea nearer to it, Kinmen's for one). Mainland China's land, and the sea whose
// nearest land is mainland China's within the box {region_text} (its land's box
// widened by {SEA_BAND_KM} km). At sea the line between is the line of equal distance to the nearest
// coasts on either side (coasts sampled every {COAST_STEP_KM} km); its vertices lie within {equal_km:.3f} km of
// equal distance, measured with geodesics on WGS-84. Simplified with a tolerance of {OUTLINE_TOLERANCE_KM} km: no
// point of the full boundary is farther than {error_km:.2f} km from this one.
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
