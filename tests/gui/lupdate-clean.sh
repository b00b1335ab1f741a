#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# lupdate over the windows' sources into a throw-away .ts file: it must find
# their texts and print nothing but its progress. Anything else is a text a
# translator would never see (tr() where no class gives the context, a
# context lupdate cannot resolve, ...).
#
# Usage: lupdate-clean.sh LUPDATE SOURCE_DIR   (SOURCE_DIR is the repo's src/)
set -euo pipefail
lupdate=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! "$lupdate" -I "$src" -recursive "$src/gui" -ts "$tmp/s9link.ts" >"$tmp/out" 2>&1; then
  cat "$tmp/out"
  echo "lupdate failed"
  exit 1
fi
unexpected=$(grep -v -E "^Scanning directory '|^Updating '|^ +Found [0-9]+ source text" "$tmp/out" || true)
if [ -n "$unexpected" ]; then
  echo "lupdate warned:"
  echo "$unexpected"
  exit 1
fi
if ! grep -q "<message" "$tmp/s9link.ts"; then
  echo "lupdate found no texts in $src/gui"
  exit 1
fi
echo "lupdate: $(grep -c '<message' "$tmp/s9link.ts") texts, no warnings"
