#!/usr/bin/python3
"""Makes geo/SouthChinaSeaData.cpp: the South China Sea islands and the ten-dash line that the
map's inset draws. For drawing only: which points count as mainland China is
tools/china_outline.py's outline, which this file does not touch.

    apt-get install gmt-gshhg-full python3-netcdf4 python3-shapely
    tools/south_china_sea.py [/usr/share/gmt-gshhg/binned_GSHHS_f.nc] > geo/SouthChinaSeaData.cpp

Only a developer runs this; the program never needs GMT or these packages.

The islands are GSHHG's full-resolution shorelines (Debian's gmt-gshhg-full, as binned for GMT)
of the land polygons that lie inside the ten-dash line and within one of the four island
groups' boxes below. Banks and shoals awash or under water have no shoreline there; the few
that maps of China mark by name are in BANKS, each drawn as a mark at its approximate centre.

No Debian package carries the ten-dash line. DASHES holds its ten dashes as printed on the
customary maps of China (the eastern end of the line east of Taiwan, then south around the sea
and north again to the Gulf of Tonkin): approximate positions read off those maps to about
0.2 degrees, good for a small inset and not for measuring.
"""

import sys

import netCDF4
import numpy as np
from shapely.geometry import Point, Polygon

GSHHG = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/gmt-gshhg/binned_GSHHS_f.nc"
TOLERANCE_DEGREES = 0.001  # about 0.1 km: far below a pixel of the inset

# (name, west, south, east, north): which group an island belongs to.
GROUPS = [
    ("东沙群岛", 116.4, 20.3, 117.2, 21.2),
    ("西沙群岛", 110.9, 15.5, 113.0, 17.3),
    ("中沙群岛", 113.5, 14.8, 118.0, 16.4),
    ("南沙群岛", 109.3, 3.5, 118.0, 12.0),
]

# (group, name, lng, lat): banks and shoals with no shoreline in GSHHG.
BANKS = [
    ("中沙群岛", "中沙大环礁", 114.30, 15.85),
    ("中沙群岛", "黄岩岛", 117.76, 15.15),
    ("南沙群岛", "曾母暗沙", 112.28, 3.97),
]

# The ten dashes, each from one end to the other (lng, lat).
DASHES = [
    [(122.45, 24.55), (122.30, 23.35)],  # east of Taiwan
    [(121.45, 21.25), (120.55, 20.10)],  # between Taiwan and Luzon
    [(118.90, 16.30), (118.55, 14.50)],  # west of Luzon
    [(117.05, 9.25), (116.25, 8.05)],  # west of Palawan
    [(115.00, 6.40), (114.20, 5.45)],  # off Sabah and Brunei
    [(112.85, 3.45), (111.55, 3.80)],  # south of Zengmu Ansha
    [(109.35, 5.95), (108.55, 7.10)],  # north-east of the Natuna Islands
    [(109.75, 11.40), (110.00, 12.70)],  # off southern Vietnam
    [(109.70, 14.70), (109.55, 15.90)],  # off central Vietnam
    [(108.30, 17.15), (107.95, 18.05)],  # the mouth of the Gulf of Tonkin
]

data = netCDF4.Dataset(GSHHG)


def variable(name):
    return data.variables[name][:]


