#!/usr/bin/env bash
# Builds the Debian packages with the README's Install commands, from a copy
# of the source tree (dpkg-buildpackage writes next to the tree it builds),
# for this machine and cross-built for the other architectures, one after the
# other in the same tree. Then checks what only this project can: that a
# build without the suite built none of it, the shipped object of each
# architecture (cross builds run no tests), which package each file goes
# into, a source tarball free of build output, all architectures installed
# side by side, debian/tests run by autopkgtest in a throwaway root, and a
# second build under another folder, time, language, time zone and umask,
# with the suite running inside it, that must give the same bytes. Fields,
# control files, symbols, documentation and the rest are left to dpkg,
# debhelper and lintian.
# usage: deb_test.sh SOURCE_DIR SCRATCH READELF ROOT_CACHE ARCH...
#   ROOT_CACHE: a folder kept between runs for autopkgtest's root
#   ARCH: DEB_ARCH|MACHINE|ELF_CLASS|GNU_PROPERTY|STACK_PROTECTOR_SYMBOL
#   (as check_elf.sh takes them); this machine's architecture comes first.
set -euo pipefail
# Tools' output is read as the C locale writes it. The second build sets its
# own language on purpose.
export LC_ALL=C
unset LANGUAGE

source=$1 scratch=$2 readelf=$3 root_cache=$4
shift 4
entries=("$@")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok:   $*"; }
expect_eq() { # expect_eq WHAT GOT WANT
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: got '$2', want '$3'"; fi
}
field() { IFS='|' read -r -a parts <<<"$1" && echo "${parts[$2]}"; }

unset DEB_BUILD_OPTIONS DEB_BUILD_PROFILES
native=$(dpkg --print-architecture)
expect_eq "the first architecture is this machine's" "$(field "${entries[0]}" 0)" "$native"

# The exact commands of the README's Install section.
build_command() { # build_command DEB_ARCH
  if [ "$1" = "$native" ]; then
    echo "dpkg-buildpackage -us -uc -b"
  else
    echo "DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -a $1 -Pnocheck"
  fi
}
for entry in "${entries[@]}"; do
  command=$(build_command "$(field "$entry" 0)")
  if grep -qxF "$command" "$source/README.md"; then
    pass "the README gives '$command'"
  else
    fail "the README does not give '$command' on a line of its own"
  fi
done

rm -rf "$scratch"
mkdir -p "$scratch"

# A clean copy of the tree: the files under version control (and new ones
# not ignored), or, outside a git checkout, everything but build trees.
copy_tree() { # copy_tree DEST
  mkdir -p "$1"
  if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # shellcheck disable=SC2016 # expanded by the inner shell
    (cd "$source" && git ls-files -z -co --exclude-standard |
      xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _ |
      tar --null -T - -cf -) | tar -xf - -C "$1"
  else
    tar -C "$source" --exclude=./build --exclude='./obj-*' -cf - . | tar -xf - -C "$1"
  fi
}

build() { # build TREE DEB_ARCH [ENVIRONMENT...]: the README's command in TREE
  local tree=$1 arch=$2 log command
  shift 2
  log="$(dirname "$tree")/build-$arch.log"
  read -ra command <<<"$(build_command "$arch")"
  if (cd "$tree" && env "$@" "${command[@]}") >"$log" 2>&1; then
    pass "$* $(build_command "$arch") in $(basename "$(dirname "$tree")")"
  else
    tail -n 40 "$log"
    fail "$* $(build_command "$arch") (log: $log)"
    exit 1
  fi
}

# A build without the suite configures none of it: CTest's file is written
# only where tests are.
no_suite_built() { # no_suite_built TREE DEB_ARCH
  local objdir
  objdir="$1/obj-$(dpkg-architecture -a"$2" -qDEB_HOST_GNU_TYPE 2>/dev/null)"
  if [ ! -d "$objdir" ]; then
    fail "$2: no build folder $(basename "$objdir")"
  elif [ -n "$(find "$objdir" -name CTestTestfile.cmake -print -quit)" ]; then
    fail "$2: the build without the suite built it ($(basename "$objdir") has tests)"
  else
    pass "$2: the build without the suite built none of it"
  fi
}

umask 0022
# Tree one: every architecture, one after the other, as a user would; the
# suite left out as the README says.
first="$scratch/first/liborvane"
copy_tree "$first"
for entry in "${entries[@]}"; do
  arch=$(field "$entry" 0)
  if [ "$arch" = "$native" ]; then
    build "$first" "$arch" DEB_BUILD_OPTIONS=nocheck TZ=UTC
  else
    build "$first" "$arch" TZ=UTC
  fi
  no_suite_built "$first" "$arch"
done
# Tree two, elsewhere and later, under another language, time zone (UTC+14,
# a date ahead of the first build's) and umask: this machine's architecture
# again, with the suite running inside the build.
second="$scratch/second/elsewhere/liborvane"
copy_tree "$second"
(umask 0002 && build "$second" "$native" LANGUAGE=fr_CH:fr TZ=LINT-14) || exit 1

