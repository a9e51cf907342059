# shellcheck shell=bash
# Sourced by the toolkit tests and the stacks' tests: the guide's
# EXIF and decoder tables, read by their headers, and the suite's upright
# check. The sourcing script sets checker (orvane-test-photos) and guide
# (docs/orientations.md), and reads exif_columns and judged_upright; with
# photos (the checker's) and output (a scratch folder) set as well, the
# upright check's control runs as the file is sourced.
# shellcheck disable=SC2034,SC2154
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The columns of the guide's EXIF table that hold a call.
exif_columns=("points, y down" "points, y up" "lookup, y down" "lookup, y up")

# exif_call COLUMN VALUE: "TO_DEGREES MIRROR_MODE", the call of that column
# of the guide's EXIF table for the EXIF value.
exif_call() {
  awk -F'|' -v column="$1" -v value="$2" '
    /^\| EXIF \|/ { for (i = 2; i < NF; ++i) { name = $i; gsub(/^ +| +$/, "", name); if (name == column) at = i } next }
    at && $2 ~ "^ *" value " *$" {
      cell = $at; gsub(/[ `]/, "", cell)
      mirror = sub(/^--mirror/, "", cell) ? 1 : 0
      print cell, mirror; exit
    }' "$guide"
}

# decoder_claim NAME: the "turns by the tag?" cell of the one row of the
# guide's decoder table whose decoder cell holds NAME; fails unless exactly
# one does.
decoder_claim() {
  awk -F'|' -v name="$1" '
    /^\| decoder \|/ {
      for (i = 2; i < NF; ++i) { h = $i; gsub(/^ +| +$/, "", h); if (h == "turns by the tag?") at = i }
      next
    }
    at && !/^\|/ { at = 0 }
    at && index($2, name) { cell = $at; gsub(/^ +| +$/, "", cell); claim = cell; ++found }
    END { if (found != 1) exit 1; print claim }' "$guide"
}

# claim_turns CLAIM: prints yes if the claim says the decoder turns the
# picture ("yes, ..."), no if it says it does not ("never", or "only
# through" another function); fails for any other claim.
claim_turns() {
  case "$1" in
  yes*) echo yes ;;
  never* | "only through "*) echo no ;;
  *) return 1 ;;
  esac
}

# judge EXPECT NAME SHAPE PNG: EXPECT upright, not-upright, or turned-over
# (upright turned over top to bottom: the checker's --turned-over). A
# picture not upright must differ in more than a quarter of the blocks: a
# turn the wrong way, not a stray block. Sets judged_upright to 1 if the
# checker found PNG upright (with turned-over: turned over).
judge() {
  local expect=$1 name=$2 shape=$3 png=$4 report status turned=()
  [ "$expect" != turned-over ] || turned=(--turned-over)
  report=$("$checker" check "${turned[@]}" "$shape" "$png")
  status=$?
  judged_upright=0
  [ "$status" -ne 0 ] || judged_upright=1
  case "$expect:$status" in
  upright:0 | turned-over:0) ;;
  not-upright:1)
    [[ "$report" =~ \ ([0-9]+)\ of\ ([0-9]+)\ blocks\ differ ]] &&
      [ $((BASH_REMATCH[1] * 4)) -gt "${BASH_REMATCH[2]}" ] ||
      fail "$name ($expect): $report"
    ;;
  *) fail "$name ($expect): $report" ;;
  esac
}

# The judge's control, once per sourcing test that has the checker's photos
# and a scratch folder: the upright landscape photo as a PNG (ffmpeg keeps
# the stored pixels of a photo tagged 1) must be judged upright; with an
# eighth of its columns painted over, it is not upright but differs in too
# few blocks to be a wrong turn, so judging it not-upright must fail;
# mirrored, it differs almost everywhere, and judging it not-upright must
# pass. A judge loosened to a few blocks takes the painted one for a wrong
# turn, one that asks for more than half, the mirrored one for a stray.
judge_control() {
  local dir="$output/judge-control" case name filter expect want before got
  mkdir -p "$dir" || {
    fail "judge control: cannot make $dir"
    return
  }
  for case in upright:null painted:drawbox=x=0:y=0:w=iw/8:h=ih:color=magenta:t=fill mirrored:hflip; do
    name=${case%%:*} filter=${case#*:}
    ffmpeg -v error -y -i "$photos/landscape-1.jpg" -vf "$filter" -pix_fmt rgb24 "$dir/$name.png" || {
      fail "judge control: ffmpeg could not write $name.png"
      return
    }
  done
  for case in upright:upright:0 painted:not-upright:1 mirrored:not-upright:0; do
    IFS=: read -r name expect want <<<"$case"
    before=$failures
    judge "$expect" "judge control $name" landscape "$dir/$name.png" >"$dir/$name.txt"
    got=$((failures - before))
    failures=$before
    [ "$got" -eq "$want" ] ||
      fail "judge control: judging $name.png $expect gave $got failures, not $want:" \
        "$("$checker" check landscape "$dir/$name.png")"
  done
}
if [ -n "${photos-}" ] && [ -n "${output-}" ] && [ -n "${checker-}" ]; then
  judge_control
fi