def land_polygons(west, south, east, north):
    """GSHHG's land polygons (level 1) that touch the box, each as the list of its pieces: the
    binned file cuts every polygon at the edges of one-degree bins."""
    bin_degrees = int(variable("Bin_size_in_minutes")[0]) / 60
    bins_across = int(variable("N_bins_in_360_longitude_range")[0])
    first_segment = variable("Id_of_first_segment_in_a_bin")
    segments = variable("N_segments_in_a_bin")
    info = variable("Embedded_npts_levels_exit_entry_for_a_segment")
    first_point = variable("Id_of_first_point_in_a_segment")
    polygon_id = variable("Id_of_GSHHS_ID")
    # Offsets from the bin's south-west corner in 1/65535 of a bin, stored as signed 16 bits.
    dx = variable("Relative_longitude_from_SW_corner_of_bin").astype(np.int64) & 0xFFFF
    dy = variable("Relative_latitude_from_SW_corner_of_bin").astype(np.int64) & 0xFFFF
    polygons = {}
    for row in range(int((90 - north) // bin_degrees), int((90 - south) // bin_degrees) + 1):
        for column in range(int(west // bin_degrees), int(east // bin_degrees) + 1):
            b = row * bins_across + column
            lng0, lat0 = column * bin_degrees, 90 - (row + 1) * bin_degrees
            for s in range(first_segment[b], first_segment[b] + segments[b]):
                count, level = int(info[s]) >> 9, (int(info[s]) >> 6) & 7
                if level != 1:
                    continue
                p = first_point[s]
                piece = np.column_stack((lng0 + dx[p:p + count] / 65535 * bin_degrees,
                                         lat0 + dy[p:p + count] / 65535 * bin_degrees))
                polygons.setdefault(int(polygon_id[s]), []).append(piece)
    return polygons


def inside_dashes():
    """The sea inside the dashed line: the dashes joined end to end, closed along the coast."""
    ring = [p for dash in DASHES for p in dash] + [(108.0, 22.0), (121.0, 25.5)]
    return Polygon(ring)


def island_rings():
    """The islands of each group as rings, largest first."""
    sea = inside_dashes()
    west, south = min(g[1] for g in GROUPS), min(g[2] for g in GROUPS)
    east, north = max(g[3] for g in GROUPS), max(g[4] for g in GROUPS)
    out = {name: [] for name, *_ in GROUPS}
    for pieces in land_polygons(west, south, east, north).values():
        points = np.concatenate(pieces)
        lng, lat = points.mean(axis=0)
        group = next((g for g in GROUPS if g[1] <= lng <= g[3] and g[2] <= lat <= g[4]), None)
        # Whole islands only: a piece of a larger land (Hainan, Palawan, Borneo) reaches beyond.
        if group is None or not sea.contains(Point(lng, lat)):
            continue
        if not all(group[1] <= x <= group[3] and group[2] <= y <= group[4] for x, y in points):
            continue
        # Pieces cut at a bin's edge are joined into one ring around them all: at the inset's
        # scale an island is a mark, its shape no matter.
        shape = Polygon(points).convex_hull if len(pieces) > 1 else Polygon(points)
        shape = shape.simplify(TOLERANCE_DEGREES, preserve_topology=True)
        ring = list(shape.exterior.coords)[:-1] if shape.geom_type == "Polygon" else [(lng, lat)]
        out[group[0]].append((shape.area, ring))
    for group, name, lng, lat in BANKS:
        out[group].append((0.0, [(lng, lat)]))
    return {name: [ring for _, ring in sorted(rings, key=lambda r: -r[0])] for name, rings in out.items()}


def packed(rings):
    values = []
    for ring in rings:
        values.append(len(ring))
        for lng, lat in ring:
            values += [round(lng * 1e5), round(lat * 1e5)]
    return values


def write_array(name, values):
    print(f"const std::int32_t {name}[] = {{")
    for i in range(0, len(values), 12):
        print("    " + ", ".join(str(v) for v in values[i:i + 12]) + ",")
    print("};")


def main():
    groups = island_rings()
    counts = ", ".join(f"{name} {len(rings)}" for name, rings in groups.items())
    print(f"""// Generated by tools/south_china_sea.py from Debian's gmt-gshhg-full {data.getncattr("version")}
// ({data.getncattr("title")}; {data.getncattr("source")}); do not edit.
// Command: tools/south_china_sea.py {GSHHG} > geo/SouthChinaSeaData.cpp
//
// Coordinates are WGS-84 longitude and latitude in 1e-5 degrees, packed as in
// geo/ChinaOutlineData.cpp: a point count, then that many longitude, latitude pairs.
//
// kSouthChinaSeaIslands: the land inside the ten-dash line, by group ({counts}),
// simplified with a tolerance of {TOLERANCE_DEGREES} degrees; an island cut at GSHHG's bin edges is the
// hull of its pieces; a ring of one point is a bank or shoal with no shoreline, at its
// approximate centre.
// kTenDashLine: the ten dashes, each a line of two points, from the generator's table of
// approximate positions (no packaged source has the line). For drawing only.

#include "geo/SouthChinaSea.h"

namespace tessary {{
namespace {{
""")
    for i, rings in enumerate(groups.values()):
        write_array(f"kGroup{i}", packed(rings))
    print("}  // namespace\n")
    print("const IslandGroup kSouthChinaSeaIslands[] = {")
    for i, (name, west, south, east, north) in enumerate(GROUPS):
        print(f'    {{"{name}", {{{west}, {south}}}, {{{east}, {north}}}, kGroup{i}, std::size(kGroup{i})}},')
    print("};")
    print("const std::size_t kSouthChinaSeaIslandGroupCount = std::size(kSouthChinaSeaIslands);\n")
    write_array("kTenDashLine", packed(DASHES))
    print("const std::size_t kTenDashLineSize = std::size(kTenDashLine);\n")
    print("}  // namespace tessary")


main()
