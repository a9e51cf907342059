#!/usr/bin/env bash
# The guide where it is installed: every file it links to or shows is
# beside it, where its relative links lead, and every link into it names one
# of its headings (guide_links.py). Controls, each in a copy of the guide's
# folder: with any one of the files it names taken away, and with a link to
# a heading it does not have, the check must fail and name the fault.
# usage: check_guide.sh PYTHON CMARK_GFM GUIDE SCRATCH
set -euo pipefail
export LC_ALL=C
unset LANGUAGE

python=$1 cmark=$2 guide=$3 scratch=$4
check="$(dirname "${BASH_SOURCE[0]}")/guide_links.py"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

[ -f "$guide" ] || {
  echo "FAIL: no guide at $guide"
  exit 1
}
if report=$("$python" "$check" "$cmark" "$guide"); then
  echo "ok:   $report"
else
  echo "$report"
  fail "the guide's links and pictures, where it is installed"
fi

mapfile -t named < <("$python" "$check" --named "$cmark" "$guide")
[ "${#named[@]}" -gt 0 ] || fail "the guide names no file, so no control can take one away"

folder=$(dirname "$guide")
name=$(basename "$guide")
copy="$scratch/guide"
# control GUIDE_COPY WHAT PATTERN: the check on the copy must fail with a
# line that matches PATTERN.
control() {
  local report
  if report=$("$python" "$check" "$cmark" "$1"); then
    fail "control not caught: $2"
  elif grep -qE "^FAIL: .*$3" <<<"$report"; then
    echo "ok:   control caught: $2"
  else
    echo "$report"
    fail "control failed, but not as: $2"
  fi
}
for file in "${named[@]}"; do
  rm -rf "$copy"
  mkdir -p "$scratch"
  cp -a "$folder" "$copy"
  rm -f "$copy/$file"
  control "$copy/$name" "$file taken away" "no file $copy/$file\$"
done
rm -rf "$copy"
cp -a "$folder" "$copy"
printf '\nSee [nowhere](#a-heading-the-guide-does-not-have).\n' >>"$copy/$name"
control "$copy/$name" "a link to a heading it does not have" \
  "#a-heading-the-guide-does-not-have: no heading has that anchor"
rm -rf "$copy"

[ "$failures" -eq 0 ] || exit 1
