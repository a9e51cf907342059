#!/usr/bin/env bash
# Builds the Debian packages with the README's Install commands, from a copy
# of the source tree (dpkg-buildpackage writes next to the tree it builds),
# for this machine and cross-built for the other architectures, one after the
# other in the same tree. Then checks what only this project can: that a
# build without the suite built none of it and with no warning made an
# error, the shipped object and the .pc file of each architecture (cross
# builds run no tests), which package each file goes into, that the viewer's
# package is built natively only and depends on the runtime library while
# the library's packages depend on nothing of the viewer's, the guide where
# the manual page says it is, a source tarball free of build output, all
# architectures installed side by side, debian/tests run by autopkgtest in a
# throwaway root that leaves /usr/share/doc out, and a second build under
# another folder, time, language, time zone and umask, with the suite
# running inside it, that must give the same bytes. Fields, control files,
# symbols, documentation and the rest are left to dpkg, debhelper and
# lintian.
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
    echo "DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -a $1 -Pnocheck,pkg.liborvane.noviewer"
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
# not ignored), or, outside a git checkout, everything but build trees. The
# copy's files less those that dpkg-source leaves out of every source
# package (its default tar-ignore list: the VCS's own files) are listed in
# DEST.files, beside it: what the source tarball must hold.
mapfile -t dpkg_default_excludes < <(perl -MDpkg::Source::Package \
  -e 'print "--exclude=$_\n" for Dpkg::Source::Package::get_default_tar_ignore_pattern()')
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
  tar -C "$(dirname "$1")" "${dpkg_default_excludes[@]}" -cf - "$(basename "$1")" | tar -tf - |
    grep -v '/$' | sed 's|^[^/]*/||' | sort >"$1.files"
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
# Another python3 first on PATH, as on a machine with its own Python: the
# build must take Debian's (a Build-Depends) and run the same tests.
second="$scratch/second/elsewhere/liborvane"
copy_tree "$second"
decoy="$scratch/second/decoy-bin"
mkdir -p "$decoy"
cat >"$decoy/python3" <<DECOY
#!/bin/sh
echo "\$*" >>"$decoy/python3.used"
exec /usr/bin/python3 "\$@"
DECOY
chmod +x "$decoy/python3"
(umask 0002 && build "$second" "$native" LANGUAGE=fr_CH:fr TZ=LINT-14 PATH="$decoy:$PATH") || exit 1
# (GoogleTest's CMake files ask the python3 on PATH for its version, which
# changes nothing here.)
if grep -q '\.py\b' "$decoy/python3.used" 2>/dev/null; then
  fail "the package build ran a script with the python3 first on PATH: $(grep '\.py\b' "$decoy/python3.used" | head -n 3)"
else
  pass "the package build ran no script with the python3 first on PATH"
fi
# Warnings are not errors in the package build: no compile command that
# ninja runs has -Werror (the project's own builds have it).
# -Werror=format-security, which dpkg-buildflags gives, is a single warning
# made an error, not every warning.
compile_commands() { grep -E '^\[[0-9]+/[0-9]+\] .* -c ' "$1" || true; }
werror_commands() { compile_commands "$1" | grep -cE -- ' -Werror( |$)' || true; }
for log in "$scratch"/first/build-*.log "$scratch/second/elsewhere/build-$native.log"; do
  what="$(basename "$(dirname "$log")")/$(basename "$log")"
  commands=$(compile_commands "$log" | wc -l)
  if [ "$commands" -gt 0 ]; then
    pass "$what shows its $commands compile commands"
  else
    fail "$what shows no compile command, so no -Werror could be seen in it"
  fi
  expect_eq "compile commands with -Werror in $what" "$(werror_commands "$log")" 0
done
# Control: the package build with warnings made errors, the planted fault
# (debian/rules asking for them instead of turning them off), must be caught
# by the same check. The library alone is built, without the suite.
planted="$scratch/planted-werror/liborvane"
copy_tree "$planted"
sed -i 's/--compile-no-warning-as-error/-DCMAKE_COMPILE_WARNING_AS_ERROR=ON/' "$planted/debian/rules"
if ! grep -q -- '-DCMAKE_COMPILE_WARNING_AS_ERROR=ON' "$planted/debian/rules"; then
  fail "control: debian/rules has no --compile-no-warning-as-error to replace"
