#!/usr/bin/env bash
# The libav stack (examples/stacks/libav/) on the kit's 28 videos, run as a
# process that has set the user's decimal-comma locale, each drawing judged
# by the kit's judge (orvane-kit-judge: the upright picture, its one-pixel
# edge sharp):
# - every video upright at its first frame and at its last (frame 9, where
#   only the held message says how a message-N file lies), and letterboxed
#   into a frame wider and one taller than the upright picture;
# - the judge's control: look-1.png upright, look-2.png to look-8.png not;
# - a variant that drops the frame's side data (only the stream's matrix
#   read) shows message-2 to message-8 as stored, each its own look N: 7 of
#   28 (message-1 has no turn to miss);
# - a variant that reads no stream's matrix (a bare stream) shows matrix-2
#   to matrix-8, .mp4 and .mov, and roll-3, 6 and 8 as stored: 17 of 28;
# - a variant that holds no message past its frame is right at frame 0 and
#   shows message-2 to message-8 as stored at frame 9: 7 of 28.
# usage: libav_test.sh SHOW STREAM_ONLY FRAME_ONLY UNHELD JUDGE KIT OUTPUT PYTHON
set -uo pipefail
program=$1 stream_only=$2 frame_only=$3 unheld=$4 judge=$5 kit=$6 output=$7 python=$8
export LC_ALL=C
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

videos=()
for kind in matrix-%d.mp4 matrix-%d.mov message-%d.mp4; do
  for value in 1 2 3 4 5 6 7 8; do
    # shellcheck disable=SC2059
    videos+=("$(printf "$kind" "$value")")
  done
done
videos+=(roll-1.webm roll-3.webm roll-6.webm roll-8.webm)
[ "${#videos[@]}" = 28 ] || fail "${#videos[@]} videos, not 28"
for video in "${videos[@]}"; do
  [ -f "$kit/$video" ] || fail "the kit has no $video"
done

tolerance=8 # a look within this of each channel: video's colours come back a little off
# look PNG: the kit's look PNG shows (0 for none); fails if the judge cannot read it.
look() { "$judge" look "$1" "$tolerance" || fail "$1: the judge cannot read it"; }

# drawn PROGRAM NAME VIDEO [ARGS...]: runs PROGRAM on the kit's VIDEO in the
# user's locale into NAME.png; sets ran and upright (1 or 0).
drawn() {
  local program=$1 png="$output/$2.png" video=$3
  ran=0 upright=0
  in_user_locale "$program" "${@:4}" "$kit/$video" "$png" 2>"$output/$2.txt" || return 0
  ran=1
  "$judge" upright "$png" >"$output/$2.verdict" && upright=1
}

# The program: 28 videos at frames 0 and 9, and 28 letterboxed twice.
count=0 letterboxed=0
for video in "${videos[@]}"; do
  for frame in 0 9; do
    drawn "$program" "$video-frame-$frame" "$video" --frame "$frame"
    [ "$upright" = 1 ] || fail "$video, frame $frame: $(cat "$output/$video-frame-$frame".{txt,verdict} 2>/dev/null)"
    count=$((count + upright))
  done
  for frame in 264x160 224x200; do
    name="$video-letterbox-$frame"
    if in_user_locale "$program" "$kit/$video" "$output/$name.png" "$frame" 2>"$output/$name.txt" &&
      "$python" "$frame_check" middle "$output/$name.png" 224 160 "$output/$name-middle.png" &&
      "$judge" upright "$output/$name-middle.png"; then
      letterboxed=$((letterboxed + 1))
    else
      fail "$name: not upright, letterboxed"
    fi
  done
done
echo "the program: upright on $count of 56 (28 videos, frames 0 and 9), letterboxed on $letterboxed of 56"

# The judge's control: each stored look is what a player that turns
# nothing shows; only the upright one may pass, and each is its own look.
for value in 1 2 3 4 5 6 7 8; do
  verdict=0
  "$judge" upright "$kit/look-$value.png" >/dev/null && verdict=1
  [ "$verdict" = "$([ "$value" = 1 ] && echo 1 || echo 0)" ] ||
    fail "the judge takes look-$value.png for upright: $verdict"
  [ "$(look "$kit/look-$value.png")" = "$value" ] || fail "look-$value.png is not look $value"
done

# check_variant NAME PROGRAM EXPECTED FRAME: the variant at FRAME must be
# caught on exactly the videos EXPECTED names, each shown as its stored
# look N, and be upright on the rest.
check_variant() {
  local name=$1 variant=$2 expected=$3 frame=$4 video value caught=() want
  for video in "${videos[@]}"; do
    drawn "$variant" "$name-$video" "$video" --frame "$frame"
    [ "$ran" = 1 ] || fail "$name: did not run on $video: $(cat "$output/$name-$video.txt")"
    [ "$upright" = 1 ] && continue
    caught+=("$video")
    value=${video%%.*} value=${value##*-}
    want=$(look "$output/$name-$video.png")
    [ "$want" = "$value" ] || fail "$name: $video shows look $want, not its stored look $value"
  done
  echo "$name: caught on ${#caught[@]} of 28: ${caught[*]}"
  [ "${caught[*]}" = "$expected" ] || fail "$name: caught on '${caught[*]}', not '$expected'"
}
messages="message-2.mp4 message-3.mp4 message-4.mp4 message-5.mp4 message-6.mp4 message-7.mp4 message-8.mp4"
matrices=""
for value in 2 3 4 5 6 7 8; do matrices+="matrix-$value.mp4 "; done
for value in 2 3 4 5 6 7 8; do matrices+="matrix-$value.mov "; done
check_variant "the stream's matrix only" "$stream_only" "$messages" 0
check_variant "the frame's side data only" "$frame_only" "${matrices}roll-3.webm roll-6.webm roll-8.webm" 0
check_variant "no message held" "$unheld" "" 0
check_variant "no message held, frame 9" "$unheld" "$messages" 9

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the libav program upright on every kit video, at frames 0 and 9, and letterboxed; the judge's control and the three variants caught"
