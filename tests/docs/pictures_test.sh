#!/usr/bin/env bash
# Draws the guide's pictures afresh and compares them with the committed ones.
# usage: pictures_test.sh SOURCE_DIR SCRATCH   (ORVANE_DEMO: the demo command)
set -euo pipefail
source=$1 scratch=$2
rm -rf "$scratch"
bash "$source/scripts/pictures.sh" "$scratch" >/dev/null
if diff -r "$source/docs/pictures" "$scratch"; then
  echo "ok: docs/pictures is what scripts/pictures.sh draws"
else
  echo "FAIL: docs/pictures differs from what scripts/pictures.sh draws; run it and commit"
  exit 1
fi
