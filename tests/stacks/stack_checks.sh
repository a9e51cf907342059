# shellcheck shell=bash disable=SC2154
# Sourced by the stacks' tests: one stack's whole program on the suite's
# tagged photos, judged by the toolkit tests' upright check. The sourcing
# script sets checker (orvane-test-photos), guide (docs/orientations.md),
# photos, output and python, and defines show OUT IN [WIDTHxHEIGHT], which
# runs the stack's program.
# shellcheck source=tests/toolkits/guide_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../toolkits/guide_checks.sh"

# in_user_locale COMMAND...: the command as a process that has set the
# user's decimal-comma locale itself (ORVANE_USER_LOCALE, preloaded).
in_user_locale() {
  LC_ALL=de_DE.UTF-8 LD_PRELOAD=${ORVANE_USER_LOCALE:?no user_locale module named} "$@"
}
frame_check="$(dirname "${BASH_SOURCE[0]}")/frame_check.py"

shapes=(landscape portrait)
# The upright size of each shape's photos.
declare -A upright_size=([landscape]="160 96" [portrait]="96 160")

# shown EXPECT NAME SHAPE PHOTO [WIDTHxHEIGHT]: runs the program and judges
# its picture (letterboxed into WIDTHxHEIGHT: its middle, the rest black).
# Sets judged_upright; edged to 1 if a line along an edge is black.
shown() {
  local expect=$1 name=$2 shape=$3 photo=$4 png="$output/$2.png" size
  judged_upright=0 edged=0 ran=0
  show "$png" "$photos/$photo" "${@:5}" || {
    fail "$name: the program failed"
    return
  }
  ran=1
  if [ "$#" -ge 5 ]; then
    read -ra size <<<"${upright_size[$shape]}"
    "$python" "$frame_check" middle "$png" "${size[@]}" "$output/$name-middle.png" || {
      fail "$name: not letterboxed"
      return
    }
    png="$output/$name-middle.png"
  fi
  judge "$expect" "$name" "$shape" "$png"
  "$python" "$frame_check" edges "$png" >/dev/null || edged=1
}

# check_photos: every tagged photo upright, with no black edge line, and
# letterboxed into a frame wider and one taller than the upright photo;
# the controls (stored as one of 6/8 or 5/7, tagged as the other) not.
check_photos() {
  local shape value upright=0 letterboxed=0 controls=0 size pair
  for shape in "${shapes[@]}"; do
    read -ra size <<<"${upright_size[$shape]}"
    for value in 1 2 3 4 5 6 7 8; do
      shown upright "$shape-$value" "$shape" "$shape-$value.jpg"
      upright=$((upright + judged_upright))
      [ "$edged" = 0 ] || fail "$shape-$value: a black line along an edge"
      for frame in "$((size[0] + 40))x${size[1]}" "${size[0]}x$((size[1] + 40))"; do
        shown upright "letterbox-$shape-$value-$frame" "$shape" "$shape-$value.jpg" "$frame"
        letterboxed=$((letterboxed + judged_upright))
      done
    done
    for pair in 6:8 8:6 5:7 7:5; do
      shown not-upright "control-$shape-${pair%:*}-tagged-${pair#*:}" "$shape" \
        "$shape-${pair%:*}-tagged-${pair#*:}.jpg"
      controls=$((controls + judged_upright))
    done
  done
  echo "$upright of 16 photos upright; letterboxed into wider and taller frames: $letterboxed of 32; controls: $controls of 8 upright"
}

# check_variant NAME EXPECTED: the program with a planted fault (show runs
# it now) must be caught, by the judge or by a black edge line, on exactly
# EXPECTED of the 16 photos.
check_variant() {
  local shape value caught=0 before=$failures ran_all=1
  for shape in "${shapes[@]}"; do
    for value in 1 2 3 4 5 6 7 8; do
      shown upright "variant-$shape-$value" "$shape" "$shape-$value.jpg" >/dev/null
      [ "$ran" = 1 ] || ran_all=0
      [ "$judged_upright" = 1 ] && [ "$edged" = 0 ] || caught=$((caught + 1))
    done
  done
  # The judge's verdicts here are what the variant is for, not failures.
  failures=$before
  echo "$1: caught on $caught of 16 photos"
  [ "$ran_all" = 1 ] || fail "$1: the variant did not run on every photo"
  [ "$caught" = "$2" ] || fail "$1: caught on $caught of 16 photos, not $2"
}

# check_unread NAME COMMAND...: COMMAND IN OUT (a variant that calls in the
# user's decimal-comma locale and reads only ".") must stop on every photo
# with "not nine numbers: 'TEXT'", TEXT in the comma locale.
check_unread() {
  local name=$1 shape value unread=0
  shift
  for shape in "${shapes[@]}"; do
    for value in 1 2 3 4 5 6 7 8; do
      "$@" "$photos/$shape-$value.jpg" "$output/locale-$shape-$value.png" \
        2>"$output/locale-$shape-$value.txt" ||
        ! grep -qE "not nine numbers: '-?[0-9]+,[0-9]{6}," "$output/locale-$shape-$value.txt" ||
        unread=$((unread + 1))
    done
  done
  echo "$name: no numbers read on $unread of 16 photos"
  [ "$unread" = 16 ] || fail "$name: no numbers read on $unread of 16, not 16"
}
