#!/usr/bin/env bash
# The guide's Vulkan recipe on lavapipe, on the suite's tagged photos, with
# the call the guide's EXIF table gives in its "lookup, y down" column: each
# must come out upright, and the controls (stored as one of 6/8 or 5/7,
# tagged as the other) must not. With the negative-height viewport the
# picture comes out mirrored top to bottom, whatever the call, unless the
# output point's y is negated as the guide says.
# usage: vulkan_test.sh SHOW CHECKER GUIDE PHOTOS OUTPUT
set -uo pipefail
show=$1 checker=$2 guide=$3 photos=$4 output=$5
export LC_ALL=C
unset LANGUAGE
# fail, exif_call and judge, as the toolkit tests have them.
# shellcheck source=tests/toolkits/guide_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../toolkits/guide_checks.sh"

# run EXPECT NAME SHAPE PHOTO COLUMN TAG [OPTIONS...]: EXPECT is upright,
# not-upright or turned-over.
run() {
  local expect=$1 name=$2 shape=$3 photo=$4 column=$5 tag=$6
  shift 6
  local args png="$output/$name.png"
  read -ra args <<<"$(exif_call "$column" "$tag")"
  [ "${#args[@]}" -eq 2 ] || {
    fail "no call for EXIF $tag in the column '$column'"
    return
  }
  "$show" "$@" "$photos/$photo" "$png" "${args[@]}" || {
    fail "$name: the renderer failed"
    return
  }
  judge "$expect" "$name" "$shape" "$png"
}

for shape in landscape portrait; do
  for value in 1 2 3 4 5 6 7 8; do
    photo=$shape-$value.jpg
    run upright "$shape-$value" "$shape" "$photo" "lookup, y down" "$value"
    run turned-over "negative-viewport-$shape-$value" "$shape" "$photo" "lookup, y down" "$value" \
      --negative-viewport
    run not-upright "negative-viewport-y-up-$shape-$value" "$shape" "$photo" "lookup, y up" \
      "$value" --negative-viewport
    run upright "negated-y-$shape-$value" "$shape" "$photo" "lookup, y down" "$value" \
      --negative-viewport --negated-y
  done
  for pair in 6:8 8:6 5:7 7:5; do
    stored=${pair%:*} tag=${pair#*:}
    run not-upright "control-$shape-$stored-tagged-$tag" "$shape" \
      "$shape-$stored-tagged-$tag.jpg" "lookup, y down" "$tag"
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the Vulkan recipe shows every photo upright; controls and the negative viewport caught"
