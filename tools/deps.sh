# Sourced by ./run and ./test: the Debian packages each needs, and the build.

# What building and running the program needs (./run): the compiler and build tools, the core's
# libraries (cpp-httplib for the simulator that ./run --demo starts, GDAL for Shapefile and
# GeoPackage, nlohmann-json for the keyed APIs' replies), Qt's widgets, the translations of Qt's
# own dialogs, a font with Chinese letters, and the certificates that the services' https
# addresses are checked against.
TESSARY_PACKAGES="cmake ninja-build g++ pkg-config libcurl4-openssl-dev libssl-dev libre2-dev libxlsxwriter-dev
  libminizip-dev libcpp-httplib-dev libsleef-dev libsqlite3-dev libgdal-dev libcli11-dev qt6-base-dev qt6-translations-l10n
  fonts-wqy-microhei ca-certificates nlohmann-json3-dev"
# What the tests add (./test): GoogleTest; python3-xlrd, LibreOffice Calc and unzip read the
# workbooks back; dpkg-dev (dpkg-shlibdeps) and file make the Debian package that its test unpacks.
TESSARY_TEST_PACKAGES="libgtest-dev python3-xlrd libreoffice-calc unzip dpkg-dev file"
# ./test --sanitize builds with clang and its sanitizer and libFuzzer runtimes; llvm-14 brings the
# symbolizer that puts file and line into the sanitizers' reports.
TESSARY_SANITIZE_PACKAGES="clang-14 libclang-rt-14-dev llvm-14"

# tessary_ensure_packages WHAT PACKAGES...: installs the packages that are missing (as root), or
# names the one command that does (otherwise). WHAT says what they are for. apt's own output goes
# to a log: what it says reaches the terminal only when it fails, as one line with the command
# to run by hand.
tessary_ensure_packages() {
  local what="$1" missing=()
  shift
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local install="apt-get install --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Tessary needs ${#missing[@]} more Debian packages $what. Install them as root with" >&2
    echo >&2
    echo "  apt-get update && $install" >&2
    echo >&2
    echo "(with sudo before each apt-get where sudo is set up), then start this again; the first build takes several minutes." >&2
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/tessary-apt.XXXXXX")
  echo "Tessary: reading the package lists (apt-get update)..." >&2
  if ! apt-get update -qq >"$log" 2>&1; then
    tessary_apt_failed "apt-get update" "$log" "apt-get update && $install"
    return 1
  fi
  # apt's own count of what comes with them, so that the first run says its cost up front.
  # --assume-no answers apt's question with "no", and so exits 1 whenever it would ask: that
  # answer is wanted, not a failure.
  local plan count download space
  plan=$(LC_ALL=C apt-get install --no-install-recommends --assume-no "${missing[@]}" 2>/dev/null) || true
  count=$(sed -n 's/.* \([0-9][0-9]*\) newly installed.*/\1/p' <<<"$plan")
  download=$(sed -n 's/^Need to get \(.*\) of archives\./\1/p' <<<"$plan")
  space=$(sed -n 's/^After this operation, \(.*\) of additional disk space will be used\./\1/p' <<<"$plan")
  echo "Tessary: installing ${#missing[@]} Debian packages $what (${count:-?} packages in all with what they need${download:+, $download to download}${space:+, $space on disk}): ${missing[*]}" >&2
  if ! LC_ALL=C apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
    tessary_apt_failed "apt-get install" "$log" "$install"
    return 1
  fi
  rm -f "$log"
  echo "Tessary: installed." >&2
}

# tessary_apt_failed STEP LOG COMMAND: says in one line that STEP failed, with apt's own error
# lines from LOG (its last line where it printed none), and the command to run by hand.
tessary_apt_failed() {
  local said
  said=$(grep -E '^(E|Err):' "$2" | tr '\n' ' ')
  [ -n "$said" ] || said=$(grep -v '^[[:space:]]*$' "$2" | tail -n 1)
  echo "Tessary: $1 failed: ${said%% } (the whole output: $2). Run as root by hand: $3" >&2
}

# tessary_configure TOP FOLDER CONFIGURE_ARGUMENT...: configures FOLDER the first time, and again
# when a -DNAME=VALUE it is asked for differs from what the folder holds (./test after ./run turns
# the tests on).
tessary_configure() {
  local top="$1" dir="$2"
  shift 2
  local again=
  if [ -f "$top/$dir/build.ninja" ]; then
    for arg in "$@"; do
      case "$arg" in
        -D*=*)
          local name="${arg#-D}" value="${arg#*=}"
          name="${name%%=*}"
          name="${name%%:*}"
          grep -q "^$name:[A-Z]*=$value\$" "$top/$dir/CMakeCache.txt" || again=1
          ;;
      esac
    done
    [ -n "$again" ] || return 0
  fi
  # ccache, where the machine has it, makes rebuilds in several checkouts cheap.
  local launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  (cd "$top" && cmake -S . -B "$dir" "$@" "${launcher[@]}") >&2
}

# tessary_build TOP FOLDER [TARGET...]: builds the targets (everything unless told); ninja shows
# its [n/N] progress.
tessary_build() {
  local top="$1" dir="$2"
  shift 2
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$top/$dir" -j "$(nproc)" "${targets[@]}" >&2
}
