#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# s9link-cli detect over a pseudo-terminal against s9link-sim set to other
# rates than the computer's default: the rate is found, the next command works
# at it, and a sampler that answers at no rate is reported with every rate
# tried and what to check.
source "$(dirname "$0")/lib.sh"

for rate in 9600 115200 300; do
  pace=()
  [ "$rate" = 9600 ] && pace=(--pace)
  start_sim "at-$rate" --baud "$rate" "${pace[@]}"
  "$CLI" --port "$DEVICE" detect >"$WORK/detect-$rate.txt" 2>"$WORK/detect-$rate.err" ||
    fail "detect did not find $rate baud: $(cat "$WORK/detect-$rate.err")"
  grep -qx "the sampler answers at $rate baud." "$WORK/detect-$rate.txt" ||
    fail "detect at $rate baud said: $(cat "$WORK/detect-$rate.txt")"
  grep -q "^give --baud $rate " "$WORK/detect-$rate.txt" || fail "no --baud $rate given"
  grep -qx 'trying 38400 baud...' "$WORK/detect-$rate.txt" || fail "38400 baud was not tried first"
  "$CLI" --port "$DEVICE" --baud "$rate" catalog >"$WORK/catalog-$rate.txt" ||
    fail "no catalog at the rate found ($rate)"
  grep -qx '0:"KICK"' "$WORK/catalog-$rate.txt" || fail "the catalog at $rate lacks KICK"
  stop_sim
done

# A rate the sampler's menu cannot hold: nothing answers at any rate tried.
start_sim deaf --baud 31250
status=0
"$CLI" --port "$DEVICE" detect >"$WORK/none.txt" 2>"$WORK/none.err" || status=$?
[ "$status" = 1 ] || fail "detect with no answer exited $status"
grep -qx 'the sampler did not answer at 38400, 19200, 9600, 57600, 115200, 4800, 2400, 1200, 600 and 300 baud.' \
  "$WORK/none.txt" || fail "the rates tried were not listed: $(cat "$WORK/none.txt")"
grep -q 'MIDI, menu 5' "$WORK/none.txt" || fail "no word on MIDI menu 5"
[ "$(cat "$WORK/none.err")" = \
  's9link-cli: detect: no answer at any rate: check the power, the cable and MIDI menu 5.' ] ||
  fail "wrong message when nothing answers: $(cat "$WORK/none.err")"
stop_sim
echo "detect: ok"
