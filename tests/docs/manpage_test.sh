#!/usr/bin/env bash
# The manual page orvane_calculate(3): mandoc finds nothing to complain of,
# its synopsis declares the function exactly as the header does and names the
# header and the link flag, and its example builds against the library and
# prints what the page says it prints; each argument's paragraph says what
# the header's comment says of it.
# usage: manpage_test.sh MANPAGE HEADER LIBRARY_DIR SCRATCH CC [EMULATOR...]
set -euo pipefail
# mandoc's and the compiler's output is read as the C locale writes it.
export LC_ALL=C
unset LANGUAGE

page=$1 header=$2 libdir=$3 scratch=$4 cc=$5
shift 5
emulator=("$@")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok:   $*"; }

rm -rf "$scratch"
mkdir -p "$scratch"

# Every message, style included, counts.
if lint=$(mandoc -T lint -W style "$page" 2>&1) && [ -z "$lint" ]; then
  pass "mandoc -T lint -W style reports nothing"
else
  fail "mandoc -T lint: $lint"
fi

# The page as a reader sees it, one section after another.
text=$(mandoc -T ascii -O width=200 "$page" | col -b)
section() { awk -v name="$1" '/^[A-Z][A-Z ]*$/ { on = ($0 == name); next } on' <<<"$text"; }
synopsis=$(section SYNOPSIS)

# A declaration with its spacing made uniform: one space between words,
# none around punctuation.
normalise() { tr -s '[:space:]' ' ' | sed -E 's/ *([(),;*]) */\1/g; s/^ //; s/ $//'; }
declaration() { sed -n '/char \*orvane_calculate(/,/);/p' | normalise; }
from_page=$(declaration <<<"$synopsis")
from_header=$(sed 's/^ORVANE_API //' "$header" | declaration)
if [ -n "$from_header" ] && [ "$from_page" = "$from_header" ]; then
  pass "synopsis declares what the header declares: $from_header"
else
  fail "synopsis '$from_page' differs from the header's '$from_header'"
fi
if grep -qx ' *#include <orvane.h>' <<<"$synopsis"; then
  pass "synopsis includes <orvane.h>"
else
  fail "synopsis does not include <orvane.h>"
fi
if grep -q -- '-lliborvane' <<<"$(section LIBRARY)$synopsis"; then
  pass "the page names the link flag -lliborvane"
else
  fail "the page does not name -lliborvane"
fi

# Each argument's paragraph, as one line per argument, "NAME TEXT", with
# spacing made uniform and quotes around names dropped (the page sets names
# in italics instead).
prose() { sed "s/'\([a-z_]*\)'/\1/g" | tr -s '[:space:]' ' ' | sed 's/^ //; s/ $//'; }
from_header=$(sed -n '/^ \* Arguments:/,/^ \* Result:/p' "$header" | sed 's/^ \*//' |
  awk '/^ Result:/ { exit }
       /^   [a-z_]+  +[^ ]/ { if (name != "") print name "\t" body
                              name = $1; body = substr($0, index($0, $1) + length($1)); next }
       /^ *$/ { next }
       { body = body " " $0 }
       END { if (name != "") print name "\t" body }')
names=$(cut -f 1 <<<"$from_header" | tr '\n' ' ')
from_page=$(section DESCRIPTION | expand | awk -v names=" $names" '
  /^       [a-z_]+( |$)/ && index(names, " " $1 " ") { if (name != "") print name "\t" body
                                                        name = $1; body = substr($0, 8 + length($1)); next }
  /^              / && name != "" { body = body " " $0; next }
  { if (name != "") print name "\t" body; name = "" }
  END { if (name != "") print name "\t" body }')
if [ "$(wc -w <<<"$names")" -ne 7 ]; then
  fail "the header's comment describes $(wc -w <<<"$names") arguments ($names), not 7"
fi
for name in $names; do
  want=$(awk -F '\t' -v n="$name" '$1 == n { print $2 }' <<<"$from_header" | prose)
  got=$(awk -F '\t' -v n="$name" '$1 == n { print $2 }' <<<"$from_page" | prose)
  if [ -n "$want" ] && [ "$got" = "$want" ]; then
    pass "the paragraph on $name says what the header says"
  else
    fail "the paragraph on $name differs from the header's:"$'\n'"  page:   $got"$'\n'"  header: $want"
  fi
done

# The example program, built as the page says and run.
examples=$(section EXAMPLES)
sed -n '/^ *#include <stdio.h>/,/^ *}$/p' <<<"$examples" >"$scratch/example.c"
promised=$(awk '/it prints/ { getline; while ($0 ~ /^ *$/) getline; print $1; exit }' <<<"$examples")
if "$cc" -std=c11 -Wall -Wextra -Werror -I"$(dirname "$header")" "$scratch/example.c" \
  -L"$libdir" -lliborvane -o "$scratch/example" 2>"$scratch/cc.log"; then
  got=$(LD_LIBRARY_PATH=$libdir ${emulator[@]+"${emulator[@]}"} "$scratch/example")
  if [ -n "$promised" ] && [ "$got" = "$promised" ]; then
    pass "the example prints what the page says: $got"
  else
    fail "the example printed '$got', the page says '$promised'"
  fi
else
  cat "$scratch/cc.log"
  fail "the example does not build"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed for $page"
  exit 1
fi
echo "all checks passed for $page"
