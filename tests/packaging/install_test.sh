#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds an outside C program
# against it twice: through pkg-config, and through find_package. Then moves
# the prefix and does both again, so both descriptions must be relocatable.
# The viewer is in the installed tree only with ORVANE_INSTALL_VIEWER; then
# the viewer's component alone. The kit beside the guide where the build writes
# one. Last, the installed guide, in the documentation folder DOCDIR (relative to
# the prefix, as CMAKE_INSTALL_DOCDIR is), with every link and picture it
# names beside it (check_guide.sh).
# usage: install_test.sh BUILD_DIR SOURCE_DIR SCRATCH CC DOCDIR PYTHON CMARK_GFM TOOLCHAIN_FILE
#                        [EMULATOR...]
set -euo pipefail
# pkg-config's answers are read as the C locale writes them.
export LC_ALL=C
unset LANGUAGE

build=$1 source=$2 scratch=$3 cc=$4 docdir=$5 python=$6 cmark=$7 toolchain=$8
shift 8
emulator=("$@")
consumer="$source/tests/packaging/consumer"
expected="0.000000,-0.421875,0.000000;-1.000000,0.000000,0.000000;0.000000,0.000000,1.000000"

rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null

check_output() { # check_output WHAT PROGRAM [LIBDIR]
  local got
  got=$(LD_LIBRARY_PATH=${3:-} "${emulator[@]}" "$2")
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $1 printed '$got'"
    exit 1
  fi
  echo "ok:   $1"
}

via_pkg_config() { # via_pkg_config PREFIX NAME [PKG_CONFIG_OPTION...]
  local prefix=$1 name=$2 pcdir flags libdir
  shift 2
  pcdir=$(dirname "$(find "$prefix" -name liborvane.pc)")
  # Only this prefix: no system .pc file may answer instead.
  flags=$(PKG_CONFIG_LIBDIR=$pcdir PKG_CONFIG_PATH= pkg-config "$@" --cflags --libs liborvane)
  libdir=$(PKG_CONFIG_LIBDIR=$pcdir PKG_CONFIG_PATH= pkg-config "$@" --variable=libdir liborvane)
  [ -f "$libdir/libliborvane.so" ] || {
    echo "FAIL: $name: pkg-config's libdir $libdir holds no libliborvane.so"
    exit 1
  }
  # shellcheck disable=SC2086 # pkg-config's flags are words
  "$cc" -std=c11 -Wall -Wextra -Werror "$consumer/consumer.c" $flags -o "$scratch/$name"
  check_output "$name (pkg-config $* $flags)" "$scratch/$name" "$libdir"
}

via_find_package() { # via_find_package PREFIX NAME
  local args=(-S "$consumer" -B "$scratch/$2" -DCMAKE_PREFIX_PATH="$1")
  if [ -n "$toolchain" ]; then
    args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$1")
  fi
  cmake "${args[@]}" >/dev/null
  cmake --build "$scratch/$2" >/dev/null
  # The build tree's run path leads to the installed library.
  check_output "$2 (find_package)" "$scratch/$2/consumer"
}

via_pkg_config "$scratch/prefix" pkg-config-consumer
via_find_package "$scratch/prefix" cmake-consumer

mv "$scratch/prefix" "$scratch/moved"
# Every path in the .pc file is relative to ${prefix}, so naming the new
# prefix is enough in any layout. pkg-config's --define-prefix guesses the
# prefix as two folders above the .pc file, which holds for a lib/ library
# folder but not for a multiarch one (lib/x86_64-linux-gnu, as a /usr build
# has).
via_pkg_config "$scratch/moved" pkg-config-moved --define-variable=prefix="$scratch/moved"
pcdir=$(dirname "$(find "$scratch/moved" -name liborvane.pc)")
if [ "$(dirname "$(dirname "$pcdir")")" = "$scratch/moved" ]; then
  via_pkg_config "$scratch/moved" pkg-config-define-prefix --define-prefix
fi
via_find_package "$scratch/moved" cmake-moved

# The viewer's files, where the viewer is built; a full install has them
# only if ORVANE_INSTALL_VIEWER asks for them.
viewer_files=
if [ -e "$build/viewer/orvane-view" ]; then
  viewer_files=$(printf '%s\n' bin/orvane-view share/man/man1/orvane-view.1 \
    share/thumbnailers/orvane-view.thumbnailer LIB/orvane-view/orvane-view-gl.so \
    LIB/orvane-view/orvane-view-heif.so LIB/orvane-view/orvane-view-video.so)
