#!/usr/bin/env bash
# The Qt stack (examples/stacks/qt/) on the suite's tagged photos, run under
# de_DE.UTF-8, which QGuiApplication sets itself (no preload):
# - every photo upright, letterboxed into frames of other shapes, the
#   controls not;
# - a variant that lets the reader turn the picture (setAutoTransform
#   true), whose transformation() still gives the tag, turns every photo a
#   second time: upright only where the tag is 1, caught on 14 of 16;
# - a variant that calls in the locale QGuiApplication set reads no
#   numbers on any photo.
# usage: qt_test.sh SHOW TWICE OWN_LOCALE CHECKER GUIDE PHOTOS OUTPUT PYTHON
set -uo pipefail
program=$1 twice=$2 own_locale=$3 checker=$4 guide=$5 photos=$6 output=$7 python=$8
export LC_ALL=C QT_QPA_PLATFORM=offscreen
unset LANGUAGE DISPLAY WAYLAND_DISPLAY
# Qt's runtime folder in the test's own, not a shared one it would make.
export XDG_RUNTIME_DIR=$output/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR" 2>/dev/null || [ -d "$XDG_RUNTIME_DIR" ]
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

show() { LC_ALL=de_DE.UTF-8 "$program" "$2" "$1" "${@:3}"; }
check_photos
show() { LC_ALL=de_DE.UTF-8 "$twice" "$2" "$1" "${@:3}"; }
check_variant "turned by the reader and by M" 14
check_unread "the call in the locale QGuiApplication set" env LC_ALL=de_DE.UTF-8 "$own_locale"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the Qt program upright on every photo under de_DE.UTF-8 and letterboxed; the controls and both variants caught"
