#!/usr/bin/env bash
# The Wayland stack (examples/stacks/wayland/) as a user runs it, the photo
# alone, in Weston (headless, pixman) on a normal output the size of the
# window, its framebuffer captured by the screenshooter; run as a process
# that has set the user's decimal-comma locale (it makes no call, so the
# locale must not matter):
# - every photo upright, letterboxed into windows of other shapes by
#   wp_viewporter and the fullscreen centring, the controls not;
# - a variant that gives each quarter turn's inverse (EXIF 6 as 270, 8 as
#   90) is caught on 6 and 8 of each shape, 4 of 16: the flipped values
#   are their own inverses, so 2, 4, 5 and 7 come out upright.
# tests/compositor/ runs the same program on every output transform.
# usage: wayland_test.sh SHOW INVERSE CHECKER GUIDE PHOTOS OUTPUT PYTHON WESTON SCREENSHOOTER
set -uo pipefail
program=$1 inverse=$2 checker=$3 guide=$4 photos=$5 output=$6 python=$7 weston=$8
screenshooter=$9
export LC_ALL=C
unset LANGUAGE DISPLAY
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"
# shellcheck source=tests/compositor/weston.sh
source "$(dirname "${BASH_SOURCE[0]}")/../compositor/weston.sh"

# in_weston CLIENT OUT IN [WIDTHxHEIGHT]: Weston started with an output of
# WIDTHxHEIGHT (the photo's upright size without one), the client run on
# IN, and the framebuffer written to OUT.
run=0
in_weston() {
  local client=$1 out=$2 in=$3 size shape
  shape=$(basename "$in")
  shape=${shape%%-*}
  read -ra size <<<"${upright_size[$shape]}"
  [ "$#" -lt 4 ] || size=("${4%x*}" "${4#*x}")
  run=$((run + 1))
  local dir="$output/run-$run"
  rm -rf "$dir"
  mkdir -p "$dir"
  start_weston "$run" "${size[@]}" normal || return 1
  in_user_locale "$client" "$in" >"$dir/client.txt" 2>&1 &
  client_pid=$!
  local captured=0
  if wait_for "the client's picture" client_done "$dir/client.txt" &&
    grep -q '^shown' "$dir/client.txt" && (cd "$dir" && timeout 10 "$screenshooter"); then
    captured=1
  fi
  stop "$client_pid"
  stop "$weston_pid"
  client_pid='' weston_pid=''
  [ "$captured" = 1 ] || {
    cat "$dir/client.txt"
    return 1
  }
  mv "$dir"/wayland-screenshot-*.png "$out"
}

show() { in_weston "$program" "$@"; }
check_photos
show() { in_weston "$inverse" "$@"; }
check_variant "each quarter turn's inverse as the buffer transform" 4

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the Wayland program upright in Weston on every photo and letterboxed; the controls and the variant caught"
