#!/usr/bin/env bash
# Builds the project as a distribution would (install prefix /usr), makes the
# Debian packages with CPack, and checks them: names, fields, control files,
# file lists, stripped objects, the shipped object's ELF properties, and
# lintian.
# usage: deb_test.sh SOURCE_DIR SCRATCH DEB_ARCH MULTIARCH READELF MACHINE TOOLCHAIN_FILE ELF_CLASS
set -euo pipefail

source=$1 scratch=$2 arch=$3 multiarch=$4 readelf=$5 machine=$6 toolchain=$7 class=$8
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
expect_eq() { # expect_eq WHAT GOT WANT
  if [ "$2" = "$3" ]; then echo "ok:   $1"; else fail "$1: got '$2', want '$3'"; fi
}

rm -rf "$scratch"
mkdir -p "$scratch"
args=(-S "$source" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_INSTALL_PREFIX=/usr -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_EXAMPLES=OFF)
[ -z "$toolchain" ] || args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
cmake "${args[@]}" >/dev/null
cmake --build "$scratch/build" >/dev/null
(cd "$scratch/build" && cpack -G DEB >/dev/null)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$scratch/build/CMakeCache.txt")-1
runtime="$scratch/build/libliborvane0_${version}_${arch}.deb"
dev="$scratch/build/libliborvane-dev_${version}_${arch}.deb"
for deb in "$runtime" "$dev"; do
  [ -f "$deb" ] || {
    echo "FAIL: no package $(basename "$deb")"
    ls "$scratch/build"/*.deb
    exit 1
  }
done

field() { dpkg-deb -f "$1" "$2"; }
expect_eq "runtime package name" "$(field "$runtime" Package)" libliborvane0
expect_eq "runtime architecture" "$(field "$runtime" Architecture)" "$arch"
expect_eq "runtime section" "$(field "$runtime" Section)" libs
expect_eq "dev package name" "$(field "$dev" Package)" libliborvane-dev
expect_eq "dev depends on the exact runtime" "$(field "$dev" Depends)" "libliborvane0 (= $version)"

mkdir -p "$scratch/control"
dpkg-deb -e "$runtime" "$scratch/control"
expect_eq "shlibs" "$(cat "$scratch/control/shlibs")" "libliborvane 0 libliborvane0 (>= ${version%-*})"
expect_eq "ldconfig trigger" "$(cat "$scratch/control/triggers")" "activate-noawait ldconfig"

# File lists, package by package.
list() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./||; s|/$||' | grep -v '^$' | sort; }
lib="usr/lib/$multiarch"
expected_runtime=$(sort <<LIST
usr
usr/lib
$lib
$lib/libliborvane.so.0
$lib/libliborvane.so.0.0.0
usr/share
usr/share/doc
usr/share/doc/libliborvane0
usr/share/doc/libliborvane0/changelog.Debian.gz
usr/share/doc/libliborvane0/copyright
LIST
)
expected_dev=$(sort <<LIST
usr
usr/include
usr/include/orvane.h
usr/lib
$lib
$lib/cmake
$lib/cmake/orvane
$lib/cmake/orvane/orvaneConfig.cmake
$lib/cmake/orvane/orvaneConfigVersion.cmake
$lib/cmake/orvane/orvaneTargets-relwithdebinfo.cmake
$lib/cmake/orvane/orvaneTargets.cmake
$lib/libliborvane.so
$lib/pkgconfig
$lib/pkgconfig/liborvane.pc
usr/share
usr/share/doc
usr/share/doc/libliborvane-dev
usr/share/doc/libliborvane-dev/changelog.Debian.gz
usr/share/doc/libliborvane-dev/copyright
LIST
)
expect_eq "runtime file list" "$(list "$runtime")" "$expected_runtime"
expect_eq "dev file list" "$(list "$dev")" "$expected_dev"

# Unpacked together, the packages give a working tree.
root="$scratch/root"
dpkg -x "$runtime" "$root"
dpkg -x "$dev" "$root"
object="$root/$lib/libliborvane.so.0.0.0"
expect_eq "library is not executable" "$(stat -c %a "$object")" 644
sections=$("$readelf" -SW "$object")
if grep -qE '\] \.(symtab|debug_[a-z]+) ' <<<"$sections"; then
  fail "library is not stripped"
else
  echo "ok:   library is stripped"
fi
if ! bash "$source/tests/elf/check_elf.sh" "$readelf" "$object" "$machine" "$class" >"$scratch/elf.log"; then
  cat "$scratch/elf.log"
  fail "shipped object's ELF properties"
else
  echo "ok:   shipped object's ELF properties"
fi
expect_eq "pkg-config prefix" "$(PKG_CONFIG_LIBDIR="$root/$lib/pkgconfig" pkg-config --variable=prefix liborvane)" /usr

# The stated C library version covers every symbol version the object uses.
depends=$(field "$runtime" Depends)
minimum=$(sed -n 's/.*libc6 (>= \([^)]*\)).*/\1/p' <<<"$depends")
needed=$("$readelf" -VW "$object" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -n 1)
if [ -n "$minimum" ] && [ -n "$needed" ] && dpkg --compare-versions "$needed" le "$minimum"; then
  echo "ok:   Depends '$depends' covers GLIBC_$needed"
else
  fail "Depends '$depends' does not cover GLIBC_$needed"
fi

if lintian --fail-on error "$runtime" "$dev" >"$scratch/lintian.log" 2>&1; then
  echo "ok:   lintian reports no errors"
else
  cat "$scratch/lintian.log"
  fail "lintian"
fi
grep -E '^[EW]: ' "$scratch/lintian.log" | sed 's/^/      /' || true

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all package checks passed"
