#!/usr/bin/env bash
# The libvips stack (examples/stacks/libvips/) on the suite's tagged photos:
# - what the guide's decoder table says of libvips' loaders: the vips
#   program's copy (vips_image_new_from_file) keeps the stored pixels,
#   autorot and thumbnail turn them, and set the orientation field to 1;
# - that its savers write the orientation field back into the file, and
#   that the program's output says 1;
# - the program: every photo upright, letterboxed into frames of other
#   shapes, the controls not; the program without its half-pixel step
#   leaves a black edge line wherever M flips an axis, 12 of the 16.
# usage: libvips_test.sh SHOW UNSTEPPED CHECKER GUIDE PHOTOS OUTPUT PYTHON VIPS VIPSHEADER
set -uo pipefail
program=$1 unstepped=$2 checker=$3 guide=$4 photos=$5 output=$6 python=$7 vips=$8 vipsheader=$9
export LC_ALL=C
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

# The loaders, as the decoder table says: vips copy loads with
# vips_image_new_from_file, the other two are the operations themselves.
for entry in "vips_image_new_from_file:copy" "vips_autorot:autorot" "vips_thumbnail:thumbnail"; do
  name=${entry%%:*} operation=${entry#*:}
  claim=$(decoder_claim "$name") && turns=$(claim_turns "$claim") || {
    fail "the guide's decoder table has no one row for $name that says yes or never"
    continue
  }
  for shape in "${shapes[@]}"; do
    for value in 1 2 3 4 5 6 7 8; do
      png="$output/$operation-$shape-$value.png" size=()
      [ "$operation" != thumbnail ] || size=(160)
      "$vips" "$operation" "$photos/$shape-$value.jpg" "$png" "${size[@]}" || {
        fail "vips $operation $shape-$value failed"
        continue
      }
      if [ "$turns" = yes ] || [ "$value" = 1 ]; then
        judge upright "vips $operation $shape-$value" "$shape" "$png"
        # Turned, the picture's field says so.
        written=$("$vipsheader" -f orientation "$png")
        [ "$written" = 1 ] || fail "vips $operation $shape-$value wrote orientation '$written'"
      elif [ "$value" -le 4 ]; then
        judge not-upright "vips $operation $shape-$value" "$shape" "$png"
      else
        # Stored after a quarter turn: the upright size exchanged.
        [[ "$("$checker" check "$shape" "$png")" == *", not the upright "* ]] ||
          fail "vips $operation $shape-$value: not the stored size"
      fi
    done
  done
  echo "$name: turns by the tag: $turns, as the guide says"
done

# The savers write the field back: a copy of a photo says its value still.
for value in 1 2 3 4 5 6 7 8; do
  "$vips" copy "$photos/landscape-$value.jpg" "$output/copy-$value.jpg" &&
    written=$("$vipsheader" -f orientation "$output/copy-$value.jpg") &&
    [ "$written" = "$value" ] || fail "vips copy of EXIF $value wrote orientation '${written-}'"
done

show() { in_user_locale "$program" "$2" "$1" "${@:3}"; }
check_photos
for shape in "${shapes[@]}"; do
  for value in 1 2 3 4 5 6 7 8; do
    written=$("$vipsheader" -f orientation "$output/$shape-$value.png")
    [ "$written" = 1 ] || fail "$shape-$value: the program's output says orientation '$written'"
  done
done
show() { in_user_locale "$unstepped" "$2" "$1" "${@:3}"; }
check_variant "without the half-pixel step" 12

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: libvips' loaders and savers as the guide says, the program upright on every photo and letterboxed, the controls and the unstepped variant caught"
