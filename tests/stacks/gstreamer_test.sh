#!/usr/bin/env bash
# The GStreamer stack (examples/stacks/gstreamer/) on videos made from the
# suite's tagged photos: each photo's stored pixels as H.264 in MP4 (the
# ffmpeg program with -noautorotate, which otherwise turns a JPEG by its
# tag) with the track matrix of its orientation (orvane-track-matrix):
# - the program shows every video upright, letterboxed into frames of
#   other shapes, and the controls (stored as one of 6/8 or 5/7, the matrix
#   of the other) not;
# - videoflip video-direction=auto, as the guide's page says, shows every
#   orientation but 7 upright, and 7 as stored, which qtdemux does not tag;
# - played in a window (glimagesink, on the test's own display), every
#   video reaches its end;
# - the program with the "points, y down" call under its lookup drawing
#   must be caught on 6 and 8, 4 of the 16.
# usage: gstreamer_test.sh SHOW VARIANT TRACK_MATRIX CHECKER GUIDE PHOTOS OUTPUT PYTHON FFMPEG GST_LAUNCH
set -uo pipefail
program=$1 variant=$2 track_matrix=$3 checker=$4 guide=$5 stills=$6 output=$7 python=$8
ffmpeg=$9 gst_launch=${10}
export LC_ALL=C
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

# The track matrix's a, b, c, d that shows a frame stored as each
# orientation upright (display_matrix.h reads them back).
declare -A turn=([1]="1 0 0 1" [2]="-1 0 0 1" [3]="-1 0 0 -1" [4]="1 0 0 -1" [5]="0 1 1 0"
  [6]="0 1 -1 0" [7]="0 -1 -1 0" [8]="0 -1 1 0")
least() { # the least of 0 and the arguments
  local m=0 x
  for x; do [ "$x" -ge "$m" ] || m=$x; done
  echo "$m"
}
# video NAME STORED TAG SHAPE: NAME.mp4, the photo stored as STORED, with
# the matrix of TAG and the offset that keeps the frame in place.
video() {
  local a b c d w h one=65536
  read -r a b c d <<<"${turn[$3]}"
  read -r w h <<<"${upright_size[$4]}"
  [ "$2" -lt 5 ] || read -r h w <<<"${upright_size[$4]}"
  "$ffmpeg" -loglevel error -y -noautorotate -i "$stills/$1.jpg" -c:v libx264 -pix_fmt yuv420p \
    -frames:v 2 "$output/stored-$1.mp4" &&
    "$track_matrix" "$output/stored-$1.mp4" "$photos/$1.mp4" $((a * one)) $((b * one)) 0 \
      $((c * one)) $((d * one)) 0 $((-$(least $((a * w)) $((c * h)) $((a * w + c * h))) * one)) \
      $((-$(least $((b * w)) $((d * h)) $((b * w + d * h))) * one)) $((1 << 30)) ||
    fail "the video $1 cannot be made"
}
photos="$output/videos"
mkdir -p "$photos"
for shape in "${shapes[@]}"; do
  for value in 1 2 3 4 5 6 7 8; do video "$shape-$value" "$value" "$value" "$shape"; done
  for pair in 6:8 8:6 5:7 7:5; do
    video "$shape-${pair%:*}-tagged-${pair#*:}" "${pair%:*}" "${pair#*:}" "$shape"
  done
done

# The check's photo names are the videos' with .jpg.
show() { in_user_locale "$program" "${2%.jpg}.mp4" "$1" "${@:3}"; }
check_photos

upright=0
for shape in "${shapes[@]}"; do
  for value in 1 2 3 4 5 6 7 8; do
    png="$output/videoflip-$shape-$value.png"
    "$gst_launch" -q filesrc location="$photos/$shape-$value.mp4" ! qtdemux ! avdec_h264 ! \
      videoflip video-direction=auto ! videoconvert ! pngenc snapshot=true ! \
      filesink location="$png" >/dev/null || fail "videoflip $shape-$value: gst-launch failed"
    if [ "$value" != 7 ]; then
      judge upright "videoflip $shape-$value" "$shape" "$png"
      upright=$((upright + judged_upright))
    else
      [[ "$("$checker" check "$shape" "$png")" == *", not the upright "* ]] ||
        fail "videoflip $shape-7: not the stored size"
    fi
  done
done
echo "videoflip video-direction=auto: $upright of 14 upright, orientation 7 as stored"

played=0
for shape in "${shapes[@]}"; do
  for value in 1 5 7; do
    if in_user_locale "$program" "$photos/$shape-$value.mp4" 2>"$output/played-$shape-$value.txt"; then
      played=$((played + 1))
    else
      fail "played in a window, $shape-$value: $(head -c 300 "$output/played-$shape-$value.txt")"
    fi
  done
done
echo "played in a window to the end: $played of 6"

show() { in_user_locale "$variant" "${2%.jpg}.mp4" "$1" "${@:3}"; }
check_variant "the points column's call drawn as a lookup" 4

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the GStreamer program upright on all eight track matrices and letterboxed; videoflip as the page says; the controls and the variant caught"
