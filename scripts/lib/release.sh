#!/usr/bin/env bash
# The release, the author's kit, in
# dist/Quillmark-<version>-<release-string entry>-<set-string entry>.zip: the
# product DLL, the author's guide as an HTML page, the harness with the plug-in
# built for it, and the examples. quillmark_build_kit is the one way it is
# built, by scripts/build and scripts/test alike. Also the checks that the zip
# holds the kit, that packing is reproducible and that the DLL builds to the
# same bytes wherever it is built. Sourced by scripts/build and scripts/test,
# after build.sh and entry_points.sh.

quillmark_release_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# Rehearse.html comes from the browser build.
quillmark_rehearse_page=$quillmark_release_root/build/browser/bin/Rehearse.html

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

# quillmark_release_files: the zip's entries, in the order they are packed.
quillmark_release_files() {
  printf '%s\n' Quillmark.dll Guide.html Rehearse.html rehearsal/quillmark-host.exe rehearsal/Quillmark.dll
  (cd "$quillmark_release_root" && export LC_ALL=C && printf '%s\n' examples/*.events)
}

# quillmark_render_guide OUT: the author's guide, rendered to one HTML page.
quillmark_render_guide() {
  /usr/bin/python3 "$quillmark_release_root/scripts/lib/docs.py" render-guide \
    "$quillmark_release_root/docs/authors-guide.md" "$1"
}

# quillmark_stage_release PRODUCT_DIR REHEARSAL_DIR STAGE: puts each of the
# zip's files in STAGE: the product DLL from PRODUCT_DIR, the harness and its
# plug-in from REHEARSAL_DIR, which must be built for the test hosts' entry
# points, since those are where the harness offers its string routines.
quillmark_stage_release() {
  local product=$1 rehearsal=$2 stage=$3 expected actual
  expected=$(quillmark_read_entry_points test-entry-points) || return 1
  actual="$(quillmark_cached "$rehearsal" QUILLMARK_RELEASE_STRING_ENTRY_CANONICAL) $(quillmark_cached "$rehearsal" QUILLMARK_SET_STRING_ENTRY_CANONICAL)"
  if [ "$actual" != "$expected" ]; then
    echo "release: $rehearsal is built for the entry points '$actual', not the harness's '$expected'" >&2
    return 1
  fi
  mkdir -p "$stage/rehearsal" "$stage/examples" &&
    cp "$product/bin/Quillmark.dll" "$stage/" &&
    quillmark_render_guide "$stage/Guide.html" &&
    cp "$quillmark_rehearse_page" "$stage/" &&
    cp "$rehearsal/bin/quillmark-host.exe" "$rehearsal/bin/Quillmark.dll" "$stage/rehearsal/" &&
    cp "$quillmark_release_root"/examples/*.events "$stage/examples/"
}

# quillmark_package_release PRODUCT_DIR REHEARSAL_DIR OUT_DIR: writes the
# release zip into OUT_DIR and prints its path. Packing the same commit twice
# gives the same bytes: the entries carry the commit's time, in a fixed order,
# mode 644, no directory entries and no owner or extra time fields.
quillmark_package_release() {
  local product=$1 rehearsal=$2 out_dir=$3 name stamp stage zip files
  name=$(quillmark_release_name "$product") || return 1
  stamp=$(cd "$quillmark_release_root" && git log -1 --format=@%ct 2>/dev/null) || stamp=''
  stage=$(mktemp -d)
  mkdir -p "$out_dir"
  zip="$(cd "$out_dir" && pwd)/$name"
  rm -f "$zip"
  mapfile -t files < <(quillmark_release_files)
  # zip stores local time: UTC makes the stored time the same in every zone.
  if quillmark_stage_release "$product" "$rehearsal" "$stage" &&
    (cd "$stage" && chmod 644 "${files[@]}" &&
      TZ=UTC touch -d "${stamp:-2000-01-01 00:00:00}" "${files[@]}" &&
      TZ=UTC zip -q -X -D "$zip" "${files[@]}"); then
    rm -rf "$stage"
    echo "$zip"
  else
    rm -rf "$stage" "$zip"
    return 1
  fi
}

# quillmark_build_kit RELEASE SET OUT_DIR: builds the kit as it ships for a
# host build's entry points and writes the product DLL and the release zip
# into OUT_DIR; sets quillmark_kit_zip to the zip's path and
# quillmark_kit_product to the product's build folder. The product is the
# windows preset built for RELEASE and SET (build/windows); the rehearsal
# folder comes from windows-rehearsal, the windows preset built for the test
# hosts' entry points. For those entry points themselves (scripts/test) that
# build is the product too, and nothing is built twice.
quillmark_build_kit() {
  local release=$1 set_string=$2 out_dir=$3 rehearsal_points
  quillmark_kit_zip='' quillmark_kit_product=''
  rehearsal_points=$(quillmark_read_entry_points test-entry-points) || return 1
  if [ "$release $set_string" = "$rehearsal_points" ]; then
    quillmark_kit_product=build/windows-rehearsal
  else
    quillmark_kit_product=build/windows
    echo "== building windows"
    quillmark_build_preset windows \
      -DQUILLMARK_RELEASE_STRING_ENTRY="$release" -DQUILLMARK_SET_STRING_ENTRY="$set_string" || return 1
  fi
  echo "== building windows-rehearsal"
  quillmark_build_preset windows-rehearsal || return 1
  # Rehearse.html, the page that rehearses scripts in the browser.
  echo "== building browser"
  quillmark_setup_browser
  quillmark_build_preset browser || return 1
  mkdir -p "$out_dir" &&
    cp "$quillmark_kit_product/bin/Quillmark.dll" "$out_dir/" &&
    quillmark_kit_zip=$(quillmark_package_release "$quillmark_kit_product" build/windows-rehearsal "$out_dir")
}

# quillmark_file_description FILE: the description in a Windows program's
# version resource, read back as docs/building.md tells builders to read it.
quillmark_file_description() {
  i686-w64-mingw32-windres -i "$1" -O rc | sed -n 's/^ *VALUE "FileDescription", "\(.*\)"$/\1/p'
}

# The DLLs a Windows program may import: Windows' own.
quillmark_windows_dlls='^(kernel32|msvcrt|user32|advapi32|shell32|version|ws2_32)\.dll$'

# quillmark_check_release ZIP PRODUCT_DIR REHEARSAL_DIR: checks a release zip
# packed from these builds: that it unpacks to exactly the kit, each file with
# the bytes it was made from, and that the harness and its plug-in need
# nothing beside them but Windows.
quillmark_check_release() {
  local zip=$1 product=$2 rehearsal=$3 scratch status=0 unpacked file imports
  scratch=$(mktemp -d)
  unpacked=$scratch/unpacked
  mkdir "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$zip") || status=1
  if [ "$(cd "$unpacked" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)" != "$(quillmark_release_files | LC_ALL=C sort)" ]; then
    echo "the zip holds:"
    (cd "$unpacked" && find . -type f)
    status=1
  fi
  cmp "$product/bin/Quillmark.dll" "$unpacked/Quillmark.dll" || status=1
  cmp "$quillmark_rehearse_page" "$unpacked/Rehearse.html" || status=1
  cmp "$rehearsal/bin/quillmark-host.exe" "$unpacked/rehearsal/quillmark-host.exe" || status=1
  cmp "$rehearsal/bin/Quillmark.dll" "$unpacked/rehearsal/Quillmark.dll" || status=1
  for file in "$quillmark_release_root"/examples/*.events; do
    cmp "$file" "$unpacked/examples/$(basename "$file")" || status=1
  done
  quillmark_render_guide "$scratch/Guide.html" && cmp "$scratch/Guide.html" "$unpacked/Guide.html" || status=1
  grep -q '<meta charset="utf-8">' "$unpacked/Guide.html" && grep -q '<title>[^<]' "$unpacked/Guide.html" &&
    grep -q '<table>' "$unpacked/Guide.html" || { echo "Guide.html is no complete page with its tables"; status=1; }
  for file in rehearsal/quillmark-host.exe rehearsal/Quillmark.dll; do
    imports=$(i686-w64-mingw32-objdump -p "$unpacked/$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if grep -viE "$quillmark_windows_dlls" <<<"$imports"; then
      echo "$file needs the DLLs above beside it"
      status=1
    fi
  done
  rm -rf "$scratch"
  return "$status"
}

# quillmark_check_reproducible_release ZIP PRODUCT_DIR REHEARSAL_DIR: packs the
# release of these builds twice more, a second apart and under different
# umasks; both must have ZIP's bytes.
quillmark_check_reproducible_release() {
  local zip=$1 product=$2 rehearsal=$3 scratch again status=0 umask
  scratch=$(mktemp -d)
  for umask in 022 077; do
    sleep 1
    again=$( (umask "$umask" && quillmark_package_release "$product" "$rehearsal" "$scratch/$umask")) &&
      cmp "$zip" "$again" || status=1
  done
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

# quillmark_check_reproducible PRESET CMAKE_ARGS...: builds the DLL of a
# windows preset again from a copy of the sources at another path (so both the
# source and the build directory differ) and compares it with
# build/PRESET's, byte for byte. Only the DLL is built: a few seconds.
quillmark_check_reproducible() {
  local preset=$1 scratch copy status=0
  shift
  scratch=$(mktemp -d)
  copy=$scratch/elsewhere/quillmark
  quillmark_copy_sources "$copy"
  if (cd "$copy" && cmake --preset "$preset" "$@" >/dev/null &&
    cmake --build --preset "$preset" --target Quillmark >/dev/null); then
    cmp "$quillmark_release_root/build/$preset/bin/Quillmark.dll" "$copy/build/$preset/bin/Quillmark.dll" || status=1
  else
    echo "the second build failed"
    status=1
  fi
  rm -rf "$scratch"
  return "$status"
}