elif (cd "$planted" && DEB_BUILD_OPTIONS=nocheck debian/rules build) \
  >"$scratch/planted-werror/build.log" 2>&1; then
  planted_werror=$(werror_commands "$scratch/planted-werror/build.log")
  if [ "$planted_werror" -gt 0 ]; then
    pass "control: the build with warnings as errors is caught ($planted_werror compile commands with -Werror)"
  else
    fail "control: the build with warnings as errors is not caught (log: $scratch/planted-werror/build.log)"
  fi
else
  tail -n 20 "$scratch/planted-werror/build.log"
  fail "control: debian/rules build with warnings as errors failed (log: $scratch/planted-werror/build.log)"
fi
rm -rf "$planted"
# The tests that need a tool the build depends on are in the build's run.
for test in docs.python_names docs.manpage install.consumer docs.viewer_manpage; do
  if grep -qE "Test +#[0-9]+: $test \.+ +Passed" "$scratch/second/elsewhere/build-$native.log"; then
    pass "the package build ran $test"
  else
    fail "the package build did not run $test"
  fi
done

# pc_libdir_ok WHAT PC_FILE WANT: the libdir pkg-config reads from that file
# alone.
pc_libdir_ok() {
  local got
  got=$(PKG_CONFIG_LIBDIR=$(dirname "$2") PKG_CONFIG_PATH='' PKG_CONFIG_SYSROOT_DIR='' \
    pkg-config --variable=libdir liborvane)
  expect_eq "$1" "$got" "$3"
  [ "$got" = "$3" ]
}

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
  # The example it installs is the outside consumer that debian/tests build.
  expect_eq "dev examples" "$(dpkg-deb -c "$dev" | awk '{ print $6 }' |
    sed -n 's|^\./usr/share/doc/libliborvane-dev/examples/\([^/]*\)$|\1|p' | grep -v '^$' | sort | tr '\n' ' ')" \
    "CMakeLists.txt consumer.c "
  # The pages' programs, as the source tree holds them.
  expect_eq "dev stacks' programs" "$(dpkg-deb -c "$dev" | awk '{ print $6 }' |
    sed -n 's|^\./usr/share/doc/libliborvane-dev/examples/stacks/\(.*[^/]\)$|\1|p' | sort | tr '\n' ' ')" \
    "$(cd "$source/examples/stacks" && find . -type f ! -path "*/node_modules/*" ! -path "*/target/*" | sed 's|^\./||' | sort | tr '\n' ' ')"
  # The guide's recipes, as the build takes them from it.
  expect_eq "dev recipes" "$(dpkg-deb -c "$dev" | awk '{ print $6 }' |
    sed -n 's|^\./usr/share/doc/libliborvane-dev/recipes/||p' | grep -v '^$' | sort | tr '\n' ' ')" \
    "$(sed -n 's|^<!-- recipe: \(.*\) -->$|\1|p' "$source/docs/orientations.md" | sort | tr '\n' ' ')"
  # The kit beside the guide, in the native package only: its makers need
  # the viewer's libraries, which the cross builds' profile leaves out.
  kit_files=$(dpkg-deb -c "$dev" | awk '{ print $6 }' |
    sed -n 's|^\./usr/share/doc/libliborvane-dev/kit/||p' | { grep -v '^$' || true; } | sort | tr '\n' ' ')
  if [ "$arch" = "$native" ]; then
    expected_kit=$(
      {
        echo README.md roll-1.webm roll-3.webm roll-6.webm roll-8.webm
        for n in 1 2 3 4 5 6 7 8; do
          echo "look-$n.png photo-$n.jpg photo-$n.heic photo-$n.avif matrix-$n.mp4 matrix-$n.mov message-$n.mp4"
        done
      } | tr ' ' '\n' | sort | tr '\n' ' '
    )
    expect_eq "dev kit" "$kit_files" "$expected_kit"
    expect_eq "dev kit's README" \
      "$(dpkg-deb --fsys-tarfile "$dev" | tar -xOf - ./usr/share/doc/libliborvane-dev/kit/README.md)" \
      "$(cat "$source/kit/README.md")"
  else
    expect_eq "dev kit in the $arch package" "$kit_files" ""
  fi

  # The library's packages depend on what they did before the viewer came:
  # the runtime package on the C library alone, the -dev package on the
  # runtime package alone; the viewer's libraries reach neither.
  depends_names() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -v '^$' |
    sort | tr '\n' ' '; }
  expect_eq "runtime package's Depends names" "$(depends_names "$runtime")" "libc6 "
  expect_eq "dev package's Depends" "$(dpkg-deb -f "$dev" Depends)" "libliborvane0 (= $version)"
  viewer=$(deb orvane-view "$arch")
  if [ "$arch" = "$native" ]; then
    for package in "$viewer" "$(deb orvane-view-dbgsym "$arch")"; do
      [ -f "$package" ] || fail "no package $(basename "$package")"
    done
    expected_viewer=$(
      sort <<LIST
usr
usr/bin
usr/bin/orvane-view
usr/lib
usr/lib/$multiarch
usr/lib/$multiarch/orvane-view
usr/lib/$multiarch/orvane-view/orvane-view-gl.so
usr/lib/$multiarch/orvane-view/orvane-view-heif.so
usr/lib/$multiarch/orvane-view/orvane-view-video.so
usr/share
usr/share/man
usr/share/man/man1
usr/share/man/man1/orvane-view.1.gz
usr/share/thumbnailers
usr/share/thumbnailers/orvane-view.thumbnailer
LIST
    )
    expect_eq "viewer file list" "$(list "$viewer")" "$expected_viewer"
    expect_eq "viewer's thumbnailer entry" \
      "$(dpkg-deb --fsys-tarfile "$viewer" | tar -xOf - ./usr/share/thumbnailers/orvane-view.thumbnailer)" \
      "$(cat "$source/viewer/orvane-view.thumbnailer")"
    # The runtime library through shlibs, at the version of the symbols
    # file, as dh_shlibdeps found it in this build's own runtime package;
    # Mesa's software driver, which the GL renderer draws with, by name.
    viewer_depends=$(dpkg-deb -f "$viewer" Depends | tr ',' '\n' | sed 's/^ *//')
    symbols_version=$(awk '/^ orvane_calculate@Base/ { print $2 }' "$first/debian/libliborvane0.symbols")
    if grep -qxF "libliborvane0 (>= $symbols_version)" <<<"$viewer_depends"; then
      pass "the viewer depends on libliborvane0 (>= $symbols_version)"
    else
      fail "the viewer's Depends do not name libliborvane0 (>= $symbols_version): $(tr '\n' ' ' <<<"$viewer_depends")"
    fi
    for name in libgl1-mesa-dri libegl1 libgles2 libavcodec59 libheif1; do
      grep -qE "^$name( |$)" <<<"$viewer_depends" || fail "the viewer's Depends do not name $name"
    done
    # The count the cross builds must show none of.
    viewer_compiles=$(compile_commands "$out/build-$arch.log" | grep -c 'viewer/' || true)
    if [ "$viewer_compiles" -gt 0 ]; then
      pass "the $arch build compiled the viewer ($viewer_compiles commands)"
    else
      fail "the $arch build's log shows no compile command of the viewer"
    fi
  else
    # A cross build has the noviewer profile: no viewer package, no viewer
    # compiled.
    if [ -e "$viewer" ]; then
      fail "the $arch build made $(basename "$viewer")"
    else
      pass "the $arch build made no viewer package"
    fi
    expect_eq "viewer compile commands in the $arch build" \
      "$(compile_commands "$out/build-$arch.log" | grep -c 'viewer/' || true)" 0
  fi

  # The fortify level is the one dpkg-buildflags gives, as the rest of the
  # hardening: the library's own choice is off in the package build. The
  # compile command is in the build log (debhelper runs ninja -v); the last
  # definition is the one the compiler takes.
  want_fortify=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-architecture -a"$arch" \
    -c dpkg-buildflags --get CPPFLAGS 2>/dev/null | grep -o -- '-D_FORTIFY_SOURCE=[0-9]*' | tail -n 1)
  got_fortify=$(grep -F 'orvane.cpp.o -c' "$out/build-$arch.log" | grep -v -- '-fsyntax' | head -n 1 |
    grep -oE -- '-[DU]_FORTIFY_SOURCE(=[0-9]*)?' | tr '\n' ' ')
  expect_eq "fortify level of the library's compile command" "$got_fortify" "${want_fortify:-none} "

  root="$scratch/unpacked-$arch"
  dpkg -x "$runtime" "$root"
  dpkg -x "$dev" "$root"
  dpkg -x "$dbgsym" "$root"
  # The .pc file of every architecture leads to its multiarch library
  # folder, as pkg-config reads it. Control: a copy that names lib/, as a
  # build without Debian's layout would, must be caught.
  pc="$root/$lib/pkgconfig/liborvane.pc"
  pc_libdir_ok "libdir of the $arch .pc file" "$pc" "/usr/lib/$multiarch" || true
  planted_pc="$scratch/planted-pc-$arch/liborvane.pc"
  mkdir -p "$(dirname "$planted_pc")"
  # shellcheck disable=SC2016 # pkg-config's variable, written as it is
  sed 's|^libdir=.*|libdir=${prefix}/lib|' "$pc" >"$planted_pc"
  if (pc_libdir_ok "planted" "$planted_pc" "/usr/lib/$multiarch" >/dev/null); then
    fail "control: a .pc file with libdir \${prefix}/lib passes the libdir check"
  else
    pass "control: a .pc file with libdir \${prefix}/lib is caught"
  fi

  # The guide, where the manual page and the header say the package puts
  # it, with every link and picture it names beside it, uncompressed.
  page_text=$(mandoc -T ascii -O width=200 "$root/usr/share/man/man3/orvane_calculate.3.gz" | col -b)
  named_guide=$(grep -oE '/usr/share/doc/[^ ]*/orientations\.md' <<<"$page_text" | sort -u)
  expect_eq "the guide the manual page names" "$named_guide" \
    "/usr/share/doc/libliborvane-dev/orientations.md"
  if grep -qE '^ \* .*/usr/share/doc/libliborvane-dev/orientations\.md' "$root/usr/include/orvane.h"; then
    pass "the header names the guide the package installs"
  else
    fail "the header does not name /usr/share/doc/libliborvane-dev/orientations.md"
  fi
  if bash "$source/tests/packaging/check_guide.sh" /usr/bin/python3 cmark-gfm \
    "$root/usr/share/doc/libliborvane-dev/orientations.md" "$scratch/guide-$arch" \
    >"$scratch/guide-$arch.log" 2>&1; then
    pass "the installed guide's links and pictures: $(grep -m 1 '^ok: ' "$scratch/guide-$arch.log" | cut -c 7-)"
  else
    cat "$scratch/guide-$arch.log"
    fail "the installed guide's links and pictures"
  fi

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
# cross builds' obj-* folders stay out of its tarball, and every file of the
# tree goes in.
mkdir -p "$first/build/release/src"
echo "stand-in for the Quick start's build" >"$first/build/release/src/libliborvane.so.0.0.0"
ls -d "$first"/obj-* >/dev/null 2>&1 || fail "no obj-* folder in the tree to leave out"
if (cd "$first" && dpkg-buildpackage -us -uc -S) >"$scratch/build-source.log" 2>&1; then
  pass "dpkg-buildpackage -us -uc -S"
