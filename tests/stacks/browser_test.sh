#!/usr/bin/env bash
# The browser stack (examples/stacks/browser/): show.html opened on the
# suite's tagged photos in headless Chromium and Firefox ESR, each started
# once, in the user's de_DE.UTF-8 (the browsers set the locale; the page
# reads no text of the library's), both canvases read back:
# - show.js holds the guide's canvas and WebGL recipes as they stand there;
# - in each browser, the 2D canvas (points, y down) and WebGL (lookup,
#   y down) upright on every photo, letterboxed into frames of other
#   shapes, the controls not;
# - a variant that draws the browser's own decode (no storedJpeg copy)
#   with the tag's matrix, turned twice: caught in both canvases on every
#   photo the browser turns, 2 to 8 of each shape, 14 of 16 (the tag's turn
#   on the upright picture is upright only for 1);
# - a variant that draws the 2D canvas with the WebGL call (the lookup
#   column): caught there on 6 and 8 of each shape, 4 of 16.
# usage: browser_test.sh NODE CHROMIUM FIREFOX FOLDER VARIANTS RECIPES CHECKER GUIDE PHOTOS OUTPUT PYTHON LOCPATH
set -uo pipefail
node=$1 chromium=$2 firefox=$3 folder=$4 variants=$5 recipes=$6 checker=$7 guide=$8 photos=$9
output=${10} python=${11} locpath=${12} root=${10}
export LC_ALL=C
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tests/stacks/stack_checks.sh
source "$here/stack_checks.sh"

# The recipes in show.js: each code line of the guide's block, comments
# and indentation left aside, in order and one after the other.
"$python" - "$folder/show.js" "$recipes/canvas_points.js" "$recipes/webgl_lookup.js" <<'CHECK' ||
import re, sys
def code(path):
    lines = (re.sub(r"\s*//.*$", "", line).strip() for line in open(path, encoding="utf-8"))
    return [line for line in lines if line]
program = code(sys.argv[1])
for recipe in sys.argv[2:]:
    want = code(recipe)
    if not any(program[i:i + len(want)] == want for i in range(len(program))):
        sys.exit(f"show.js does not hold {recipe.rsplit('/', 1)[-1]} as the guide has it")
CHECK
  fail "show.js: not the guide's recipes"

# The pictures the checks below ask for, "PAGE PHOTO [WIDTHxHEIGHT]", found
# by running the checks with a show that only writes down its arguments:
# every picture is then drawn in one start of each browser.
requests="$root/requests.txt"
: >"$requests"
(
  show() {
    echo "$page ${2##*/} ${3-}" >>"$requests"
    return 1
  }
  page=show
  check_photos
  page=decoded
  check_variant - 0
  page=lookup-canvas
  check_variant - 0
) >/dev/null
for kind in chromium firefox; do
  program=$chromium
  [ "$kind" = chromium ] || program=$firefox
  LC_ALL=de_DE.UTF-8 LOCPATH=$locpath "$node" "$here/browser_run.js" "$kind" "$program" \
    "$folder" "$variants" "$recipes" "$photos" "$root/$kind" <"$requests" || fail "$kind did not run the pages"
done

# drawn KIND PAGE READING OUT IN [WIDTHxHEIGHT]: the picture the browser drew.
drawn() {
  local name=${5##*/}
  cp "$root/$1/$2/${name%.jpg}${6:+-$6}-$3.png" "$4"
}
for kind in chromium firefox; do
  for reading in points lookup; do
    output=$root/$kind-$reading
    mkdir -p "$output"
    echo "$kind, $reading:"
    show() { drawn "$kind" show "$reading" "$@"; }
    check_photos
    show() { drawn "$kind" decoded "$reading" "$@"; }
    check_variant "$kind $reading: the browser's own decode, turned twice" 14
  done
  show() { drawn "$kind" lookup-canvas points "$@"; }
  check_variant "$kind points: the lookup column's call on the 2D canvas" 4
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the page upright on both canvases in Chromium and Firefox on every photo, letterboxed; the controls and the variants caught"
