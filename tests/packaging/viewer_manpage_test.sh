#!/usr/bin/env bash
# The manual page orvane-view(1), as the viewer's package ships it: mandoc
# finds nothing to complain of; its options are the ones `--help` lists,
# with the same ranges; it quotes the thumbnailer entry's command word for
# word; its size limits are the viewer's; and its exit statuses are the ones the viewer gives for help, a
# wrong command line and a file it cannot show.
# usage: viewer_manpage_test.sh MANPAGE VIEWER THUMBNAILER VIEW_H SCRATCH [EMULATOR...]
set -euo pipefail
# mandoc's output is read as the C locale writes it.
export LC_ALL=C
unset LANGUAGE

page=$1 viewer=$2 entry=$3 view_h=$4 scratch=$5
shift 5
emulator=("$@")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok:   $*"; }
expect_eq() { # expect_eq WHAT GOT WANT
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: got '$2', want '$3'"; fi
}

rm -rf "$scratch"
mkdir -p "$scratch"

if lint=$(mandoc -T lint -W style "$page" 2>&1) && [ -z "$lint" ]; then
  pass "mandoc -T lint -W style reports nothing"
else
  fail "mandoc -T lint: $lint"
fi

text=$(mandoc -T ascii -O width=200 "$page" | col -bx)
section() { awk -v name="$1" '/^[A-Z][A-Z ]*$/ { on = ($0 == name); next } on' <<<"$text"; }

# The options: each tag of the page's OPTIONS (its first word) against each
# option `--help` lists; --help itself and the -- that ends the options are
# the page's alone.
help=$("${emulator[@]}" "$viewer" --help)
help_options=$(grep -oE '^  --[a-z-]+' <<<"$help" | tr -d ' ' | sort)
page_options=$(section OPTIONS | grep -oE '^       --[a-z-]*' | tr -d ' ' |
  grep -vx -e '--help' -e '--' | sort)
if [ -z "$help_options" ]; then
  fail "--help lists no option"
else
  expect_eq "the page's options are those --help lists" "$(tr '\n' ' ' <<<"$page_options")" \
    "$(tr '\n' ' ' <<<"$help_options")"
fi
for tag in --help --; do
  if section OPTIONS | grep -qE "^ {7}$tag( |\$)"; then
    pass "the page describes $tag"
  else
    fail "the page does not describe $tag"
  fi
done
# The ranges --help gives are the page's too.
while read -r range; do
  if grep -qF -- "$range" <<<"$(section OPTIONS | tr -s ' \n' '  ')"; then
    pass "the page gives the range '$range'"
  else
    fail "the page's options do not give the range '$range' that --help does"
  fi
done < <(tr -s ' \n' '  ' <<<"$help" | grep -oE '\(?[0-9]+ to [0-9]+\)?|\(0, 90, 180, 270\)' |
  tr -d '()' | sort -u)

# The entry's command, word for word.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
if [ -n "$exec_line" ] && section FILES | sed 's/^ *//' | grep -qxF "$exec_line"; then
  pass "the page quotes the entry's command: $exec_line"
else
  fail "the page's FILES does not quote the entry's command '$exec_line'"
fi

# The exit statuses the page lists, and the viewer's own for each case.
expect_eq "the page's exit statuses" "$(section 'EXIT STATUS' | grep -oE '^       [0-9]+( |$)' |
  tr -d ' ' | tr '\n' ' ')" "0 1 2 "
status_of() { # status_of ARG...: the viewer's exit status
  local status=0
  "${emulator[@]}" "$viewer" "$@" >/dev/null 2>&1 || status=$?
  echo "$status"
}
printf 'not a picture\n' >"$scratch/not-a-picture.txt"
expect_eq "exit status of --help" "$(status_of --help)" 0
expect_eq "exit status of an unknown option" "$(status_of --no-such-option in out.png)" 2
expect_eq "exit status of --size 8193" "$(status_of --size 8193 in.jpg out.png)" 2
expect_eq "exit status of a missing output" "$(status_of in.jpg)" 2
expect_eq "exit status of a file that is no picture" \
  "$(status_of -- "$scratch/not-a-picture.txt" "$scratch/out.png")" 1
expect_eq "exit status of a missing input" \
  "$(status_of -- "$scratch/missing.jpg" "$scratch/out.png")" 1

# The size limits the page gives are the viewer's own (viewer/view.h).
limits=$(section LIMITS | tr -s ' \n' '  ')
photo_side=$(sed -n 's/.*view_max_photo_side = \([0-9]*\).*/\1/p' "$view_h")
frame_side=$(sed -n 's/.*view_max_side = \([0-9]*\).*/\1/p' "$view_h")
for phrase in "Either side of a photo may be at most ${photo_side:-?} pixels" \
  "a video frame, as displayed, at most ${frame_side:-?};"; do
  if [ -n "$photo_side" ] && [ -n "$frame_side" ] && grep -qF "$phrase" <<<"$limits"; then
    pass "LIMITS: $phrase"
  else
    fail "LIMITS does not say '$phrase'"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all manual page checks passed"
