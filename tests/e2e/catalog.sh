#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The catalog over a pseudo-terminal matches the in-process virtual S950's.
source "$(dirname "$0")/lib.sh"

start_sim catalog
"$CLI" --port "$DEVICE" catalog >"$WORK/pty.txt" || fail "catalog over the pty failed"
"$CLI" --virtual catalog >"$WORK/virtual.txt"
diff -u "$WORK/virtual.txt" "$WORK/pty.txt" || fail "the catalogs differ"
grep -qx 'Programs:' "$WORK/pty.txt" || fail "no programs heading"
grep -qx '0:"KICK"' "$WORK/pty.txt" || fail "no KICK sample"

# A slower line, paced at its rate, gives the same catalog.
start_sim paced --baud 9600 --pace
"$CLI" --port "$DEVICE" --baud 9600 catalog >"$WORK/paced.txt" || fail "paced catalog failed"
diff -u "$WORK/virtual.txt" "$WORK/paced.txt" || fail "the paced catalog differs"

# Catalog replies that are no whole catalog. Each row: the simulator's
# options, the exit status of `catalog`, a line its stdout must hold, and one
# its stderr must hold (empty: none). A failed catalog fails every command
# that reads it, and none of them writes anything.
# A sample whose name holds a byte 0xF7, which cuts the reply short.
mkdir "$WORK/f7"
"$CLI" --virtual get-sample KICK "$WORK/kick.aki" >/dev/null || fail "no KICK to start from"
python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[39] = 0xF7; open(sys.argv[2], "wb").write(b)' \
  "$WORK/kick.aki" "$WORK/f7/sample-00.aki"
sox -n -r 22050 -b 16 -c 1 "$WORK/NEW.wav" synth 0.05 sine 440
cut_short='catalog cut short or garbled: the reply holds no whole number of entries'
garbled="incorrect catalog received! The sampler's reply was garbled, also when asked again"
retried='catalog reply garbled (not a message): asking the sampler again...'
rows=(
  "--state $WORK/f7|1|catalog reply garbled (11 bytes, not 9 + 12 per entry): asking the sampler again...|s9link-cli: catalog: $cut_short"
  "--fault wrong-first-byte:3|0|$retried|"
  "--fault wrong-first-byte:3:0|1|$retried|s9link-cli: catalog: $garbled"
  "--fault no-reply:3:0|1|timeout receiving catalog!|s9link-cli: catalog: timeout receiving catalog! Check the cable"
)
for row in "${rows[@]}"; do
  IFS='|' read -r options want out err <<<"$row"
  # shellcheck disable=SC2086 # the options are words
  start_sim row $options --log "$WORK/row.log"
  status=0
  "$CLI" --port "$DEVICE" catalog >"$WORK/row.out" 2>"$WORK/row.err" || status=$?
  [ "$status" = "$want" ] || fail "$options: catalog exited $status, not $want"
  grep -qF -- "$out" "$WORK/row.out" || fail "$options: no '$out' in: $(cat "$WORK/row.out")"
  if [ -n "$err" ]; then
    grep -qF -- "$err" "$WORK/row.err" || fail "$options: no '$err' on stderr: $(cat "$WORK/row.err")"
  else
    [ ! -s "$WORK/row.err" ] || fail "$options: stderr: $(cat "$WORK/row.err")"
  fi
  grep -q 'no Samples or programs' "$WORK/row.out" && fail "$options: taken for an empty sampler"
  if [ "$want" = 1 ]; then
    status=0
    "$CLI" --port "$DEVICE" backup "$WORK/backup" >/dev/null 2>&1 || status=$?
    [ "$status" = 1 ] || fail "$options: backup exited $status"
    [ ! -e "$WORK/backup" ] || fail "$options: backup wrote $(ls "$WORK/backup")"
    status=0
    "$CLI" --port "$DEVICE" get-sample KICK "$WORK/got.aki" >/dev/null 2>&1 || status=$?
    [ "$status" = 1 ] || fail "$options: get-sample exited $status"
    [ ! -e "$WORK/got.aki" ] || fail "$options: get-sample wrote a file"
    status=0
    "$CLI" --port "$DEVICE" put "$WORK/NEW.wav" >/dev/null 2>&1 || status=$?
    [ "$status" = 1 ] || fail "$options: put exited $status"
    ! grep -q '^> F0 7E 01 ' "$WORK/row.log" || fail "$options: put began a dump"
  fi
  stop_sim
done
echo "catalog: ok"
