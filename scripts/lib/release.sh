#!/usr/bin/env bash
# The release: the product DLL and the guide in
# dist/Quillmark-<version>-<release-string entry>-<set-string entry>.zip, and
# the checks that the zip holds them, that packing is reproducible and that the
# DLL builds to the same bytes wherever it is built. Sourced by scripts/build
# and scripts/test.

quillmark_release_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# quillmark_cached BUILD_DIR NAME: a variable of a build's CMake cache.
quillmark_cached() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# quillmark_release_name BUILD_DIR: the zip's name, from the project version
# and the entry points the build's DLL calls, in canonical form.
quillmark_release_name() {
  local version release set_string
  version=$(quillmark_cached "$1" CMAKE_PROJECT_VERSION)
  release=$(quillmark_cached "$1" QUILLMARK_RELEASE_STRING_ENTRY_CANONICAL)
  set_string=$(quillmark_cached "$1" QUILLMARK_SET_STRING_ENTRY_CANONICAL)
  if [ -z "$version" ] || [ -z "$release" ] || [ -z "$set_string" ]; then
    echo "release: no project version or entry points in $1/CMakeCache.txt" >&2
    return 1
  fi
  echo "Quillmark-$version-$release-$set_string.zip"
}

# quillmark_package_release BUILD_DIR OUT_DIR: writes the release zip, holding
# Quillmark.dll and README.md, into OUT_DIR and prints its path. Packing the
# same commit twice gives the same bytes: the entries carry the commit's time,
# in a fixed order, mode 644 and no owner or extra time fields.
quillmark_package_release() {
  local build_dir=$1 out_dir=$2 name stamp stage zip
  name=$(quillmark_release_name "$build_dir") || return 1
  stamp=$(cd "$quillmark_release_root" && git log -1 --format=@%ct 2>/dev/null) || stamp=''
  stage=$(mktemp -d)
  mkdir -p "$out_dir"
  zip="$(cd "$out_dir" && pwd)/$name"
  rm -f "$zip"
  # zip stores local time: UTC makes the stored time the same in every zone.
  if cp "$build_dir/bin/Quillmark.dll" "$quillmark_release_root/README.md" "$stage/" &&
    chmod 644 "$stage/Quillmark.dll" "$stage/README.md" &&
    TZ=UTC touch -d "${stamp:-2000-01-01 00:00:00}" "$stage/Quillmark.dll" "$stage/README.md" &&
    (cd "$stage" && TZ=UTC zip -q -X "$zip" Quillmark.dll README.md); then
    rm -rf "$stage"
    echo "$zip"
  else
    rm -rf "$stage" "$zip"
    return 1
  fi
}

# quillmark_check_release BUILD_DIR: packs a release into a scratch folder and
# checks its name and that it unpacks to exactly the built DLL and the guide.
quillmark_check_release() {
  local build_dir=$1 scratch zip status=0
  scratch=$(mktemp -d)
  zip=$(quillmark_package_release "$build_dir" "$scratch/dist") || { rm -rf "$scratch"; return 1; }
  echo "packed $(basename "$zip")"
  mkdir "$scratch/unpacked"
  (cd "$scratch/unpacked" && cmake -E tar xf "$zip") || status=1
  [ "$(cd "$scratch/unpacked" && ls | tr '\n' ' ')" = "Quillmark.dll README.md " ] ||
    { echo "the zip holds: $(cd "$scratch/unpacked" && ls)"; status=1; }
  cmp "$build_dir/bin/Quillmark.dll" "$scratch/unpacked/Quillmark.dll" || status=1
  cmp "$quillmark_release_root/README.md" "$scratch/unpacked/README.md" || status=1
  rm -rf "$scratch"
  return "$status"
}

# quillmark_check_reproducible_release BUILD_DIR: packs the release twice, a
# second apart and under different umasks, and compares the two zips.
quillmark_check_reproducible_release() {
  local build_dir=$1 scratch first second status=0
  scratch=$(mktemp -d)
  first=$( (umask 022 && quillmark_package_release "$build_dir" "$scratch/1")) &&
    sleep 1 &&
    second=$( (umask 077 && quillmark_package_release "$build_dir" "$scratch/2")) &&
    cmp "$first" "$second" || status=1
  rm -rf "$scratch"
  return "$status"
}

# quillmark_copy_sources DIR: copies the work tree, without its builds,
# products and history, to DIR.
quillmark_copy_sources() {
  mkdir -p "$1"
  (cd "$quillmark_release_root" && tar --exclude=./build --exclude=./dist --exclude=./.git -cf - .) |
    tar -xf - -C "$1"
}

# quillmark_check_reproducible BUILD_DIR CMAKE_ARGS...: builds the windows
# preset again from a copy of the sources at another path (so both the source
# and the build directory differ) and compares the DLL with BUILD_DIR's, byte
# for byte. Only the DLL is built: a few seconds.
quillmark_check_reproducible() {
  local build_dir=$1 scratch copy status=0
  shift
  scratch=$(mktemp -d)
  copy=$scratch/elsewhere/quillmark
  quillmark_copy_sources "$copy"
  if (cd "$copy" && cmake --preset windows "$@" >/dev/null && cmake --build --preset windows >/dev/null); then
    cmp "$build_dir/bin/Quillmark.dll" "$copy/build/windows/bin/Quillmark.dll" || status=1
  else
    echo "the second build failed"
    status=1
  fi
  rm -rf "$scratch"
  return "$status"
}
