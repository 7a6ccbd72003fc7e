#!/usr/bin/env bash
# The release: the product DLL and the guide in dist/Quillmark-<version>.zip,
# and the checks that the zip holds them and that the DLL builds to the same
# bytes wherever it is built. Sourced by scripts/build and scripts/test.

# The project version, as CMake configured it in a build directory.
quillmark_project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$1/CMakeCache.txt"
}

# quillmark_package_release BUILD_DIR OUT_DIR: writes OUT_DIR/Quillmark-<version>.zip
# holding Quillmark.dll and README.md, and prints its path. Entries carry the
# commit's time, so that packing the same commit twice gives the same zip.
quillmark_package_release() {
  local build_dir=$1 out_dir=$2 root version stage stamp zip
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  version=$(quillmark_project_version "$build_dir")
  [ -n "$version" ] || { echo "release: no project version in $build_dir" >&2; return 1; }
  stamp=$(cd "$root" && TZ=UTC git log -1 --format=%cd --date=format-local:'%Y-%m-%d %H:%M:%S' 2>/dev/null)
  stamp="${stamp:-2000-01-01 00:00:00} UTC"
  stage=$(mktemp -d)
  cp "$build_dir/bin/Quillmark.dll" "$root/README.md" "$stage/" &&
    chmod 644 "$stage/Quillmark.dll" "$stage/README.md" || { rm -rf "$stage"; return 1; }
  mkdir -p "$out_dir"
  zip="$(cd "$out_dir" && pwd)/Quillmark-$version.zip"
  rm -f "$zip"
  (cd "$stage" && TZ=UTC cmake -E tar cf "$zip" --format=zip --mtime="$stamp" Quillmark.dll README.md) ||
    { rm -rf "$stage"; return 1; }
  rm -rf "$stage"
  echo "$zip"
}

# quillmark_check_release BUILD_DIR: packs a release into a scratch folder and
# checks that it unpacks to exactly the built DLL and the guide.
quillmark_check_release() {
  local build_dir=$1 root scratch zip status=0
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  scratch=$(mktemp -d)
  zip=$(quillmark_package_release "$build_dir" "$scratch/dist") || { rm -rf "$scratch"; return 1; }
  [ "$(basename "$zip")" = "Quillmark-$(quillmark_project_version "$build_dir").zip" ] || status=1
  mkdir "$scratch/unpacked"
  (cd "$scratch/unpacked" && cmake -E tar xf "$zip") || status=1
  [ "$(cd "$scratch/unpacked" && ls | tr '\n' ' ')" = "Quillmark.dll README.md " ] ||
    { echo "the zip holds: $(cd "$scratch/unpacked" && ls)"; status=1; }
  cmp "$build_dir/bin/Quillmark.dll" "$scratch/unpacked/Quillmark.dll" || status=1
  cmp "$root/README.md" "$scratch/unpacked/README.md" || status=1
  rm -rf "$scratch"
  return "$status"
}

# quillmark_check_reproducible BUILD_DIR CMAKE_ARGS...: builds the windows
# preset again from a copy of the sources at another path (so both the source
# and the build directory differ) and compares the DLL with BUILD_DIR's, byte
# for byte. Only the DLL is built: a few seconds.
quillmark_check_reproducible() {
  local build_dir=$1 root copy status=0
  shift
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  copy=$(mktemp -d)/elsewhere/quillmark
  mkdir -p "$copy"
  (cd "$root" && tar --exclude=./build --exclude=./dist --exclude=./.git -cf - .) | tar -xf - -C "$copy"
  if (cd "$copy" && cmake --preset windows "$@" >/dev/null && cmake --build --preset windows >/dev/null); then
    cmp "$build_dir/bin/Quillmark.dll" "$copy/build/windows/bin/Quillmark.dll" || status=1
  else
    echo "the second build failed"
    status=1
  fi
  rm -rf "$(dirname "$(dirname "$copy")")"
  return "$status"
}
