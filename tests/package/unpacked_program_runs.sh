#!/usr/bin/env bash
# Makes the Debian package of a built tree, unpacks it into a scratch folder (dpkg-deb -x) and
# runs what it holds with nothing of the build beside it: tessary-cli --help, transform (the
# same bytes and status as the built command line), and the window, offscreen, until it has
# started (its store and its desktop shortcut are in the user's folders).
# Usage: unpacked_program_runs.sh CPACK BUILD_DIR BUILT_TESSARY_CLI
set -euo pipefail
cpack=$1
build=$2
built_cli=$3
scratch=$(mktemp -d)
app=
cleanup() {
  [ -z "$app" ] || kill "$app" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Into the scratch folder, so that a package made by hand in the build folder stays as it is.
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack"
fi
debs=("$scratch"/out/tessary_*_"$(dpkg --print-architecture)".deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "one package tessary_VERSION_ARCH.deb: $(ls "$scratch/out")"
deb=${debs[0]}

# Depends: the libraries' packages as dpkg-shlibdeps computed them, and what the program needs
# without linking to it.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/ *([^)]*)//g; s/, /\n/g' <<<"$depends")
for needed in libqt6widgets6 libcurl4 libsqlite3-0 libstdc++6 qt6-translations-l10n ca-certificates; do
  grep -qxF "$needed" <<<"$names" || fail "Depends lacks $needed: $depends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
entry="usr/share/applications/Tessary_免费版.desktop"
expected=$(printf '%s\n' usr/bin/tessary usr/bin/tessary-cli "$entry" \
  usr/share/icons/hicolor/256x256/apps/tessary.png | sort)
held=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
[ "$held" = "$expected" ] || fail "the package holds"$'\n'"$held"$'\n'"instead of"$'\n'"$expected"
grep -qx 'Exec=tessary' "$root/$entry" && grep -qx 'Icon=tessary' "$root/$entry" ||
  fail "the desktop entry starts tessary with its icon: $(cat "$root/$entry")"
for program in tessary tessary-cli; do
  ! readelf -d "$root/usr/bin/$program" | grep -Eq 'R(UN)?PATH' || fail "$program looks for libraries in the build"
done

cli=$root/usr/bin/tessary-cli
help=$("$cli" --help) || fail "tessary-cli --help ended with status $?"
grep -q transform <<<"$help" || fail "tessary-cli --help does not list transform: $help"

# A header, points, a line that is no coordinate and one out of range.
printf 'lng,lat,name\n116.397428,39.90923,天安门\n121.4737,31.2304,上海\nabc\n116.4,95\n' >"$scratch/points.csv"
status=0
"$cli" transform --from wgs84 --to gcj02 -i "$scratch/points.csv" >"$scratch/unpacked.csv" 2>"$scratch/unpacked.err" || status=$?
built_status=0
"$built_cli" transform --from wgs84 --to gcj02 -i "$scratch/points.csv" >"$scratch/built.csv" 2>"$scratch/built.err" || built_status=$?
[ "$status" -eq 1 ] && [ "$built_status" -eq 1 ] || fail "transform ended with $status (built: $built_status), not 1"
cmp -s "$scratch/unpacked.csv" "$scratch/built.csv" || fail "transform's output differs from the built program's"
cmp -s "$scratch/unpacked.err" "$scratch/built.err" || fail "transform's messages differ from the built program's"
[ "$(wc -l <"$scratch/unpacked.csv")" -eq 5 ] || fail "transform wrote: $(cat "$scratch/unpacked.csv")"

# The window as a user starts it, with the user's folders in the scratch folder and every
# service address on a port where nothing answers.
mkdir -p "$scratch/home"
mkdir -m 700 "$scratch/home/run"
HOME=$scratch/home XDG_DATA_HOME=$scratch/home/data XDG_CONFIG_HOME=$scratch/home/config \
  XDG_RUNTIME_DIR=$scratch/home/run TESSARY_SERVICE_BASE=http://127.0.0.1:9 QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/tessary" >"$scratch/window.log" 2>&1 &
app=$!
until [ -f "$scratch/home/data/tessary/tessary.sqlite" ]; do
  kill -0 "$app" 2>/dev/null || { cat "$scratch/window.log" >&2; fail "the window ended at start"; }
  sleep 0.2
done
# The menu entry is the package's: the window writes none into the user's folders.
[ ! -e "$scratch/home/data/applications" ] || fail "the window wrote into the user's applications folder: $(ls "$scratch/home/data/applications")"
kill "$app"
wait "$app" 2>/dev/null || true
app=
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes; unpacked, tessary-cli and the window run"
