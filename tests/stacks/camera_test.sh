#!/usr/bin/env bash
# The camera stack (examples/stacks/camera/) on frames in memory: each of
# the suite's tagged photos as its stored pixels (ffmpeg with -noautorotate)
# in raw YUYV, RGB24 and XRGB32, handed to the programs' --frame mode with
# the driver's reading that gives frames of the photo's tag, run as a
# process that has set the user's decimal-comma locale. A build machine has
# no camera: the capture paths are compiled, not run.
# - V4L2: every photo upright, letterboxed into frames of other shapes, the
#   controls not, once with the rows 0 and 90 of the guide's V4L2 table
#   (YUYV) and once with 180 and 270 (RGB24): all sixteen cells; rotations
#   outside 0..359 or in no row as the guide says;
# - the V4L2 variant that takes the rotation clockwise is caught on the
#   photos of the 90 or 270 row, 5 to 8 or 1 to 4 of each shape: 8 of 16;
# - libcamera: the transform that validate() would hand back, the inverse
#   of the guide's vocabulary column for the photo's tag, shown upright;
# - the libcamera variant that shows by that transform rather than by its
#   inverse is caught where the two differ, Rot90 and Rot270: 6 and 8 of
#   each shape, 4 of 16.
# usage: camera_test.sh V4L2 V4L2_CLOCKWISE LIBCAMERA LIBCAMERA_FORWARD CHECKER GUIDE PHOTOS OUTPUT PYTHON FFMPEG
set -uo pipefail
v4l2=$1 v4l2_clockwise=$2 libcamera=$3 libcamera_forward=$4 checker=$5 guide=$6 photos=$7
output=$8 python=$9 ffmpeg=${10}
export LC_ALL=C
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

