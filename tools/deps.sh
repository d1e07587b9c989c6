# Sourced by ./run and ./test: makes sure the Debian packages the build needs are present.
TESSARY_PACKAGES="cmake ninja-build g++ pkg-config libcurl4-openssl-dev libre2-dev libxlsxwriter-dev libminizip-dev
  libcpp-httplib-dev libsleef-dev libsqlite3-dev libgdal-dev libcli11-dev libgtest-dev qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fonts-wqy-microhei
  curl unzip python3-xlrd libreoffice-calc"
# ./test --sanitize builds with clang and its sanitizer and libFuzzer runtimes; llvm-14 brings the
# symbolizer that puts file and line into the sanitizers' reports.
TESSARY_SANITIZE_PACKAGES="clang-14 libclang-rt-14-dev llvm-14"

# tessary_ensure_packages [PACKAGES]: TESSARY_PACKAGES unless told.
tessary_ensure_packages() {
  local missing=()
  for p in ${1:-$TESSARY_PACKAGES}; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Tessary needs these Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# tessary_build TOP [FOLDER [CONFIGURE_ARGUMENT...]]: configures FOLDER (build/ unless told) the
# first time, then builds it.
tessary_build() {
  local top="$1" dir="${2:-build}"
  shift $(($# < 2 ? $# : 2))
  [ $# -gt 0 ] || set -- -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  if [ ! -f "$top/$dir/build.ninja" ]; then
    # ccache, where the machine has it, makes rebuilds in several checkouts cheap.
    local launcher=()
    command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    (cd "$top" && cmake -S . -B "$dir" "$@" "${launcher[@]}") >&2 || return 1
  fi
  cmake --build "$top/$dir" -j "$(nproc)" >&2
}
