#!/usr/bin/env bash
# The guide's Wayland advice in Weston: on one output transform, Weston runs
# headless (pixman) with an output the size of the upright photo, the
# Wayland stack's program (examples/stacks/wayland/) shows each tagged
# photo each way, the screenshooter captures the framebuffer, the capture
# is turned as the monitor is turned, and the checker says whether it is
# upright. Counts are printed per way;
# each must be what the guide says.
# usage: compositor_test.sh WESTON SCREENSHOOTER SHOW MONITOR CHECKER GUIDE PHOTOS OUTPUT
#                           TRANSFORM_NAME TRANSFORM_VALUE
set -uo pipefail
weston=$1 screenshooter=$2 show=$3 monitor=$4 checker=$5 guide=$6 photos=$7 output=$8
name=$9 transform=${10}
export LC_ALL=C
unset LANGUAGE
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

rm -rf "$output"
mkdir -p "$output"
# shellcheck source=tests/compositor/weston.sh
source "$(dirname "${BASH_SOURCE[0]}")/weston.sh"

# The guide's vocabulary table: the number in the Wayland column for EXIF V.
wayland_value() {
  awk -F'|' -v value="$1" '
    /^\| EXIF \|/ { for (i = 2; i < NF; ++i) { h = $i; gsub(/^ +| +$/, "", h); if (h == "Wayland") at = i } next }
    at && $2 ~ "^ *" value " *$" { cell = $at; sub(/.*\(/, "", cell); sub(/\).*/, "", cell); print cell; exit }' "$guide"
}

# Whatever the buffer transform, the fullscreen configure must be the
# output's mode with the output's own transform applied: the upright photo's
# size, as the outputs here are made.
configure_is_the_outputs() { # configure_is_the_outputs CASE CLIENT_OUTPUT
  grep -qx "configured ${width}x${height}" "$2" && return 0
  fail "$1: configured $(grep '^configured' "$2"), not the output's ${width}x${height}"
}

# shown CASE SHAPE PHOTO BUFFER_TRANSFORM WAY...: 0 if the photo, shown so,
# is upright in the user's view, 1 if not; 2 if the run itself failed. When
# not upright, 'refused' is 1 if the client found its surface the exchanged
# size of the configure (the picture a quarter turn off), and 'half' 1 if
# the view turned a half is upright.
case_number=0
refused=0 half=0
shown() {
  local case=$1 shape=$2 photo=$3 buffer_transform=$4
  shift 4
  case_number=$((case_number + 1))
  local dir=$output/$shape/$case_number-$case # one folder each: file names have 1 s resolution
  mkdir -p "$dir"
  # tag:VALUE: the program as a user runs it, the photo alone, which must
  # take VALUE from the tag as its buffer transform.
  local arguments=("$buffer_transform" "$@")
  [ "${buffer_transform%%:*}" != tag ] || arguments=()
  "$show" "$photos/$photo" "${arguments[@]}" >"$dir/client.txt" 2>&1 &
  client_pid=$!
  refused=0 half=0
  wait_for "$case: the client's picture" client_done "$dir/client.txt" || return 2
  configure_is_the_outputs "$case" "$dir/client.txt"
  [ "${buffer_transform%%:*}" != tag ] ||
    grep -qx "buffer transform ${buffer_transform#tag:}" "$dir/client.txt" ||
    fail "$case: $(grep '^buffer transform' "$dir/client.txt"), not the guide's ${buffer_transform#tag:}"
  if ! grep -q '^shown' "$dir/client.txt"; then
    wait "$client_pid"
    local status=$?
    client_pid=
    # Exit 3: the surface would not be the size asked for, so not upright.
    if [ "$status" -eq 3 ]; then
      refused=1
      return 1
    fi
    cat "$dir/client.txt"
    return 2
  fi
  (cd "$dir" && timeout 10 "$screenshooter") || {
    echo "FAIL: $case: the screenshooter failed or hung"
    return 2
  }
  stop "$client_pid"
  client_pid=
  local capture
  capture=$(ls "$dir"/wayland-screenshot-*.png 2>/dev/null)
  if [ -z "$capture" ] || [ "$(wc -l <<<"$capture")" -ne 1 ]; then
    echo "FAIL: $case: not one capture in $dir"
    return 2
  fi
  "$monitor" "$transform" "$capture" "$dir/seen.png" || return 2
  "$checker" check "$shape" "$dir/seen.png" >"$dir/check.txt" 2>&1
  local status=$?
  [ "$status" -le 1 ] || cat "$dir/check.txt"
  if [ "$status" -eq 1 ]; then
    "$monitor" 2 "$dir/seen.png" "$dir/seen-half.png" || return 2
    "$checker" check "$shape" "$dir/seen-half.png" >"$dir/check-half.txt" 2>&1 && half=1
  fi
  return "$status"
}