version=$(dpkg-parsechangelog -l "$first/debian/changelog" -S Version)
out="$scratch/first"
deb() { echo "$out/$1_${version}_$2.deb"; } # deb PACKAGE DEB_ARCH

# A package's files, less the documentation debhelper adds to every package.
list() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./||; s|/$||' | grep -v '^$' |
  grep -v '^usr/share/doc' | sort; }
for entry in "${entries[@]}"; do
  arch=$(field "$entry" 0)
  machine=$(field "$entry" 1)
  multiarch=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
  runtime=$(deb libliborvane0 "$arch")
  dev=$(deb libliborvane-dev "$arch")
  dbgsym=$(deb libliborvane0-dbgsym "$arch")
  for package in "$runtime" "$dev" "$dbgsym"; do
    [ -f "$package" ] || {
      fail "no package $(basename "$package")"
      ls "$out"
      exit 1
    }
  done
  echo "--- $arch"

  lib="usr/lib/$multiarch"
  expected_runtime=$(
    sort <<LIST
usr
usr/lib
$lib
$lib/libliborvane.so.0
$lib/libliborvane.so.0.0.0
usr/share
LIST
  )
  expected_dev=$(
    sort <<LIST
usr
usr/include
usr/include/orvane.h
usr/lib
$lib
$lib/cmake
$lib/cmake/orvane
$lib/cmake/orvane/orvaneConfig.cmake
$lib/cmake/orvane/orvaneConfigVersion.cmake
$lib/cmake/orvane/orvaneTargets-none.cmake
$lib/cmake/orvane/orvaneTargets.cmake
$lib/libliborvane.so
$lib/pkgconfig
$lib/pkgconfig/liborvane.pc
usr/share
usr/share/man
usr/share/man/man3
usr/share/man/man3/orvane_calculate.3.gz
LIST
  )
  expect_eq "runtime file list" "$(list "$runtime")" "$expected_runtime"
  expect_eq "dev file list" "$(list "$dev")" "$expected_dev"

  root="$scratch/unpacked-$arch"
  dpkg -x "$runtime" "$root"
  dpkg -x "$dev" "$root"
  dpkg -x "$dbgsym" "$root"
  object="$root/$lib/libliborvane.so.0.0.0"
  elf_options=(--class "$(field "$entry" 2)" --stack-protector "$(field "$entry" 4)")
  property=$(field "$entry" 3)
  [ -z "$property" ] || elf_options+=(--property "$property")
  if bash "$source/tests/elf/check_elf.sh" "$readelf" "$object" "$machine" "${elf_options[@]}" \
    >"$scratch/elf-$arch.log"; then
    pass "shipped object's ELF properties (${elf_options[*]})"
  else
    cat "$scratch/elf-$arch.log"
    fail "shipped object's ELF properties"
  fi
  # Stack clash probes appear only in frames larger than a page, which this
  # code has none of; the compiler records that it was asked for them.
  build_id=$("$readelf" -nW "$object" | sed -n 's/.*Build ID: *//p')
  debug_file="$root/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
  producer=$("$readelf" --debug-dump=info "$debug_file" | grep -m 1 DW_AT_producer || true)
  if grep -q -- '-fstack-clash-protection' <<<"$producer"; then
    pass "compiled with -fstack-clash-protection (debug info's producer)"
  else
    fail "not compiled with -fstack-clash-protection: ${producer:-no debug info at $debug_file}"
  fi
done

echo "--- source package"
# A native package is built from the checkout alone, as a distribution's
# builders (sbuild, pbuilder) need it; the Quick start's build/ and the
# cross builds' obj-* folders stay out of its tarball.
mkdir -p "$first/build/release/src"
echo "stand-in for the Quick start's build" >"$first/build/release/src/libliborvane.so.0.0.0"
if (cd "$first" && dpkg-buildpackage -us -uc -S) >"$scratch/build-source.log" 2>&1; then
  pass "dpkg-buildpackage -us -uc -S"
else
  tail -n 40 "$scratch/build-source.log"
  fail "dpkg-buildpackage -us -uc -S (log: $scratch/build-source.log)"
fi
tarball="$out/liborvane_${version}.tar.xz"
ls -d "$first"/obj-* >/dev/null 2>&1 || fail "no obj-* folder in the tree to leave out"
output=$(tar -tf "$tarball" | grep -E '^[^/]+/(build|obj-[^/]*)(/|$)' || true)
if [ -f "$tarball" ] && [ -z "$output" ]; then
  pass "$(basename "$tarball") holds no build output"
else
  fail "$(basename "$tarball") holds build output: $(head -n 5 <<<"$output" | tr '\n' ' ')"
fi

