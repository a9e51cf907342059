#!/usr/bin/env bash
# Builds the Debian packages as the README's Install section says, from a
# copy of the source tree (dpkg-buildpackage writes next to the tree it
# builds), for this machine and cross-built for the other architectures, one
# after the other in the same tree. Then checks them: fields, control files,
# file lists, the shipped object's ELF properties and hardening, lintian
# (which also checks the ldconfig trigger, the mode and the stripping),
# the symbols file's guard, side-by-side installation of all architectures
# in a scratch dpkg database, and a second build in another folder that must
# give the same bytes.
# usage: deb_test.sh SOURCE_DIR SCRATCH READELF ARCH...
#   ARCH: DEB_ARCH|MACHINE|ELF_CLASS|GNU_PROPERTY|STACK_PROTECTOR_SYMBOL
#   (as check_elf.sh takes them); this machine's architecture comes first.
set -euo pipefail

source=$1 scratch=$2 readelf=$3
shift 3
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

# The suite does not run itself inside the package build.
export DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck
native=$(dpkg --print-architecture)
expect_eq "the first architecture is this machine's" "$(field "${entries[0]}" 0)" "$native"

# The exact commands of the README's Install section.
build_command() { # build_command DEB_ARCH
  if [ "$1" = "$native" ]; then
    echo "dpkg-buildpackage -us -uc -b"
  else
    echo "dpkg-buildpackage -us -uc -b -a $1 -Pnocheck"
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

build() { # build TREE DEB_ARCH
  local log
  log="$(dirname "$1")/build-$2.log"
  local command
  read -ra command <<<"$(build_command "$2")"
  if (cd "$1" && "${command[@]}") >"$log" 2>&1; then
    pass "$(build_command "$2") in $(basename "$(dirname "$1")")"
  else
    tail -n 40 "$log"
    fail "$(build_command "$2") (log: $log)"
    exit 1
  fi
}

# Tree one: every architecture, one after the other, as a user would.
first="$scratch/first/liborvane"
copy_tree "$first"
for entry in "${entries[@]}"; do
  build "$first" "$(field "$entry" 0)"
done
# Tree two, elsewhere and later: this machine's architecture again.
second="$scratch/second/elsewhere/liborvane"
copy_tree "$second"
build "$second" "$native"

version=$(dpkg-parsechangelog -l "$first/debian/changelog" -S Version)
upstream=${version%-*}
out="$scratch/first"
deb() { echo "$out/$1_${version}_$2.deb"; } # deb PACKAGE DEB_ARCH

info() { dpkg-deb -f "$1" "$2"; }
summary() { info "$1" Description | head -n 1; }
list() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./||; s|/$||' | grep -v '^$' | sort; }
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

  for package in "$runtime" "$dev" "$dbgsym"; do
    name=$(info "$package" Package)
    expect_eq "$name: architecture" "$(info "$package" Architecture)" "$arch"
    expect_eq "$name: Multi-Arch" "$(info "$package" Multi-Arch)" same
  done
  expect_eq "runtime section" "$(info "$runtime" Section)" libs
  expect_eq "dev section" "$(info "$dev" Section)" libdevel
  expect_eq "dev depends on the exact runtime" "$(info "$dev" Depends)" "libliborvane0 (= $version)"
  depends=$(info "$runtime" Depends)
  if grep -qxE 'libc6 \(>= [0-9.]+\)' <<<"$depends"; then
    pass "runtime depends on the C library alone, as dpkg-shlibdeps found it: $depends"
  else
    fail "runtime Depends: '$depends'"
  fi
  if [ "$(summary "$runtime")" != "$(summary "$dev")" ]; then
    pass "runtime and dev have their own descriptions"
  else
    fail "runtime and dev share the description '$(summary "$runtime")'"
  fi

  control="$scratch/control-$arch"
  dpkg-deb -e "$runtime" "$control"
  expect_eq "runtime control files" "$(find "$control" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' ')" \
    "control md5sums shlibs symbols triggers "
  expect_eq "shlibs" "$(cat "$control/shlibs")" "libliborvane 0 libliborvane0 (>= $upstream)"
  expect_eq "symbols" "$(grep -v '^\*' "$control/symbols")" \
    "$(printf 'libliborvane.so.0 libliborvane0 #MINVER#\n orvane_calculate@Base %s' "$upstream")"

  root="$scratch/unpacked-$arch"
  dpkg -x "$runtime" "$root"
  dpkg -x "$dev" "$root"
  dpkg -x "$dbgsym" "$root"
  lib="usr/lib/$multiarch"
  object="$root/$lib/libliborvane.so.0.0.0"
  build_id=$("$readelf" -nW "$object" | sed -n 's/.*Build ID: *//p')
  expected_runtime=$(
    sort <<LIST
usr
usr/lib
$lib
$lib/libliborvane.so.0
$lib/libliborvane.so.0.0.0
usr/share
usr/share/doc
usr/share/doc/libliborvane0
usr/share/doc/libliborvane0/changelog.gz
usr/share/doc/libliborvane0/copyright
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
usr/share/doc
usr/share/doc/libliborvane-dev
usr/share/doc/libliborvane-dev/changelog.gz
usr/share/doc/libliborvane-dev/copyright
usr/share/man
usr/share/man/man3
usr/share/man/man3/orvane_calculate.3.gz
LIST
  )
  expected_dbgsym=$(
    sort <<LIST
usr
usr/lib
usr/lib/debug
usr/lib/debug/.build-id
usr/lib/debug/.build-id/${build_id:0:2}
usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
usr/share
usr/share/doc
usr/share/doc/libliborvane0-dbgsym
LIST
  )
  expect_eq "runtime file list" "$(list "$runtime")" "$expected_runtime"
  expect_eq "dev file list" "$(list "$dev")" "$expected_dev"
  expect_eq "dbgsym file list (build ID $build_id)" "$(list "$dbgsym")" "$expected_dbgsym"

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
  # hardening-check's control flow check knows the x86 property alone, which
  # the packages have on amd64 only; check_elf.sh has checked the other
  # architectures' notes above.
  hardening_options=()
  [ "$arch" = amd64 ] || hardening_options+=(--nocfprotection)
  if hardening-check ${hardening_options[@]+"${hardening_options[@]}"} "$object" \
    >"$scratch/hardening-$arch.log" 2>&1; then
    pass "hardening-check ${hardening_options[*]}"
  else
    fail "hardening-check ${hardening_options[*]}"
  fi
  sed 's/^/      /' "$scratch/hardening-$arch.log"
  # Stack clash probes appear only in frames larger than a page, which this
  # code has none of; the compiler records that it was asked for them.
  debug_file="$root/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
  producer=$("$readelf" --debug-dump=info "$debug_file" | grep -m 1 DW_AT_producer || true)
  if grep -q -- '-fstack-clash-protection' <<<"$producer"; then
    pass "compiled with -fstack-clash-protection (debug info's producer)"
  else
    fail "not compiled with -fstack-clash-protection: $producer"
  fi
  expect_eq "pkg-config prefix" \
    "$(PKG_CONFIG_LIBDIR="$root/$lib/pkgconfig" pkg-config --variable=prefix liborvane)" /usr
done

echo "--- source package"
# A native package is built from the checkout alone, as a distribution's
# builders (sbuild, pbuilder) need it.
if (cd "$first" && dpkg-buildpackage -us -uc -S) >"$scratch/build-source.log" 2>&1; then
  pass "dpkg-buildpackage -us -uc -S"
else
  tail -n 40 "$scratch/build-source.log"
  fail "dpkg-buildpackage -us -uc -S (log: $scratch/build-source.log)"
fi

echo "--- lintian"
changes=("$out/liborvane_${version}_source.changes")
for entry in "${entries[@]}"; do
  changes+=("$out/liborvane_${version}_$(field "$entry" 0).changes")
done
if lintian --fail-on warning --info --pedantic "${changes[@]}" >"$scratch/lintian.log" 2>&1; then
  pass "lintian --fail-on warning: ${changes[*]##*/}"
else
  fail "lintian --fail-on warning"
fi
grep -E '^[EWIPX]: ' "$scratch/lintian.log" | sed 's/^/      /' || true

echo "--- the symbols file guards the exported symbols"
# dpkg-gensymbols -c4, as debian/rules runs it, on the staged package of the
# second tree: a symbols file that lists a symbol the library lacks, or lacks
# one it exports, fails the build.
symbols="$second/debian/libliborvane0.symbols"
cp "$symbols" "$scratch/symbols.orig"
guard() { # guard WHAT: debian/rules' dh_makeshlibs must fail
  if (cd "$second" && debian/rules override_dh_makeshlibs) >"$scratch/symbols.log" 2>&1; then
    fail "dh_makeshlibs accepted a symbols file that $1"
  elif grep -q '^dpkg-gensymbols: error: ' "$scratch/symbols.log"; then
    pass "dh_makeshlibs fails on a symbols file that $1"
  else
    cat "$scratch/symbols.log"
    fail "dh_makeshlibs failed for another reason on a symbols file that $1"
  fi
  cp "$scratch/symbols.orig" "$symbols"
}
if (cd "$second" && debian/rules override_dh_makeshlibs) >"$scratch/symbols.log" 2>&1; then
  pass "dh_makeshlibs accepts the symbols file as it is"
else
  fail "dh_makeshlibs rejects the symbols file as it is: $(cat "$scratch/symbols.log")"
fi
# A symbol of an earlier release: dpkg-gensymbols takes one first listed
# with this very version as not released yet, and lets it go.
echo " orvane_release@Base ${upstream}~" >>"$symbols"
guard "lists a symbol the library does not export"
grep -v orvane_calculate "$scratch/symbols.orig" >"$symbols"
guard "leaves out an exported symbol"

echo "--- side by side in a scratch dpkg database"
# Never the machine's own database: a root of its own, where the C library
# of each architecture stands in as installed, so that dpkg checks every
# other dependency for real.
scratch_root() { # scratch_root DIR
  local admin="$1/var/lib/dpkg" entry arch
  mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
  : >"$admin/status"
  for entry in "${entries[@]}"; do
    arch=$(field "$entry" 0)
    [ "$arch" = "$native" ] || dpkg --root="$1" --add-architecture "$arch"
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
}
scratch_dpkg() { dpkg --root="$1" --force-not-root --force-script-chrootless "${@:2}"; }
root="$scratch/root"
scratch_root "$root"
# The architectures one after the other, as the report that broke systems
# did: a later one must not replace an earlier one. dpkg itself refuses a
# shared file (header, manual page, documentation) that differs between the
# instances of a Multi-Arch: same package.
for entry in "${entries[@]}"; do
  arch=$(field "$entry" 0)
  if scratch_dpkg "$root" -i "$(deb libliborvane0 "$arch")" "$(deb libliborvane-dev "$arch")" \
    "$(deb libliborvane0-dbgsym "$arch")" >"$scratch/dpkg-$arch.log" 2>&1; then
    pass "installed $arch beside what was there"
  else
    cat "$scratch/dpkg-$arch.log"
    fail "installing $arch"
  fi
done
installed=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Abbrev} ${binary:Package}\n' \
  'libliborvane*' | grep -c '^ii ' || true)
