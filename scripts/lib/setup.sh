#!/usr/bin/env bash
# Installs, as root, whatever the builds and tests need and is not yet on this
# machine: the i686 mingw-w64 compilers, 32-bit Wine run through qemu-user,
# clang (for the fuzzer and sanitizers) and the formatter. Safe to run again:
# each step checks first. Sourced by scripts/build and scripts/test.

quillmark_apt_updated=0
quillmark_apt_update() {
  if [ "$quillmark_apt_updated" = 0 ]; then
    apt-get update -qq
    quillmark_apt_updated=1
  fi
}

# Packages (name[:arch]) missing from dpkg's list.
quillmark_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
  done
}

quillmark_need_root() {
  if [ "$(id -u)" != 0 ]; then
    echo "setup: '$1' is missing and installing it needs root; run this script as root once." >&2
    exit 1
  fi
}

# The native toolchain: compilers, cmake, GoogleTest, Google Benchmark, clang.
quillmark_setup_native() {
  local missing
  missing=$(quillmark_missing_packages g++ cmake ninja-build googletest libgtest-dev libgmock-dev \
    libbenchmark-dev clang-14 libclang-rt-14-dev clang-format)
  if [ -n "$missing" ]; then
    quillmark_need_root "$missing"
    quillmark_apt_update
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
  fi
}

# Adds bookworm-backports, on the mirror the machine already uses, to apt's sources.
quillmark_add_backports() {
  local list=/etc/apt/sources.list.d/quillmark-backports.sources uri
  grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/ && return 0
  uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
  if [ -z "$uri" ]; then
    uri=$(awk '$1 == "deb" && $3 ~ /^bookworm/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
  fi
  if [ -z "$uri" ]; then
    echo "setup: cannot find the Debian mirror in apt's sources to add bookworm-backports" >&2
    exit 1
  fi
  printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" >"$list"
  quillmark_apt_updated=0
}

# The Windows toolchain and 32-bit Wine on qemu-user through binfmt_misc.
quillmark_setup_windows() {
  local missing qemu_ok=1
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    quillmark_need_root "the i386 architecture"
    dpkg --add-architecture i386
    quillmark_apt_updated=0
  fi
  # qemu-user 7.2 from bookworm makes every Wine process crawl; 10 from backports does not.
  case "$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null)" in
    1:1[0-9]* | 1:[2-9][0-9]*) ;;
    *) qemu_ok=0 ;;
  esac
  missing=$(quillmark_missing_packages g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386)
  if [ -n "$missing" ] || [ "$qemu_ok" = 0 ]; then
    quillmark_need_root "$missing qemu-user"
    quillmark_add_backports
    quillmark_apt_update
    if [ -n "$missing" ]; then
      # shellcheck disable=SC2086
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
    fi
    if [ "$qemu_ok" = 0 ]; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -t bookworm-backports qemu-user >/dev/null
    fi
  fi
  quillmark_setup_binfmt
}

quillmark_setup_binfmt() {
  local dir=/proc/sys/fs/binfmt_misc entry
  if [ ! -e "$dir/register" ]; then
    quillmark_need_root "binfmt_misc"
    mount -t binfmt_misc binfmt_misc "$dir"
  fi
  for entry in "$dir"/*; do
    [ -f "$entry" ] || continue
    if grep -qx 'interpreter /usr/bin/qemu-i386' "$entry" 2>/dev/null && grep -qx enabled "$entry"; then
      return 0
    fi
  done
  quillmark_need_root "the qemu-i386 binfmt_misc entry"
  [ -e "$dir/qemu-i386" ] && echo -1 >"$dir/qemu-i386"
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' \
    >"$dir/register"
}

# A 32-bit Wine prefix under build/, made once; quiet Wine.
quillmark_setup_wine_prefix() {
  local root=$1
  export WINEPREFIX="$root/build/wine-prefix" WINEARCH=win32 WINEDEBUG=-all
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$root/build"
    wine wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
}

# A Wine server kept for the whole run, so that each Windows program starts in
# a fraction of a second. Wine's own services are started here with their
# output sent nowhere: started later by a test program, they would inherit and
# hold its output pipe open, and ctest would wait on it for ever.
quillmark_start_wineserver() {
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

quillmark_stop_wineserver() {
  wineserver -k 2>/dev/null || true
}
