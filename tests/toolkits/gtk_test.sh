#!/usr/bin/env bash
# GTK 4's and GdkPixbuf's loaders and the guide's GTK recipe on the suite's
# tagged photos, rendered by GSK's cairo renderer with no display:
# - each loader as the guide's decoder table says: one that keeps the
#   stored pixels must show every photo upright through the recipe with the
#   call of the EXIF table's "points, y down" column, one that turns them
#   with no call (M the identity); the pixbuf's "orientation" option must
#   be the photo's tag;
# - the fit, for the quarter-turned values (5 to 8): in the points reading
#   it is a letterbox fit, the picture whole, undistorted and centred, so
#   in a frame 40 pixels wider than the upright photo, the frame's middle
#   must be the photo upright; without the fit the photo is stretched
#   across the frame, and the middle must not be;
# - GTK 4.8's two faults the guide warns of, asserted as such so that the
#   test fails when GTK changes: M's numbers through gsk_transform_matrix
#   (the same map as the recipe's transform, within float rounding) paint
#   every pixel pink, and without gtk_init_check the first node aborts the
#   program; the recipe's own outputs have no pink pixel;
# - the recipe, on the stored pixels, with each other column of the EXIF
#   table where its call differs, and on the controls (stored as one of 6/8
#   or 5/7, tagged as the other) by every loader, must not show it upright.
# usage: gtk_test.sh SHOW CHECKER GUIDE PHOTOS OUTPUT
set -uo pipefail
show=$1 checker=$2 guide=$3 photos=$4 output=$5
export LC_ALL=C
unset LANGUAGE DISPLAY WAYLAND_DISPLAY
# shellcheck source=tests/toolkits/guide_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/guide_checks.sh"

texture=gdk_texture_new_from_filename
pixbuf=gdk_pixbuf_new_from_file
texture_claim=$(decoder_claim "$texture") || {
  echo "FAIL: no one row of the guide's decoder table for $texture"
  exit 1
}
pixbuf_claim=$(decoder_claim "$pixbuf") || {
  echo "FAIL: no one row of the guide's decoder table for $pixbuf"
  exit 1
}
# The function the pixbuf's row says turns it: "only through `NAME`".
turner=$(sed -n 's/^only through `\([a-z_]*\)`.*/\1/p' <<<"$pixbuf_claim")
[ -n "$turner" ] || {
  echo "FAIL: the guide's row for $pixbuf names no function that turns the pixbuf: $pixbuf_claim"
  exit 1
}
declare -A turns=([$turner]=yes)
for loader in "$texture:$texture_claim" "$pixbuf:$pixbuf_claim"; do
  turns[${loader%%:*}]=$(claim_turns "${loader#*:}") || {
    echo "FAIL: the guide's row for ${loader%%:*} says neither yes nor never: ${loader#*:}"
    exit 1
  }
done
loaders=("$texture" "$pixbuf" "$turner")

# draw EXPECT NAME SHAPE LOADER PHOTO TO_DEGREES MIRROR_MODE [OPTIONS...]
draw() {
  local png="$output/$2.png" report
  report=$("$show" "${@:8}" "$4" "$photos/$5" "$png" "$6" "$7") || {
    fail "$2: orvane-gtk-show failed"
    judged_upright=0
    return
  }
  [[ "$report" =~ ^0\ of\ [0-9]+\ pixels\ pink$ ]] || fail "$2: $report"
  judge "$1" "$2" "$3" "$png"
}

# pink NAME LOADER PHOTO TO_DEGREES MIRROR_MODE [OPTIONS...]: drawn through
# gsk_transform_matrix, every pixel must be pink.
pink() {
  local report
  report=$("$show" --through-matrix "${@:6}" "$2" "$photos/$3" "$output/matrix-$1.png" "$4" "$5") || {
    fail "matrix-$1: orvane-gtk-show failed"
    return
  }
  [[ "$report" =~ differs\ from\ the\ six\ numbers\ by\ ([^$'\n']+) ]] &&
    awk -v d="${BASH_REMATCH[1]}" 'BEGIN { exit !(d < 0.001) }' ||
    fail "matrix-$1: the recipe's transform is not the cairo recipe's numbers: $report"
  if [[ "$report" =~ ([0-9]+)\ of\ ([0-9]+)\ pixels\ pink ]] &&
    [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ]; then
    all_pink=$((all_pink + 1))
  else
    fail "matrix-$1: not every pixel pink through gsk_transform_matrix: $report"
  fi
}
all_pink=0

