#!/usr/bin/env bash
# The DRM stack (examples/stacks/drm/) with no device: its --no-device mode
# makes the choice for a plane that lists the given rotation bits and writes
# the buffer it would scan out, run as a process that has set the user's
# decimal-comma locale:
# - the choice against the guide's DRM plane column, its names read by
#   libdrm's own macros (drm-bits): for each orientation and each set of
#   bits, the first spelling the plane lists, or the call;
# - a plane that lists only ROTATE_0: every photo drawn upright by the call,
#   letterboxed, the controls not;
# - planes that list the bits: the buffer turned as the plane turns it
#   (reflection first, then the rotation counter-clockwise: the kernel's
#   text), by ffmpeg, is upright for every photo, the controls not;
# - a variant that draws by the call as well as setting the rotation is
#   caught on 2 to 8 of each shape, 14 of 16: turned twice, the picture
#   comes out as stored (2, 3, 4, 5, 7) or a quarter off (6, 8).
# - the device path, given a card that is not there, stops with the reason.
# The ioctls (the card, the atomic commit) are not run: no KMS device here.
# usage: drm_test.sh SHOW TWICE DRM_BITS CHECKER GUIDE PHOTOS OUTPUT PYTHON
set -uo pipefail
program=$1 twice=$2 drm_bits=$3 checker=$4 guide=$5 photos=$6 output=$7 python=$8
export LC_ALL=C
unset LANGUAGE
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

declare -A bit
while read -r name value; do bit[$name]=$((value)); done < <("$drm_bits")
[ "${#bit[@]}" -eq 6 ] || fail "drm-bits named ${#bit[@]} bits, not 6"

# The guide's DRM plane cell for EXIF V: its spellings, each "NAMES VALUE"
# (NAMES joined by +), in the guide's order.
drm_cell() {
  awk -F'|' -v value="$1" '
    /^\| EXIF \|/ { for (i = 2; i < NF; ++i) { h = $i; gsub(/^ +| +$/, "", h); if (h == "DRM plane") at = i } next }
    at && $2 ~ "^ *" value " *$" {
      n = split($at, spellings, / or /)
      for (k = 1; k <= n; ++k) {
        s = spellings[k]; gsub(/ /, "", s); sub(/\(/, " ", s); sub(/\)/, "", s); print s
      }
      exit
    }' "$guide"
}

# The choice: for each orientation, the guide's spellings, each checked
# against libdrm's values, and the program's rotation for planes listing
# several sets of bits.
bitsets=(0x01 0x05 0x0f 0x3f 0x15 0x25 0x21 0x11)
declare -A spellings
for value in 1 2 3 4 5 6 7 8; do
  spellings[$value]=''
  while read -r names hex; do
    sum=0
    for name in ${names//+/ }; do
      [ -n "${bit[$name]-}" ] || fail "EXIF $value: the guide's $name is no libdrm name"
      sum=$((sum | ${bit[$name]:-0}))
    done
    [ "$sum" -eq $((hex)) ] || fail "EXIF $value: the guide's $names is $(printf 0x%02x "$sum") in libdrm, not $hex"
    spellings[$value]+="$sum "
  done < <(drm_cell "$value")
  [ -n "${spellings[$value]}" ] || fail "EXIF $value: no DRM plane cell in the guide"
  for bits in "${bitsets[@]}"; do
    want=0
    for s in ${spellings[$value]}; do
      if [ $((s & ~bits)) -eq 0 ]; then
        want=$s
        break
      fi
    done
    got=$(in_user_locale "$program" --no-device "$photos/landscape-$value.jpg" \
      "$output/choice-$value-$bits.png" "$bits") || fail "EXIF $value, bits $bits: the program failed"
    [ "$got" = "$(printf 'plane rotation 0x%02x, ' "$want")$([ "$want" -eq 0 ] && echo "drawn upright by the call" || echo "the buffer as stored")" ] ||
      fail "EXIF $value, bits $bits: '$got', want rotation $(printf 0x%02x "$want")"
  done
done
echo "the choice: the guide's DRM column in libdrm's values, the first spelling listed or the call, for ${#bitsets[@]} sets of bits"

# A plane that turns nothing: the call draws every photo.
show() { in_user_locale "$program" --no-device "$2" "$1" 0x01 "${@:3}" >/dev/null; }
check_photos

# scanned_out PROGRAM BITS OUT IN: the buffer, turned as a plane listing
# BITS turns it with the rotation the program reports.
scanned_out() {
  local report rotation filters=()
  report=$(in_user_locale "$1" --no-device "$4" "$3.buffer.png" "$2") || return 1
  rotation=$(sed -n 's/^plane rotation \(0x[0-9a-f]*\),.*/\1/p' <<<"$report")
  [ -n "$rotation" ] || return 1
  [ $((rotation & bit[REFLECT_X])) -eq 0 ] || filters+=(hflip)
  [ $((rotation & bit[REFLECT_Y])) -eq 0 ] || filters+=(vflip)
  [ $((rotation & bit[ROTATE_90])) -eq 0 ] || filters+=(transpose=cclock)
  [ $((rotation & bit[ROTATE_180])) -eq 0 ] || filters+=(hflip vflip)
  [ $((rotation & bit[ROTATE_270])) -eq 0 ] || filters+=(transpose=clock)
  [ "${#filters[@]}" -gt 0 ] || filters=(null)
  local IFS=,
  ffmpeg -v error -y -i "$3.buffer.png" -vf "${filters[*]}" -pix_fmt rgb24 "$3"
}
for bits in 0x3f 0x05 0x25; do
  upright=0 controls=0
  for shape in "${shapes[@]}"; do
    for value in 1 2 3 4 5 6 7 8; do
      png="$output/plane-$bits-$shape-$value.png"
      scanned_out "$program" "$bits" "$png" "$photos/$shape-$value.jpg" ||
        fail "$shape-$value, bits $bits: the program or ffmpeg failed"
      judge upright "plane $bits $shape-$value" "$shape" "$png"
      upright=$((upright + judged_upright))
    done
    for pair in 6:8 8:6 5:7 7:5; do
      png="$output/plane-$bits-control-$shape-$pair.png"
      scanned_out "$program" "$bits" "$png" "$photos/$shape-${pair%:*}-tagged-${pair#*:}.jpg" ||
        fail "control $shape $pair, bits $bits: the program or ffmpeg failed"
      judge not-upright "plane $bits control $shape-$pair" "$shape" "$png"
      controls=$((controls + judged_upright))
    done
  done
  echo "a plane listing $bits: $upright of 16 photos upright as scanned out; controls: $controls of 8 upright"
done

# The device path, where there is no card: it stops with the reason.
"$program" "$photos/landscape-6.jpg" "$output/no-card" 2>"$output/no-card.txt" </dev/null
status=$?
if [ "$status" -ne 1 ] || ! grep -q "^drm_show: the card: No such file" "$output/no-card.txt"; then
  fail "no card: exit $status, $(cat "$output/no-card.txt")"
fi

show() { scanned_out "$twice" 0x3f "$1" "$2"; }
check_variant "the call as well as the plane's rotation" 14

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the DRM program's choice is the guide's column; upright by the call and by the plane, letterboxed; the controls and the variant caught (no device: the ioctls not run)"