# protocol_error CASE PHOTO BUFFER_TRANSFORM: 0 if the stored photo attached
# whatever the configure (the client's 'unchecked') ends the client with
# Weston 10's protocol error for a buffer larger than the configure, its
# message naming the surface and the configure; 1 if it is shown; 2 if the
# run itself failed.
protocol_error() {
  local case=$1 photo=$2 buffer_transform=$3
  case_number=$((case_number + 1))
  local dir=$output/$shape/$case_number-$case
  mkdir -p "$dir"
  "$show" "$photos/$photo" "$buffer_transform" unchecked >"$dir/client.txt" 2>&1 &
  client_pid=$!
  wait_for "$case: the client" client_done "$dir/client.txt" || return 2
  configure_is_the_outputs "$case" "$dir/client.txt"
  if grep -q '^shown' "$dir/client.txt"; then
    stop "$client_pid"
    client_pid=
    return 1
  fi
  wait "$client_pid"
  local status=$?
  client_pid=
  local surface_width=$width surface_height=$height
  [ $((buffer_transform & 1)) -eq 0 ] || surface_width=$height surface_height=$width
  [ "$photo" = "$shape-1.jpg" ] || {
    local t=$surface_width
    surface_width=$surface_height surface_height=$t
  }
  local message="error 4: xdg_surface geometry ($surface_width x $surface_height) is larger than"
  message+=" the configured fullscreen state ($width x $height)"
  if [ "$status" -eq 4 ] && grep -qx "protocol error xdg_wm_base 4" "$dir/client.txt" &&
    grep -qE "^xdg_wm_base@[0-9]+: " "$dir/client.txt" &&
    grep -qF ": $message" "$dir/client.txt"; then
    # The guide quotes the landscape photo's line (the object's number left
    # out of the comparison).
    if [ "$shape" = landscape ] && [ "$photo" = "$shape-1.jpg" ] &&
      ! grep '^xdg_wm_base@' "$dir/client.txt" | sed 's/@[0-9]*:/:/' |
      grep -qxF "$(grep -m1 '^xdg_wm_base@' "$guide" | sed 's/@[0-9]*:/:/')"; then
      echo "FAIL: $case: the guide's protocol error is not Weston's: $(grep '^xdg_wm_base@' "$dir/client.txt")"
      return 2
    fi
    return 0
  fi
  echo "FAIL: $case: exit $status, not xdg_wm_base's error 4 \"$message\":"
  cat "$dir/client.txt"
  return 2
}

declare -A upright total refused_count half_count
tally() { # tally WAY CASE SHAPE PHOTO BUFFER_TRANSFORM WAY-ARGUMENTS...
  local way=$1
  shift
  shown "$@"
  local status=$?
  refused_count[$way]=$((${refused_count[$way]:-0} + refused))
  half_count[$way]=$((${half_count[$way]:-0} + half))
  # A case that hung or could not run ends the test here, so that a
  # compositor that stopped answering costs one wait, not one for each case.
  [ "$status" -le 1 ] || {
    echo "FAIL: $way: $1 ($2, $3) could not be judged; stopping"
    exit 1
  }
  upright[$way]=$((${upright[$way]:-0} + (status == 0 ? 1 : 0)))
  total[$way]=$((${total[$way]:-0} + 1))
}

