#!/usr/bin/env bash
# The Node.js stack (examples/stacks/node/) on the suite's tagged photos:
# - what the guide's decoder table says of jpeg-js, sharp and jimp, and
#   that sharp's .rotate() turns the picture;
# - the program, run under a decimal-comma locale that the process has
#   set (node_harness.js): every photo upright, letterboxed into frames of
#   other shapes, the controls not, and the library's every block freed;
# - its variants: the text as koffi's string (the block lost on every
#   photo), the call in the process's locale (no numbers read on any), and
#   the EXIF reader blind to big-endian files (wrong on 3, 5 and 7 of each
#   shape, which the suite's photos store big-endian).
# usage: node_test.sh NODE FOLDER VARIANTS CHECKER GUIDE PHOTOS OUTPUT PYTHON LIBRARY LOCPATH
set -uo pipefail
node=$1 folder=$2 variants=$3 checker=$4 guide=$5 photos=$6 output=$7 python=$8
export LC_ALL=C ORVANE_LIBRARY=$9 LOCPATH=${10} NODE_PATH=$2/node_modules
if [ ! -e "$folder/node_modules/.package-lock.json" ]; then
  echo "FAIL: $folder/node_modules is not installed: scripts/deps.sh stacks"
  exit 1
fi
harness="$(dirname "${BASH_SOURCE[0]}")/node_harness.js"
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

names=()
for shape in "${shapes[@]}"; do
  for value in 1 2 3 4 5 6 7 8; do names+=("$shape-$value"); done
done
"$node" "$(dirname "${BASH_SOURCE[0]}")/node_decoders.js" "$photos" "$output" "${names[@]}" ||
  fail "the loaders failed"
for entry in "jpeg-js:jpeg-js" "sharp:sharp" "jimp:jimp" "sharp-rotate:"; do
  loader=${entry%%:*} row=${entry#*:} turns=yes
  if [ -n "$row" ]; then
    claim=$(decoder_claim "$row") && turns=$(claim_turns "$claim") || {
      fail "the guide's decoder table has no one row for $row that says yes, never or only through"
      continue
    }
  fi
  upright=0
  for name in "${names[@]}"; do
    png="$output/$loader-$name.png" value=${name##*-} shape=${name%-*}
    if [ "$turns" = yes ] || [ "$value" = 1 ]; then
      judge upright "$loader $name" "$shape" "$png"
    elif [ "$value" -le 4 ]; then
      judge not-upright "$loader $name" "$shape" "$png"
    else
      [[ "$("$checker" check "$shape" "$png")" == *", not the upright "* ]] ||
        fail "$loader $name: not the stored size"
    fi
    upright=$((upright + judged_upright))
  done
  echo "$loader: turns by the tag: $turns; $upright of 16 upright"
done

# run PROGRAM REPORT OUT IN [SIZE]: the program as a process in the user's
# decimal-comma locale holds it.
run() {
  LC_ALL=de_DE.UTF-8 "$node" "$harness" --user-locale "$2" "$1" "$4" "$3" "${@:5}"
}
show() {
  local report="$output/blocks.txt"
  rm -f "$report"
  run "$folder/show.js" "$report" "$@" || return
  [ "$(cat "$report")" = "returned 1, freed 1, lost 0" ] ||
    fail "$2: the library's blocks: $(cat "$report" 2>/dev/null)"
}
check_photos

# The variants.
lost=0 unread=0
for name in "${names[@]}"; do
  report="$output/variant-blocks.txt"
  rm -f "$report"
  run "$variants/show_string.js" "$report" "$output/string-$name.png" "$photos/$name.jpg" &&
    [ "$(cat "$report")" = "returned 1, freed 0, lost 1" ] && lost=$((lost + 1))
  run "$variants/show_own_locale.js" "$output/locale-blocks.txt" "$output/locale-$name.png" \
    "$photos/$name.jpg" 2>"$output/locale-$name.txt" ||
    ! grep -qE "not nine numbers: '-?[0-9]+,[0-9]{6}," "$output/locale-$name.txt" || unread=$((unread + 1))
done
echo "the text as a string: the block lost on $lost of 16 photos"
echo "the call in the process's locale: no numbers read on $unread of 16 photos"
[ "$lost" = 16 ] || fail "the variant with a string return lost the block on $lost of 16 photos"
[ "$unread" = 16 ] || fail "the variant in the process's locale failed to read on $unread of 16"
show() { run "$variants/show_little_endian.js" "$output/variant-blocks.txt" "$@"; }
check_variant "the EXIF reader blind to big-endian files" 6

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: jpeg-js, sharp and jimp as the guide says; the Node.js program upright on every photo, letterboxed, every block freed; the controls and the variants caught"
