#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Files that are read whole are read only when they are regular files of a
# size their kind can have: a backup whose manifest is a link to /dev/zero or
# a pipe, a program CSV or .prg file that is one, a CSV far too large, and a
# file to send that is a pipe are each refused at once with a line that says
# why, and nothing goes to the sampler. Every command runs under a time limit:
# a reader that hung on a pipe or read an endless device would hit it.
source "$(dirname "$0")/lib.sh"

# refused WHAT PATTERN COMMAND...: the command fails within the limit and its
# error output matches PATTERN.
refused() {
  local what=$1 pattern=$2
  shift 2
  local status=0
  timeout 30 "$@" >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
  [ "$status" = 1 ] || fail "$what exited $status: $(head -c 300 "$WORK/err.txt")"
  grep -q -- "$pattern" "$WORK/err.txt" || fail "$what: $(head -c 300 "$WORK/err.txt")"
}

start_sim demo --log "$WORK/line.log"
"$CLI" --port "$DEVICE" backup "$WORK/good" >/dev/null || fail "the backup failed"
"$CLI" --port "$DEVICE" program export PAD "$WORK/pad.csv" >/dev/null || fail "program export"
not_regular='it is not a regular file (a device, a pipe, a socket or a folder)'

# A backup whose manifest, or whose settings file, is no regular file.
for kind in zero pipe; do
  mkdir "$WORK/$kind"
  cp "$WORK/good/"* "$WORK/$kind/"
  for file in manifest.txt settings.syx; do
    rm -f "$WORK/$kind/$file"
    if [ "$kind" = zero ]; then ln -s /dev/zero "$WORK/$kind/$file"; else mkfifo "$WORK/$kind/$file"; fi
  done
  sent=$(grep -c '^>' "$WORK/line.log" || true)
  refused "restore with a $kind manifest" "\"$WORK/$kind/manifest.txt\": $not_regular" \
    "$CLI" --port "$DEVICE" restore "$WORK/$kind"
  grep -q 'Nothing was sent' "$WORK/err.txt" || fail "the restore does not say nothing was sent"
  [ "$(grep -c '^>' "$WORK/line.log" || true)" = "$sent" ] || fail "the restore sent something"
  rm "$WORK/$kind/manifest.txt"
  cp "$WORK/good/manifest.txt" "$WORK/$kind/"
  refused "restore with a $kind settings file" "settings.syx\" is not a regular file" \
    "$CLI" --port "$DEVICE" restore "$WORK/$kind"
done

# A program CSV or .prg file that is a link to /dev/zero or a pipe.
ln -s /dev/zero "$WORK/zero.csv"
mkfifo "$WORK/pipe.csv"
ln -s /dev/zero "$WORK/zero.prg"
mkfifo "$WORK/pipe.prg"
for kind in zero pipe; do
  refused "program import of a $kind CSV" "Cannot read \"$WORK/$kind.csv\": $not_regular" \
    "$CLI" program import "$WORK/$kind.csv" --file "$WORK/new.prg"
  refused "program layout of a $kind CSV" "$not_regular" \
    "$CLI" program layout octify "$WORK/$kind.csv" "$WORK/out.csv"
  refused "program list of a $kind .prg" "$not_regular" \
    "$CLI" program list --file "$WORK/$kind.prg"
  refused "program export from a $kind .prg" "$not_regular" \
    "$CLI" program export PAD "$WORK/out.csv" --file "$WORK/$kind.prg"
  refused "program delete from a $kind .prg" "$not_regular" \
    "$CLI" program delete PAD --file "$WORK/$kind.prg"
  refused "put of a $kind file" "$not_regular" "$CLI" --port "$DEVICE" put "$WORK/$kind.prg"
done
[ ! -e "$WORK/new.prg" ] && [ ! -e "$WORK/out.csv" ] || fail "a refused command wrote a file"

# A CSV larger than any program's is not read.
{
  cat "$WORK/pad.csv"
  head -c $((2 * 1024 * 1024)) /dev/zero | tr '\0' ','
} >"$WORK/huge.csv"
refused "program import of a huge CSV" "is no program CSV: it is far too large" \
  "$CLI" program import "$WORK/huge.csv" --file "$WORK/new.prg"
echo "hostile files: ok"