degrees=$((90 * (transform & 3)))
for shape in landscape portrait; do
  width=160 height=96
  [ "$shape" = landscape ] || width=96 height=160
  # At 90 and 270 the framebuffer is the upright picture turned a quarter.
  if [ $((transform & 1)) -eq 1 ]; then
    start_weston "$shape" "$height" "$width" "$name" || exit 1
  else
    start_weston "$shape" "$width" "$height" "$name" || exit 1
  fi
  tally "upright client, transform normal" upright "$shape" "$shape-1.jpg" 0 stored
  for value in 1 2 3 4 5 6 7 8; do
    photo=$shape-$value.jpg w=$(wayland_value "$value")
    [ -n "$w" ] || fail "no Wayland value for EXIF $value in the guide"
    tally "buffer transform, no call" "$value" "$shape" "$photo" "tag:$w"
    tally "library's call, transform normal" "$value" "$shape" "$photo" 0 call "$value" 0
    tally "pre-rendered by wayland_prerendered_orientation" "$value" "$shape" "$photo" \
      "$transform" prerender "$value"
    tally "both at once" "$value" "$shape" "$photo" "$w" call "$value" 0
    if [ $((transform & 4)) -eq 0 ]; then
      tally "pre-rendered by orientation_call, 360 - degrees" "$value" "$shape" "$photo" \
        "$transform" call "$value" $(((360 - degrees) % 360))
      tally "pre-rendered by orientation_call, the output's degrees" "$value" "$shape" \
        "$photo" "$transform" call "$value" "$degrees"
      tally "the output's degrees, transform normal" "$value" "$shape" "$photo" 0 \
        call "$value" "$degrees"
    fi
  done
  # A buffer larger than the configure: the upright photo with a quarter
  # turn as buffer transform, and a photo stored turned a quarter (the
  # mode's size on a turned output) with none. The upright photo with none
  # is the control, shown.
  for attach in "$shape-1.jpg 1 0" "$shape-6.jpg 0 0" "$shape-1.jpg 0 1"; do
    read -r photo buffer_transform want <<<"$attach"
    protocol_error "larger than the configure" "$photo" "$buffer_transform"
    status=$?
    [ "$status" -le 1 ] || exit 1
    [ "$status" -eq "$want" ] ||
      fail "$photo, buffer transform $buffer_transform: $([ "$status" -eq 0 ] && echo "a protocol error" || echo shown)"
    errors=$((${errors:-0} + (status == 0 ? 1 : 0)))
  done
  # Stored as one of 6/8 or 5/7 and tagged as the other.
  for pair in 6:8 8:6 5:7 7:5; do
    stored=${pair%:*} tag=${pair#*:}
    photo=$shape-$stored-tagged-$tag.jpg
    tally "control, buffer transform" "$stored-tagged-$tag" "$shape" "$photo" \
      "tag:$(wayland_value "$tag")"
    tally "control, library's call" "$stored-tagged-$tag" "$shape" "$photo" 0 call "$tag" 0
  done
  stop "$weston_pid"
  weston_pid=
done

# What the guide says of each way, on this output: how many upright, and
# optionally of the others how many a quarter turn off (the frame refused as
# the configure's size exchanged) and how many a half turn off.
expect() { # expect WAY UPRIGHT [QUARTER_OFF HALF_OFF]
  local way=$1 want=$2
  echo "$name: $way: ${upright[$way]:-0}/${total[$way]:-0} upright," \
    "${refused_count[$way]:-0} a quarter turn off, ${half_count[$way]:-0} a half turn off"
  [ "${upright[$way]:-0}" -eq "$want" ] || fail "$way: ${upright[$way]:-0} upright, want $want"
  [ $# -lt 4 ] || [ "${refused_count[$way]:-0}" -eq "$3" ] ||
    fail "$way: ${refused_count[$way]:-0} a quarter turn off, want $3"
  [ $# -lt 4 ] || [ "${half_count[$way]:-0}" -eq "$4" ] ||
    fail "$way: ${half_count[$way]:-0} a half turn off, want $4"
}
echo "$name: a buffer larger than the configure: ${errors:-0}/4 ended by xdg_wm_base's error 4"
[ "${errors:-0}" -eq 4 ] || fail "${errors:-0} of 4 larger buffers ended by the protocol error"
expect "upright client, transform normal" 2
expect "buffer transform, no call" 16
expect "library's call, transform normal" 16
expect "pre-rendered by wayland_prerendered_orientation" 16
expect "both at once" 2 # orientation 1 only
if [ $((transform & 4)) -eq 0 ]; then
  expect "pre-rendered by orientation_call, 360 - degrees" 16
  # The same call with the output's own degrees: right only where the two
  # agree, at 0 and 180; at 90 and 270 upside down.
  expect "pre-rendered by orientation_call, the output's degrees" \
    $((degrees % 180 == 0 ? 16 : 0)) 0 $((degrees % 180 == 0 ? 0 : 16))
  # With buffer transform normal the library's call is upright already, and
  # the output's degrees on top turn it by them: a quarter off at 90 and
  # 270, a half at 180.
  expect "the output's degrees, transform normal" $((degrees == 0 ? 16 : 0)) \
    $((degrees % 180 == 0 ? 0 : 16)) $((degrees == 180 ? 16 : 0))
fi
expect "control, buffer transform" 0
expect "control, library's call" 0

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: $name: every way the guide gives is upright; the controls and the wrong ways are caught"
