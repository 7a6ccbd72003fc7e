#!/usr/bin/env bash
# Installs, as root, whatever the builds and tests need and is not yet on this
# machine: the i686 mingw-w64 compilers, 32-bit Wine run through qemu-user,
# clang (for the fuzzer and sanitizers), the formatter, zip (the
# release), xmllint (the test count), cmark-gfm with Debian's Python (the
# guide in the release, the documentation's link check), emscripten and the
# page's editor packages from npm (the browser build), and chromium with
# playwright-core (the page's test). Safe to run again:
# each step checks first. Sourced by scripts/build and scripts/test.

quillmark_apt_updated=0
quillmark_apt_update() {
  if [ "$quillmark_apt_updated" = 0 ]; then
    quillmark_apt "reading the package lists" update
    quillmark_apt_updated=1
  fi
}

# quillmark_apt WHAT APT-GET ARGS...: runs apt-get; when it fails, setup stops
# here with apt's own words, rather than carrying on into confusing build failures.
quillmark_apt() {
  local what=$1 log
  shift
  log=$(mktemp)
  if ! DEBIAN_FRONTEND=noninteractive apt-get -y -qq "$@" >"$log" 2>&1; then
    echo "setup: $what failed (apt-get $*); the builds and tests need it. apt said:" >&2
    tail -n 20 "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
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

# The native toolchain: compilers, cmake, GoogleTest, Google Benchmark, clang;
# the Markdown renderer for the guide and the docs.
quillmark_setup_native() {
  local missing
  missing=$(quillmark_missing_packages g++ cmake ninja-build googletest libgtest-dev libgmock-dev \
    libbenchmark-dev clang-14 libclang-rt-14-dev llvm-14 clang-format libxml2-utils cmark-gfm python3)
  if [ -n "$missing" ]; then
    quillmark_need_root "$missing"
    quillmark_apt_update
    # shellcheck disable=SC2086
    quillmark_apt "installing $missing" install $missing
  fi
}

# The browser build: Debian's emscripten (cmake/emscripten.cmake), node,
# which runs its tools and the browser build's tests, and the packages its
# page's editor is bundled from.
quillmark_setup_browser() {
  local missing
  missing=$(quillmark_missing_packages emscripten)
  if [ -n "$missing" ]; then
    quillmark_need_root "$missing"
    quillmark_apt_update
    quillmark_apt "installing $missing" install $missing
  fi
  if ! command -v node >/dev/null; then
    echo "setup: the browser build's tests run under node, which is missing" >&2
    exit 1
  fi
  quillmark_setup_page_editor
}

# The page's test in a real browser: Debian's chromium, and from npm in
# build/page-driver playwright-core (the driver only: it downloads no
# browser) and axe-core (the accessibility checks the test runs in the page).
quillmark_setup_page_test() {
  local missing driver
  missing=$(quillmark_missing_packages chromium)
  if [ -n "$missing" ]; then
    quillmark_need_root "$missing"
    quillmark_apt_update
    quillmark_apt "installing $missing" install $missing
  fi
  driver="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/page-driver"
  if [ ! -f "$driver/node_modules/playwright-core/package.json" ] ||
    [ ! -f "$driver/node_modules/axe-core/axe.min.js" ]; then
    mkdir -p "$driver"
    if ! (cd "$driver" && npm install --no-audit --no-fund --silent playwright-core@1.66.0 axe-core@4.14.1 >/dev/null); then
      echo "setup: could not install playwright-core and axe-core into $driver" >&2
      exit 1
    fi
  fi
}

# The page's editor: the packages of tools/harness/browser/page/editor, at
# the exact versions its package-lock.json pins, installed from npm into
# build/editor-packages, where the browser build bundles them into the page.
quillmark_setup_page_editor() {
  local root source packages
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  source="$root/tools/harness/browser/page/editor"
  packages="$root/build/editor-packages"
  if [ -f "$packages/package-lock.json" ] && [ -d "$packages/node_modules" ] &&
    cmp -s "$source/package-lock.json" "$packages/package-lock.json"; then
    return 0
  fi
  if ! command -v npm >/dev/null; then
    echo "setup: the page's editor is installed with npm, which is missing" >&2
    exit 1
  fi
  rm -rf "$packages"
  mkdir -p "$packages"
  cp "$source/package.json" "$source/package-lock.json" "$packages/"
  if ! (cd "$packages" && npm ci --no-audit --no-fund --silent >/dev/null); then
    rm -f "$packages/package-lock.json"
    echo "setup: could not install the page's editor packages into $packages" >&2
    exit 1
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
  # Both variants of the compiler: posix threads for the programs, win32 threads
  # for the DLL (cmake/mingw-i686.cmake).
  missing=$(quillmark_missing_packages g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32 \
    binutils-mingw-w64-i686 wine wine32:i386 zip)
  if [ -n "$missing" ] || [ "$qemu_ok" = 0 ]; then
    quillmark_need_root "$missing qemu-user"
    quillmark_add_backports
    quillmark_apt_update
    if [ -n "$missing" ]; then
      # shellcheck disable=SC2086
      quillmark_apt "installing $missing" install $missing
    fi
    if [ "$qemu_ok" = 0 ]; then
      quillmark_apt "installing qemu-user from bookworm-backports" install -t bookworm-backports qemu-user
    fi
  fi
  quillmark_setup_binfmt
}

# True when this machine runs i386 programs: natively, or through any enabled
# binfmt_misc entry that works, whoever registered it.
quillmark_i386_runs() {
  /lib/ld-linux.so.2 --version >/dev/null 2>&1
}

# The machine is changed only when no i386 program runs: then an entry of our
# own, quillmark-i386, hands them to /usr/bin/qemu-i386. Entries registered by
# others are left as they are; the newest entry is the one the kernel tries
# first. binfmt_misc entries last until the next reboot.
quillmark_setup_binfmt() {
  local dir=/proc/sys/fs/binfmt_misc
  quillmark_i386_runs && return 0
  quillmark_need_root "a way to run i386 programs (a binfmt_misc entry for qemu-i386)"
  if [ ! -e "$dir/register" ]; then
    mount -t binfmt_misc binfmt_misc "$dir" || { echo "setup: cannot mount binfmt_misc" >&2; exit 1; }
    quillmark_i386_runs && return 0
  fi
  [ -e "$dir/quillmark-i386" ] && echo -1 >"$dir/quillmark-i386"
  printf '%s' ':quillmark-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' \
    >"$dir/register"
  echo "setup: registered the binfmt_misc entry quillmark-i386 (i386 programs run through /usr/bin/qemu-i386)" >&2
  if ! quillmark_i386_runs; then
    echo "setup: i386 programs still do not run (tried /lib/ld-linux.so.2 --version through $dir/quillmark-i386)" >&2
    exit 1
  fi
}

# The project's Wine prefix and server.
# shellcheck source=wine.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