expect_eq "packages installed" "$installed" $((3 * ${#entries[@]}))

# The consumer, built for this machine against the scratch root, links,
# loads and runs.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
pcdir="$root/usr/lib/$multiarch/pkgconfig"
flags=$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$pcdir PKG_CONFIG_PATH='' \
  pkg-config --cflags --libs liborvane)
# shellcheck disable=SC2086 # pkg-config's flags are words
if cc -std=c11 -Wall -Wextra -Werror "$source/tests/packaging/consumer/consumer.c" $flags \
  -o "$scratch/consumer" 2>"$scratch/consumer.log"; then
  got=$(LD_LIBRARY_PATH="$root/usr/lib/$multiarch" "$scratch/consumer" 2>&1 || true)
  expect_eq "$native consumer runs ($flags)" "$got" \
    "0.000000,-0.421875,0.000000;-1.000000,0.000000,0.000000;0.000000,0.000000,1.000000"
else
  cat "$scratch/consumer.log"
  fail "$native consumer does not build"
fi

# What the README tells Python users: the library's name is liborvane, so
# find_library("orvane") finds nothing, and the soname loads it.
found=$(LD_LIBRARY_PATH="$root/usr/lib/$multiarch" python3 -c '
import ctypes, ctypes.util
lib = ctypes.CDLL("libliborvane.so.0")
lib.orvane_calculate.restype = ctypes.c_void_p
text = lib.orvane_calculate(0, 0, 0, False, False, ctypes.c_double(1), ctypes.c_double(1))
libc = ctypes.CDLL(None)
print(ctypes.util.find_library("orvane"), ctypes.util.find_library("liborvane"),
      ctypes.string_at(text).decode().split(";")[0])
libc.free(ctypes.c_void_p(text))' 2>&1 || true)
expect_eq "Python: find_library(\"orvane\"), find_library(\"liborvane\"), CDLL by soname" \
  "$found" "None libliborvane.so.0 1.000000,0.000000,0.000000"

# Control: an instance whose header differs is refused.
if [ "${#entries[@]}" -gt 1 ]; then
  arch=$(field "${entries[1]}" 0)
  tampered="$scratch/tampered"
  dpkg-deb -R "$(deb libliborvane-dev "$arch")" "$tampered"
  echo "/* changed */" >>"$tampered/usr/include/orvane.h"
  (cd "$tampered" && find usr -type f -exec md5sum {} + >DEBIAN/md5sums)
  dpkg-deb --root-owner-group -b "$tampered" "$scratch/tampered.deb" >/dev/null
  control_root="$scratch/control-root"
  scratch_root "$control_root"
  scratch_dpkg "$control_root" -i "$(deb libliborvane0 "$native")" "$(deb libliborvane-dev "$native")" \
    "$(deb libliborvane0 "$arch")" >/dev/null 2>&1
  if scratch_dpkg "$control_root" -i "$scratch/tampered.deb" >"$scratch/control.log" 2>&1; then
    fail "dpkg installed a $arch header that differs from the $native one"
  elif grep -q "trying to overwrite shared '/usr/include/orvane.h'" "$scratch/control.log"; then
    pass "dpkg refuses a $arch header that differs from the $native one"
  else
    cat "$scratch/control.log"
    fail "dpkg refused the differing header for another reason"
  fi
fi

echo "--- reproducible"
# The same commit, built in another folder and later, gives the same bytes.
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