else
  tail -n 40 "$scratch/build-source.log"
  fail "dpkg-buildpackage -us -uc -S (log: $scratch/build-source.log)"
fi
tarball="$out/liborvane_${version}.tar.xz"
output=$(tar -tf "$tarball" | grep -E '^[^/]+/(build|obj-[^/]*)(/|$)' || true)
if [ -f "$tarball" ] && [ -z "$output" ]; then
  pass "$(basename "$tarball") holds no build output"
else
  fail "$(basename "$tarball") holds build output: $(head -n 5 <<<"$output" | tr '\n' ' ')"
fi
missing=$(comm -23 "$first.files" <(tar -tf "$tarball" | grep -v '/$' | sed 's|^[^/]*/||' | sort))
if [ -z "$missing" ]; then
  pass "$(basename "$tarball") holds every file of the tree ($(wc -l <"$first.files"))"
else
  fail "$(basename "$tarball") leaves out files of the tree: $(head -n 5 <<<"$missing" | tr '\n' ' ')"
fi

echo "--- lintian"
# Every tag from info up fails, and so do the pedantic and experimental ones
# (a line too long for lintian to check the file, examples not installed);
# debian/*.lintian-overrides keep the ones the project decided on, each
# with its reason.
changes=("$out/liborvane_${version}_source.changes")
for entry in "${entries[@]}"; do
  changes+=("$out/liborvane_${version}_$(field "$entry" 0).changes")