echo "--- lintian"
# Every tag from info up fails; debian/*.lintian-overrides keep the ones the
# project decided on, each with its reason.
changes=("$out/liborvane_${version}_source.changes")
for entry in "${entries[@]}"; do
  changes+=("$out/liborvane_${version}_$(field "$entry" 0).changes")
done
if lintian --fail-on info --display-info --pedantic "${changes[@]}" >"$scratch/lintian.log" 2>&1; then
  pass "lintian --fail-on info: ${changes[*]##*/}"
else
  fail "lintian --fail-on info"
fi
grep -E '^[EWIPX]: ' "$scratch/lintian.log" | sed 's/^/      /' || true

echo "--- side by side in a scratch dpkg database"
# Never the machine's own database: a root of its own, where the C library
# of each architecture stands in as installed, so that dpkg checks every
# other dependency for real. The architectures one after the other, as the
# report that broke systems did: a later one must not replace an earlier one.
root="$scratch/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/status"
for entry in "${entries[@]}"; do
  arch=$(field "$entry" 0)
  [ "$arch" = "$native" ] || dpkg --root="$root" --add-architecture "$arch"
  cat >>"$admin/status" <<STANZA
Package: libc6
Status: install ok installed
Maintainer: stand-in
Architecture: $arch
Multi-Arch: same
Version: $(dpkg-query -W -f='${Version}' "libc6:$native")
Description: stand-in for the C library in a scratch database

STANZA
done
for entry in "${entries[@]}"; do
  arch=$(field "$entry" 0)
  if dpkg --root="$root" --force-not-root --force-script-chrootless -i \
    "$(deb libliborvane0 "$arch")" "$(deb libliborvane-dev "$arch")" \
    "$(deb libliborvane0-dbgsym "$arch")" >"$scratch/dpkg-$arch.log" 2>&1; then
    pass "installed $arch beside what was there"
  else
    cat "$scratch/dpkg-$arch.log"
    fail "installing $arch"
  fi
done
installed=$(dpkg-query --admindir="$admin" -W -f='${db:Status-Abbrev} ${binary:Package}\n' \
  'libliborvane*' | grep -c '^ii ' || true)
expect_eq "packages installed" "$installed" $((3 * ${#entries[@]}))

echo "--- autopkgtest"
# debian/tests against this machine's packages, in a minimal root of this
# machine's release made by mmdebstrap from the archive that apt here is set
# up for, with the tests' dependencies in it; kept in ROOT_CACHE and unpacked
# afresh for each run, so the tests' installs never reach this machine.
# shellcheck source=/dev/null
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:?}")
preinstalled=gcc,libc6-dev,make,cmake,pkgconf
tarball_root="$root_cache/$codename-$native-${preinstalled//,/-}.tar"
if [ ! -f "$tarball_root" ]; then
  sources=()
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ ! -s "$file" ] || sources+=("$file")
  done
  mkdir -p "$root_cache"
  if mmdebstrap --format=tar --variant=apt --include="$preinstalled" --skip=cleanup/apt/lists \
    "$codename" "$tarball_root.part" "${sources[@]}" >"$scratch/mmdebstrap.log" 2>&1; then
    mv "$tarball_root.part" "$tarball_root"
  else
    tail -n 20 "$scratch/mmdebstrap.log"
    fail "mmdebstrap could not make the root for autopkgtest (log: $scratch/mmdebstrap.log)"
  fi
fi
if [ ! -f "$tarball_root" ]; then
  fail "autopkgtest: no root $tarball_root"
else
  testbed="$scratch/testbed"
  mkdir -p "$testbed"
  tar -C "$testbed" -xf "$tarball_root"
  tests_source="$scratch/tests-source/liborvane"
  copy_tree "$tests_source"
  if autopkgtest -B "$(deb libliborvane0 "$native")" "$(deb libliborvane-dev "$native")" \
    "$tests_source/" -- chroot "$testbed" >"$scratch/autopkgtest.log" 2>&1; then
    pass "autopkgtest: $(sed -n '/@@@@ summary/,$p' "$scratch/autopkgtest.log" |
      grep -E ' (PASS|FAIL|SKIP)' | tr -s ' ' | tr '\n' ';')"
  else
    tail -n 40 "$scratch/autopkgtest.log"
    fail "autopkgtest (log: $scratch/autopkgtest.log)"
  fi
  rm -rf "$testbed"
fi

echo "--- reproducible"
# The same commit, built in another folder, later, in French, in another
# time zone and with another umask, gives the same bytes.
for package in libliborvane0 libliborvane-dev libliborvane0-dbgsym; do
  a=$(deb "$package" "$native")
  b="$scratch/second/elsewhere/$(basename "$a")"
  if cmp -s "$a" "$b"; then
    pass "$(basename "$a") is the same in both builds ($(sha256sum <"$a" | cut -c 1-16))"
  else
    fail "$(basename "$a") differs between the builds:"
    diffoscope "$a" "$b" || true
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all package checks passed"
