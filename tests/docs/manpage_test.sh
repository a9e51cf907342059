#!/usr/bin/env bash
# The manual page orvane_calculate(3): mandoc finds nothing to complain of,
# its synopsis declares the function exactly as the header does and names the
# header and the link flag, and its example builds against the library and
# prints what the page says it prints.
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
