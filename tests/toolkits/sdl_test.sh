#!/usr/bin/env bash
# SDL_image's IMG_Load and the guide's SDL recipe on the suite's tagged
# photos, drawn by SDL's software renderer in a window of the offscreen
# video driver and on a surface of its own:
# - IMG_Load as the guide's decoder table says: if it keeps the stored
#   pixels, every photo must come out upright through the recipe with the
#   call of the EXIF table's "points, y down" column; if it turns them,
#   with no call (M the identity);
# - the recipe's angle and flip for each EXIF value's "points, y down" call:
#   the call's to_degrees, and SDL_FLIP_HORIZONTAL exactly where it
#   mirrors, as the guide says; for EXIF 6, what the start-here table says;
# - the fit, for the quarter-turned values (5 to 8): in the points reading
#   it is a letterbox fit, the picture whole, undistorted and centred, so
#   in a frame 40 pixels wider than the upright photo, the frame's middle
#   must be the photo upright; without the fit the photo is stretched
#   across the frame, and the middle must not be;
# - the recipe with each other column of the EXIF table where its call
#   differs, and on the controls (stored as one of 6/8 or 5/7, tagged as the
#   other), must not show it upright.
# usage: sdl_test.sh SHOW CHECKER GUIDE PHOTOS OUTPUT
set -uo pipefail
show=$1 checker=$2 guide=$3 photos=$4 output=$5
export LC_ALL=C SDL_VIDEODRIVER=offscreen
unset LANGUAGE DISPLAY WAYLAND_DISPLAY
# shellcheck source=tests/toolkits/guide_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/guide_checks.sh"

claim=$(decoder_claim IMG_Load) || {
  echo "FAIL: no one row of the guide's decoder table for IMG_Load"
  exit 1
}
turns=$(claim_turns "$claim") || {
  echo "FAIL: the guide's row for IMG_Load says neither yes nor never: $claim"
  exit 1
}
# The table's call for a photo tagged VALUE, or none if IMG_Load turns it.
loaded_call() {
  if [ "$turns" = yes ]; then
    echo 0 0
  else
    exif_call "points, y down" "$1"
  fi
}

# draw EXPECT NAME SHAPE ROUTE PHOTO TO_DEGREES MIRROR_MODE [OPTIONS...]:
# ROUTE window or surface.
draw() {
  local png="$output/$4-$2.png" options=("${@:8}")
  [ "$4" = window ] || options+=(--surface)
  "$show" "${options[@]}" "$photos/$5" "$png" "$6" "$7" || {
    fail "$4 $2: orvane-sdl-show failed"
    judged_upright=0
    return
  }
  judge "$1" "$4 $2" "$3" "$png"
}

# The recipe's angle and flip, against the EXIF table and the start-here row.
for value in 1 2 3 4 5 6 7 8; do
  read -ra call <<<"$(exif_call "points, y down" "$value")"
  flip=SDL_FLIP_NONE
  [ "${call[1]}" = 0 ] || flip=SDL_FLIP_HORIZONTAL
  ex=$("$show" --copy-ex "${call[@]}")
  [ "$ex" = "${call[0]} $flip" ] ||
    fail "EXIF $value: the recipe gives '$ex' for the call ${call[*]}, not '${call[0]} $flip'"
  [ "$value" != 6 ] || six=$ex
done
start_here=$(sed -n 's/^|.*`copy_upright(.*: angle \([0-9]*\), `\(SDL_FLIP_[A-Z]*\)`.*/\1 \2/p' "$guide")
[ -n "$start_here" ] && [ "$start_here" = "$six" ] ||
  fail "the start-here table's SDL row says '$start_here' for EXIF 6, the recipe '$six'"

declare -A upright=() cases=()
for route in window surface; do
  for shape in landscape portrait; do
    for value in 1 2 3 4 5 6 7 8; do
      photo=$shape-$value.jpg
      read -ra call <<<"$(loaded_call "$value")"
      [ "${#call[@]}" -eq 2 ] || {
        fail "no call for EXIF $value in the column 'points, y down'"
        continue
      }
      draw upright "$shape-$value" "$shape" "$route" "$photo" "${call[@]}"
      upright[$route]=$((${upright[$route]-0} + judged_upright))
      if [ "$value" -ge 5 ]; then
        target=200x96
        [ "$shape" = landscape ] || target=136x160
        draw upright "fit-$shape-$value" "$shape" "$route" "$photo" "${call[@]}" \
          --target "$target" --fit
        upright[$route:fit]=$((${upright[$route:fit]-0} + judged_upright))
        draw not-upright "stretched-$shape-$value" "$shape" "$route" "$photo" "${call[@]}" \
          --target "$target"
        upright[$route:stretched]=$((${upright[$route:stretched]-0} + judged_upright))
      fi
      for column in "${exif_columns[@]:1}"; do
        read -ra other <<<"$(exif_call "$column" "$value")"
        [ "${other[*]}" != "$(exif_call "points, y down" "$value")" ] || continue
        draw not-upright "column-${column//[, ]/}-$shape-$value" "$shape" "$route" "$photo" \
          "${other[@]}"
        upright[$route:$column]=$((${upright[$route:$column]-0} + judged_upright))
        cases[$route:$column]=$((${cases[$route:$column]-0} + 1))
      done
    done
    for pair in 6:8 8:6 5:7 7:5; do
      stored=${pair%:*} tag=${pair#*:}
      read -ra call <<<"$(loaded_call "$tag")"
      draw not-upright "control-$shape-$stored-tagged-$tag" "$shape" "$route" \
        "$shape-$stored-tagged-$tag.jpg" "${call[@]}"
      upright[$route:control]=$((${upright[$route:control]-0} + judged_upright))
    done
  done
done

how="the 'points, y down' call"
[ "$turns" = no ] || how="no call"
for route in window surface; do
  echo "IMG_Load, $route: ${upright[$route]} of 16 photos upright with $how"
  echo "  fitted into a wider frame, 5 to 8: ${upright[$route:fit]} of 8 upright; stretched: ${upright[$route:stretched]} of 8"
  for column in "${exif_columns[@]:1}"; do
    echo "  the '$column' column where it differs: ${upright[$route:$column]-0} of ${cases[$route:$column]-0} upright"
  done
  echo "  controls (6/8, 5/7 exchanged): ${upright[$route:control]} of 8 upright"
done
if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: IMG_Load as the guide says, the SDL recipe upright on every photo, the other columns and the controls caught"
