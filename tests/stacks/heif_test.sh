#!/usr/bin/env bash
# The HEIF and AVIF stack (examples/stacks/heif/) on the tagged photos'
# patterns as HEIC and AVIF, stored as each orientation lays them out with
# the irot and imir that show them upright (orvane-stack-heif-photos, from
# the view tests' maker; 5 and 7 take the same two properties in the two
# orders), run as a process that has set the user's decimal-comma locale:
# and the same HEICs as libheif's own encoder writes them, given the
# orientation (ispe at the turned size, irot and imir before it):
# - in each kind, every photo upright, letterboxed into frames of other
#   shapes, and the controls (stored as one of 6/8 or 5/7, with the
#   properties of the other) not;
# - a variant that takes libheif's default decode, turned already, and
#   calls as well turns every photo but 1 twice: caught on 14 of 16 in
#   each kind;
# - an irot with reserved bits set (7) is refused, with the recipe's reason.
# usage: heif_test.sh SHOW TURNED_TWICE MAKER CHECKER GUIDE JPEGS OUTPUT PYTHON
set -uo pipefail
program=$1 turned_twice=$2 maker=$3 checker=$4 guide=$5 jpegs=$6 top=$7 python=$8
export LC_ALL=C
# The judge's control reads the JPEG photos; the checks then read HEIF ones.
photos=$jpegs output=$top
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

"$maker" "$top/files" || fail "the HEIC and AVIF photos cannot be made"
for kind in heic:heic avif:avif libheif:heic; do
  format=${kind#*:} photos="$top/files/${kind%:*}" output="$top/${kind%:*}"
  mkdir -p "$output"
  echo "${kind%:*}:"
  # The checks' photo names are the JPEGs'; the files are the HEIF ones.
  show() { in_user_locale "$program" "${2%.jpg}.$format" "$1" "${@:3}"; }
  check_photos
  show() { in_user_locale "$turned_twice" "${2%.jpg}.$format" "$1" "${@:3}"; }
  check_variant "libheif's turned decode called as well" 14
done

if in_user_locale "$program" "$top/files/reserved.heic" "$top/reserved.png" 2>"$top/reserved.txt"; then
  fail "an irot with reserved bits was shown"
elif ! grep -qx "heif_show: irot 7: its reserved bits must be 0" "$top/reserved.txt"; then
  fail "an irot with reserved bits: $(cat "$top/reserved.txt")"
else
  echo "an irot with reserved bits: refused"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the HEIF program upright on every HEIC and AVIF photo and letterboxed; the controls and the variant caught"