done
if lintian --fail-on info,pedantic,experimental --display-info --pedantic --display-experimental \
  "${changes[@]}" >"$scratch/lintian.log" 2>&1; then
  pass "lintian --fail-on info,pedantic,experimental: ${changes[*]##*/}"
else
  fail "lintian --fail-on info,pedantic,experimental"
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
# up for. Each test runs alone, in a root unpacked afresh from the one kept
# in ROOT_CACHE, so that it gets only what its own Depends names: a chroot
# keeps what an earlier test installed. The root holds the tests'
# dependencies from the archive downloaded, not installed, so that a test
# installs them without going to the network; the tests' installs never
# reach this machine.
# shellcheck source=/dev/null
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:?}")
control="$source/debian/tests/control"
# Every package a stanza depends on, less this source's own, with what the
# viewer's package depends on (its first choice of each), and apt-utils,
# which autopkgtest installs to serve the given packages.
own_packages='^(libliborvane.*|orvane-view)$'
mapfile -t archive_depends < <(
  {
    echo apt-utils
    grep-dctrl -n -s Depends '' "$control" | tr ',' '\n'
    dpkg-deb -f "$(deb orvane-view "$native")" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//'
  } | sed 's/^ *//; s/ *$//' | grep -v -E -e '^$' -e "$own_packages" | sort -u
)
# The list names the cached root; as a digest, since it is longer than a
# file name may be.
cached=$(printf '%s\n' "${archive_depends[@]}" | sha256sum | cut -c 1-16)
tarball_root="$root_cache/$codename-$native-downloaded-$cached.tar"
if [ ! -f "$tarball_root" ]; then
  sources=()
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ ! -s "$file" ] || sources+=("$file")
  done
  mkdir -p "$root_cache"
  if mmdebstrap --format=tar --variant=apt --skip=cleanup/apt/lists,cleanup/apt/cache \
    --customize-hook="chroot \"\$1\" apt-get install -q -y --download-only --no-install-recommends ${archive_depends[*]}" \
    "$codename" "$tarball_root.part" "${sources[@]}" >"$scratch/mmdebstrap.log" 2>&1; then
    mv "$tarball_root.part" "$tarball_root"
  else
    tail -n 20 "$scratch/mmdebstrap.log"
    fail "mmdebstrap could not make the root for autopkgtest (log: $scratch/mmdebstrap.log)"
  fi
