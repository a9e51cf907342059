#!/usr/bin/env bash
# The Python stack (examples/stacks/python/show.py) with each of its two
# backends on the suite's tagged photos, run as a process that has set the
# user's decimal-comma locale, as a GUI toolkit would:
# - with Pillow and with OpenCV, every photo upright, letterboxed into
#   frames of other shapes, the controls not;
# - OpenCV's imread without IMREAD_IGNORE_ORIENTATION turns the picture by
#   the tag and the call turns it again: caught on every photo but EXIF 1,
#   14 of 16, which is also what the guide's decoder table says of imread;
# - the lookup matrix in warpAffine without WARP_INVERSE_MAP is inverted
#   by OpenCV: 1 to 4 and 5 (a transpose) are their own inverse in pixels
#   and look right; 6 and 8 turn the wrong way, and 7, its own inverse in
#   -1..1, has its pixel offsets from the wrong one of the photo's two
#   sides: caught on 6, 7 and 8 of each shape, 6 of 16;
# - the text read with "." as the decimal mark reads no numbers on any.
# usage: python_test.sh SHOW VARIANTS CHECKER GUIDE PHOTOS OUTPUT PYTHON
set -uo pipefail
program=$1 variants=$2 checker=$3 guide=$4 photos=$5 base=$6 python=$7
export LC_ALL=C
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

for backend in pillow opencv; do
  output=$base/$backend
  mkdir -p "$output"
  show() { in_user_locale "$python" "$program" "$2" "$1" "${@:3}" --with "$backend"; }
  echo "with $backend:"
  check_photos
done

# The guide's decoder table on the two loaders, which the program and its
# first variant measure on every photo.
for decoder in "cv2.imread:yes" "Pillow:no"; do
  claim=$(decoder_claim "${decoder%:*}") || fail "no one row of the decoder table for ${decoder%:*}"
  [ "$(claim_turns "$claim")" = "${decoder#*:}" ] ||
    fail "the decoder table says of ${decoder%:*}: $claim"
done

output=$base/variants
mkdir -p "$output"
show() { in_user_locale "$python" "$variants/show_turned_twice.py" "$2" "$1" "${@:3}" --with opencv; }
check_variant "cv2.imread without IMREAD_IGNORE_ORIENTATION" 14
show() { in_user_locale "$python" "$variants/show_points.py" "$2" "$1" "${@:3}" --with opencv; }
check_variant "warpAffine without WARP_INVERSE_MAP" 6
check_unread 'the text read with "."' in_user_locale "$python" "$variants/show_point_mark.py"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the Python program upright on every photo and letterboxed with Pillow and with OpenCV; the controls and the variants caught"