# The photos' stored pixels as raw frames, as a camera's buffer holds them.
frames="$output/frames"
mkdir -p "$frames"
declare -A pix_fmt=([YUYV]=yuyv422 [RGB24]=rgb24 [XRGB32]=bgr0)
for photo in "$photos"/*.jpg; do
  name=$(basename "$photo" .jpg)
  for format in "${!pix_fmt[@]}"; do
    "$ffmpeg" -v error -y -noautorotate -i "$photo" -f rawvideo -pix_fmt "${pix_fmt[$format]}" \
      "$frames/$name.$format" || fail "$name: no $format frame"
  done
done

# stored_size PHOTO: the stored WIDTHxHEIGHT of a photo named SHAPE-STORED[-tagged-TAG].jpg.
stored_size() {
  local name shape stored size
  name=$(basename "$1" .jpg) shape=${name%%-*}
  stored=${name#*-} stored=${stored%%-*}
  read -ra size <<<"${upright_size[$shape]}"
  [ "$stored" -lt 5 ] && echo "${size[0]}x${size[1]}" || echo "${size[1]}x${size[0]}"
}
# tag_of PHOTO: the orientation the photo is tagged with, the last number of its name.
tag_of() {
  local name
  name=$(basename "$1" .jpg)
  echo "${name##*-}"
}

# v4l2_reading ORIENTATION "ROTATION...": "ROTATION HFLIP VFLIP", the cell
# of the guide's V4L2 table, in one of those rows, that gives frames of that
# orientation.
v4l2_reading() {
  awk -F'|' -v value="$1" -v rows=" $2 " '
    /^\| sensor rotation \|/ { at = 1; next }
    at && !/^\|/ { exit }
    at && index(rows, " " ($2 + 0) " ") && $2 ~ /[0-9]/ {
      for (i = 3; i <= 6; ++i) if ($i + 0 == value) { print $2 + 0, (i == 4 || i == 6), (i >= 5); exit }
    }' "$guide"
}
v4l2_show() { # PROGRAM FORMAT ROWS OUT IN [WIDTHxHEIGHT]
  local reading
  read -ra reading <<<"$(v4l2_reading "$(tag_of "$5")" "$3")"
  [ "${#reading[@]}" = 3 ] || {
    echo "no cell of the V4L2 table for $5 in the rows $3"
    return 1
  }
  in_user_locale "$1" --frame "$frames/$(basename "$5" .jpg).$2" "$2" "$(stored_size "$5")" \
    --rotation "${reading[0]}" --hflip "${reading[1]}" --vflip "${reading[2]}" "$4" "${@:6}"
}

show() { v4l2_show "$v4l2" YUYV "0 90" "$@"; }
check_photos
show() { v4l2_show "$v4l2" RGB24 "180 270" "$@"; }
check_photos
show() { v4l2_show "$v4l2_clockwise" YUYV "0 90" "$@"; }
check_variant "V4L2, the rotation taken clockwise, rows 0 and 90" 8
show() { v4l2_show "$v4l2_clockwise" RGB24 "180 270" "$@"; }
check_variant "V4L2, the rotation taken clockwise, rows 180 and 270" 8

# A rotation outside 0..359 is brought into it; one in no row is taken as
# 0, the frames shown with only the flips undone. ROTATION HFLIP VFLIP PHOTO.
for case in "-90 0 0 6" "450 0 0 8" "630 1 1 8" "45 0 0 1" "45 1 0 2" "-45 0 1 4"; do
  read -r rotation hflip vflip value <<<"$case"
  for shape in "${shapes[@]}"; do
    name="rotation-$rotation-$hflip-$vflip-$shape-$value"
    in_user_locale "$v4l2" --frame "$frames/$shape-$value.RGB24" RGB24 \
      "$(stored_size "$shape-$value.jpg")" --rotation "$rotation" --hflip "$hflip" --vflip "$vflip" \
      "$output/$name.png" || fail "$name: the program failed"
    judge upright "$name" "$shape" "$output/$name.png"
  done
done

# The transform validate() hands back, for frames of each orientation: the
# inverse of the vocabulary table's libcamera column (the frames are the
# upright picture with it applied), in transformToString's spelling.
declare -A spelled=([Identity]=identity [HFlip]=hflip [VFlip]=vflip [Rot180]=hvflip
  [Transpose]=transpose [Rot90]=rot90 [Rot270]=rot270 [Rot180Transpose]=rot180transpose)
declare -A inverse=([Rot90]=Rot270 [Rot270]=Rot90)
handed_back() {
  local shows
  shows=$(awk -F'|' -v value="$1" '
    /^\| EXIF \| MP4/ { for (i = 2; i < NF; ++i) if ($i ~ /^ *libcamera Transform *$/) at = i; next }
    at && $2 + 0 == value && $2 ~ /[0-9]/ { cell = $at; sub(/^ */, "", cell); sub(/ .*/, "", cell); print cell; exit }
  ' "$guide")
  echo "${spelled[${inverse[$shows]-$shows}]-}"
}
# The Rotation of a camera whose frames, as the sensor reads them out, are
# of that orientation (the V4L2 table's column without flips); the
# mirrored ones come from a pipeline's flip on a camera mounted at 0.
declare -A rotation_of=([1]=0 [3]=180 [6]=270 [8]=90)
libcamera_show() { # PROGRAM OUT IN [WIDTHxHEIGHT]
  local tag transform
  tag=$(tag_of "$3")
  transform=$(handed_back "$tag")
  [ -n "$transform" ] || {
    echo "no libcamera Transform in the guide for $tag"
    return 1
  }
  in_user_locale "$1" --frame "$frames/$(basename "$3" .jpg).XRGB32" XRGB32 \
    "$(stored_size "$3")" --rotation "${rotation_of[$tag]-0}" --transform "$transform" "$2" \
    "${@:4}" 2>>"$output/libcamera.txt"
}
show() { libcamera_show "$libcamera" "$@"; }
check_photos
show() { libcamera_show "$libcamera_forward" "$@"; }
check_variant "libcamera, shown by transform rather than -transform" 4

# A Rotation that is not a multiple of 90 has no Transform: the program
# says so, and shows what the pipeline handed over by the transform alone.
for shape in "${shapes[@]}"; do
  in_user_locale "$libcamera" --frame "$frames/$shape-1.XRGB32" XRGB32 \
    "$(stored_size "$shape-1.jpg")" --rotation 45 --transform identity \
    "$output/libcamera-45-$shape.png" 2>"$output/libcamera-45-$shape.txt" ||
    fail "libcamera Rotation 45, $shape: the program failed"
  judge upright "libcamera Rotation 45, $shape" "$shape" "$output/libcamera-45-$shape.png"
  grep -q "not a multiple of 90" "$output/libcamera-45-$shape.txt" ||
    fail "libcamera Rotation 45, $shape: not said to have no Transform"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the V4L2 program upright on all sixteen cells of the table and letterboxed, the libcamera program on every transform handed back; the controls and both variants caught"