fi
mapfile -t test_names < <(grep-dctrl -n -s Tests '' "$control" | tr ' ' '\n' | grep -v '^$')
if [ ! -f "$tarball_root" ]; then
  fail "autopkgtest: no root $tarball_root"
elif [ "${#test_names[@]}" -eq 0 ]; then
  fail "autopkgtest: no tests in debian/tests/control"
else
  tests_source="$scratch/tests-source/liborvane"
  copy_tree "$tests_source"
  for test in "${test_names[@]}"; do
    testbed="$scratch/testbed-$test"
    log="$scratch/autopkgtest-$test.log"
    rm -rf "$testbed"
    mkdir -p "$testbed"
    tar -C "$testbed" -xf "$tarball_root"
    # As a minimal test bed (a container image, a cloud image) has it, dpkg
    # leaves every package's documentation out, the -dev package's example
    # among it: the tests must not need it.
    printf 'path-exclude=/usr/share/doc/*\npath-include=/usr/share/doc/*/copyright\n' \
      >"$testbed/etc/dpkg/dpkg.cfg.d/excludes"
    if autopkgtest --test-name="$test" "$(deb libliborvane0 "$native")" \
      "$(deb libliborvane-dev "$native")" "$(deb orvane-view "$native")" "$tests_source/" \
      -- chroot "$testbed" >"$log" 2>&1; then
      pass "autopkgtest, alone in a fresh root without /usr/share/doc: $(sed -n '/@@@@ summary/,$p' "$log" |
        grep -E ' (PASS|FAIL|SKIP)' | tr -s ' ' | tr '\n' ';')"
    else
      tail -n 40 "$log"
      fail "autopkgtest $test (log: $log)"
    fi
    test_depends=$(grep-dctrl -n -s Depends -F Tests -X "$test" "$control" | tr ',' '\n' |
      sed 's/^ *//; s/ .*//')
    if grep -qx libliborvane-dev <<<"$test_depends"; then
      # The exclusion held: the -dev package is there, of its documentation
      # only the copyright file (dpkg keeps the emptied folders).
      docs=$(find "$testbed/usr/share/doc/libliborvane-dev" -type f -printf '%P\n' 2>/dev/null |
        sort | tr '\n' ' ')
      if [ -f "$testbed/usr/include/orvane.h" ] && [ "$docs" = "copyright " ]; then
        pass "$test: the root had libliborvane-dev without its documentation"
      else
        fail "$test: the root did not have libliborvane-dev with its documentation left out" \
          "(its files in /usr/share/doc: ${docs:-none})"
      fi
    else
      # The viewer's test: the viewer and the runtime library it pulled in
      # through its Depends, and no -dev package.
      if [ -x "$testbed/usr/bin/orvane-view" ] &&
        [ -e "$testbed/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libliborvane.so.0" ] &&
        [ ! -e "$testbed/usr/include/orvane.h" ]; then
        pass "$test: the root had orvane-view and libliborvane0, without libliborvane-dev"
      else
        fail "$test: the root did not have orvane-view with libliborvane0 alone"
      fi
    fi
    rm -rf "$testbed"
  done