# Without gtk_init_check, GTK 4.8 aborts at the snapshot's first node.
"$show" --no-init "$texture" "$photos/landscape-6.jpg" "$output/no-init.png" 90 0 \
  >"$output/no-init.log" 2>&1
status=$?
[ "$status" -gt 128 ] && grep -q 'gsk_render_node_alloc' "$output/no-init.log" ||
  fail "without gtk_init_check: exit $status, not GSK's abort: $(head -c 300 "$output/no-init.log")"

declare -A upright=() cases=()
for shape in landscape portrait; do
  for value in 1 2 3 4 5 6 7 8; do
    photo=$shape-$value.jpg
    option=$("$show" --orientation-option "$photos/$photo")
    [ "$option" = "$value" ] || fail "$photo: the pixbuf's orientation option is '$option'"
    read -ra call <<<"$(exif_call "points, y down" "$value")"
    [ "${#call[@]}" -eq 2 ] || {
      fail "no call for EXIF $value in the column 'points, y down'"
      continue
    }
    for loader in "${loaders[@]}"; do
      if [ "${turns[$loader]}" = yes ]; then
        draw upright "$loader-$shape-$value" "$shape" "$loader" "$photo" 0 0
      else
        draw upright "$loader-$shape-$value" "$shape" "$loader" "$photo" "${call[@]}"
      fi
      upright[$loader]=$((${upright[$loader]-0} + judged_upright))
    done
    pink "$shape-$value" "$texture" "$photo" "${call[@]}"
    if [ "$value" -ge 5 ]; then
      target=200x96
      [ "$shape" = landscape ] || target=136x160
      pink "fit-$shape-$value" "$texture" "$photo" "${call[@]}" --target "$target" --fit
      draw upright "fit-$shape-$value" "$shape" "$texture" "$photo" "${call[@]}" \
        --target "$target" --fit
      upright[fit]=$((${upright[fit]-0} + judged_upright))
      draw not-upright "stretched-$shape-$value" "$shape" "$texture" "$photo" "${call[@]}" \
        --target "$target"
      upright[stretched]=$((${upright[stretched]-0} + judged_upright))
    fi
    # The other columns, where their call differs, on the stored texture.
    for column in "${exif_columns[@]:1}"; do
      read -ra other <<<"$(exif_call "$column" "$value")"
      [ "${other[*]}" != "${call[*]}" ] || continue
      draw not-upright "column-${column//[, ]/}-$shape-$value" "$shape" "$texture" "$photo" \
        "${other[@]}"
      upright[$column]=$((${upright[$column]-0} + judged_upright))
      cases[$column]=$((${cases[$column]-0} + 1))
    done
  done
  for pair in 6:8 8:6 5:7 7:5; do
    stored=${pair%:*} tag=${pair#*:}
    photo=$shape-$stored-tagged-$tag.jpg
    option=$("$show" --orientation-option "$photos/$photo")
    [ "$option" = "$tag" ] || fail "$photo: the pixbuf's orientation option is '$option'"
    for loader in "${loaders[@]}"; do
      if [ "${turns[$loader]}" = yes ]; then
        draw not-upright "control-$loader-$shape-$stored-tagged-$tag" "$shape" "$loader" \
          "$photo" 0 0
      else
        read -ra call <<<"$(exif_call "points, y down" "$tag")"
        draw not-upright "control-$loader-$shape-$stored-tagged-$tag" "$shape" "$loader" \
          "$photo" "${call[@]}"
      fi
      upright[control]=$((${upright[control]-0} + judged_upright))
    done
  done
done

for loader in "${loaders[@]}"; do
  how="the 'points, y down' call"
  [ "${turns[$loader]}" = no ] || how="no call"
  echo "$loader: ${upright[$loader]} of 16 photos upright with $how"
done
echo "through gsk_transform_matrix: $all_pink of 24 all pink (16 photos, 8 fitted)"
echo "fitted into a wider frame, 5 to 8: ${upright[fit]} of 8 upright; stretched: ${upright[stretched]} of 8"
for column in "${exif_columns[@]:1}"; do
  echo "the '$column' column where it differs: ${upright[$column]-0} of ${cases[$column]-0} upright"
done
echo "controls (6/8, 5/7 exchanged, each loader): ${upright[control]} of 24 upright"
if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: GTK's loaders as the guide says, the GTK recipe upright on every photo, the other columns and the controls caught"
