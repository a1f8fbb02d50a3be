# The system packages the scripts need (Debian 12). Sourced.
#
# kestrova_require_packages PACKAGE...
#   Returns at once when every package is installed. Otherwise, as root,
#   installs what is missing (adding the i386 architecture first when an
#   ":i386" package is asked for); as another user, names what is missing and
#   exits with status 1.

# The native build's windows are SDL's, with text by SDL_ttf in DejaVu Sans;
# its tests run them under Xvfb and type with xdotool; imagemagick and
# x11-apps (xwd) take screenshots.
KESTROVA_BUILD_PACKAGES=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev python3
  libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core xvfb xdotool x11-apps imagemagick)
KESTROVA_WIN32_PACKAGES=(g++-mingw-w64-i686 wine wine32:i386 xvfb)
KESTROVA_BENCH_PACKAGES=(libbenchmark-dev libinih-dev libmimalloc-dev libphysfs-dev libdeflate-dev zlib1g-dev)

kestrova_package_installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

kestrova_require_packages() {
  if ! command -v dpkg-query >/dev/null; then
    echo "setup: not a Debian system; make sure these are installed: $*" >&2
    return 0
  fi
  local missing=() need_i386=0 p
  for p in "$@"; do
    kestrova_package_installed "$p" || missing+=("$p")
    case "$p" in *:i386) need_i386=1 ;; esac
  done
  [ ${#missing[@]} = 0 ] && return 0

  if [ "$(id -u)" != 0 ]; then
    echo "setup: missing packages: ${missing[*]}" >&2
    echo "setup: install them as root:" >&2
    if [ $need_i386 = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      echo "  dpkg --add-architecture i386 && apt-get update" >&2
    fi
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi

  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ $need_i386 = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386 || exit 1
  fi
  apt-get update -q || exit 1
  apt-get install -y -q "${missing[@]}" || exit 1
  for p in "${missing[@]}"; do
    kestrova_package_installed "$p" || {
      echo "setup: $p is still not installed" >&2
      exit 1
    }
  done
}