fi

# Control of the pkg-config test's libdir check: debian/tests/pkg-config,
# run here against a .pc file that names lib/ instead of the multiarch
# folder, must stop at that check, before it builds anything.
planted_pcdir="$scratch/planted-autopkgtest/pkgconfig"
mkdir -p "$planted_pcdir" "$scratch/planted-autopkgtest/tmp"
# shellcheck disable=SC2016 # pkg-config's variable, written as it is
sed 's|^libdir=.*|libdir=${prefix}/lib|' \
  "$scratch/unpacked-$native/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/pkgconfig/liborvane.pc" \
  >"$planted_pcdir/liborvane.pc"
if report=$(cd "$source" && PKG_CONFIG_LIBDIR=$planted_pcdir PKG_CONFIG_PATH='' \
  AUTOPKGTEST_TMP="$scratch/planted-autopkgtest/tmp" sh debian/tests/pkg-config 2>&1); then
  fail "control: debian/tests/pkg-config passed with libdir \${prefix}/lib"
elif grep -qx "pkg-config libdir: /usr/lib" <<<"$report" &&
  grep -qx "expected: /usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" <<<"$report" &&
  ! grep -q "consumer printed" <<<"$report"; then
  pass "control: debian/tests/pkg-config stops at a .pc file with libdir \${prefix}/lib"
else
  echo "$report"
  fail "control: debian/tests/pkg-config failed, but not at its libdir check"
fi

echo "--- reproducible"
# The same commit, built in another folder, later, in French, in another
# time zone and with another umask, gives the same bytes.
for package in libliborvane0 libliborvane-dev libliborvane0-dbgsym orvane-view orvane-view-dbgsym; do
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