fi
full_viewer_files=
if grep -qx 'ORVANE_INSTALL_VIEWER:BOOL=ON' "$build/CMakeCache.txt"; then
  full_viewer_files=$viewer_files
fi

# The kit beside the guide, where the build writes one (kit/ configured:
# with the viewer, natively).
kit_files=
if [ -d "$build/kit/CMakeFiles" ]; then
  kit_files=$(
    echo DOC/kit/README.md DOC/kit/roll-{1,3,6,8}.webm
    for n in 1 2 3 4 5 6 7 8; do
      echo "DOC/kit/look-$n.png DOC/kit/photo-$n.jpg DOC/kit/photo-$n.heic DOC/kit/photo-$n.avif" \
        "DOC/kit/matrix-$n.mp4 DOC/kit/matrix-$n.mov DOC/kit/message-$n.mp4"
    done
  )
  kit_files=$(tr ' ' '\n' <<<"$kit_files")
fi

# What the installed tree holds, and nothing else (the demo is not installed).
listing=$(cd "$scratch/moved" && find . -type f -o -type l | sed -e 's|^\./||' \
  -e 's|orvaneTargets-[a-z]*\.cmake$|orvaneTargets-CONFIG.cmake|' | sort)
expected_files="$(
  cat <<LIST | sort
include/orvane.h
LIB/cmake/orvane/orvaneConfig.cmake
LIB/cmake/orvane/orvaneConfigVersion.cmake
LIB/cmake/orvane/orvaneTargets-CONFIG.cmake
LIB/cmake/orvane/orvaneTargets.cmake
LIB/libliborvane.so
LIB/libliborvane.so.0
LIB/libliborvane.so.0.0.0
LIB/pkgconfig/liborvane.pc
share/man/man3/orvane_calculate.3
DOC/orientations.md
$(cd "$source/docs" && find pictures -type f | sed 's|^|DOC/|')
$full_viewer_files
$(cd "$source/docs" && find stacks -type f | sed 's|^|DOC/|')
$(sed -n 's|^<!-- recipe: \(.*\) -->$|DOC/recipes/\1|p' "$source/docs/orientations.md")
$(cd "$source/examples" && find stacks -type f ! -path "*/node_modules/*" ! -path "*/target/*" | sed 's|^|DOC/examples/|')
$kit_files
LIST
)"
libdir=$(dirname "$(find "$scratch/moved" -name libliborvane.so.0.0.0)")
libdir=${libdir#"$scratch/moved/"}
expected_files=${expected_files//LIB/$libdir}
expected_files=${expected_files//DOC/$docdir}
expected_files=$(grep -v '^$' <<<"$expected_files" | sort)
if [ "$listing" != "$expected_files" ]; then
  echo "FAIL: installed files differ:"
  diff <(echo "$expected_files") <(echo "$listing") || true
  exit 1
fi
echo "ok:   installed files"

# The viewer's component, which a full install leaves out unless
# ORVANE_INSTALL_VIEWER asks: the program, its modules, its manual page and
# its thumbnailer entry, and nothing of the library's; nothing at all where the
# viewer is not built.
cmake --install "$build" --component viewer --prefix "$scratch/viewer" >/dev/null
# Where the viewer is not built the component installs nothing, not even
# its folder.
viewer_listing=
if [ -d "$scratch/viewer" ]; then
  viewer_listing=$(cd "$scratch/viewer" && find . -type f -o -type l | sed 's|^\./||' | sort)
fi
viewer_expected=$(sort <<<"${viewer_files//LIB/$libdir}")
if [ "$viewer_listing" = "$viewer_expected" ]; then
  echo "ok:   the viewer's component: ${viewer_expected:-nothing, as the viewer is not built}" | tr '\n' ' '
  echo
else
  echo "FAIL: the viewer's component installs:"
  diff <(echo "$viewer_expected") <(echo "$viewer_listing") || true
  exit 1
fi

bash "$source/tests/packaging/check_guide.sh" "$python" "$cmark" \
  "$scratch/moved/$docdir/orientations.md" "$scratch/guide-controls"
