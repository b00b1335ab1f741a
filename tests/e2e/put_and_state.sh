#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Files sent over a pseudo-terminal land in the virtual sampler, which keeps
# them in its state folder; programs go both ways.
source "$(dirname "$0")/lib.sh"

state="$WORK/state"
sox -n -r 22050 -b 16 -c 2 "$WORK/BELL.wav" synth 0.2 sine 880 sine 440
start_sim first --state "$state" --log "$WORK/line.log"
"$CLI" --port "$DEVICE" catalog >"$WORK/empty.txt" || true
grep -qx 'no Samples or programs in S950!' "$WORK/empty.txt" || fail "a new state folder is not empty"

# Programs from the in-process demo machine, then a batch of a sample and them.
"$CLI" --virtual get-programs "$WORK/demo.prg" >/dev/null || fail "get-programs in process"
"$CLI" --port "$DEVICE" put --left "$WORK/BELL.wav" "$WORK/demo.prg" >"$WORK/put.txt" ||
  fail "put failed: $(tail -n 5 "$WORK/put.txt")"
grep -q 'sample written ok! (index=0)' "$WORK/put.txt" || fail "the sample was not renamed"
grep -q '2 programs successfully sent!' "$WORK/put.txt" || fail "the programs were not sent"
grep -q '^> F0 7E 01 ' "$WORK/line.log" || fail "the log has no dump header"
stop_sim

[ -f "$state/sample-00.aki" ] || fail "the sample was not kept"
[ -f "$state/programs.prg" ] || fail "the programs were not kept"
[ "$(stat -c %s "$state/settings.syx")" = 89 ] || fail "the settings were not kept"

start_sim second --state "$state"
"$CLI" --port "$DEVICE" catalog >"$WORK/kept.txt"
grep -qx '0:"BELL"' "$WORK/kept.txt" || fail "the sample is gone after a restart"
grep -qx '0:"DEMO KIT"' "$WORK/kept.txt" || fail "the programs are gone after a restart"
"$CLI" --port "$DEVICE" get-programs "$WORK/back.prg" >/dev/null || fail "get-programs over the pty"
cmp "$WORK/demo.prg" "$WORK/back.prg" || fail "programs came back changed"
stop_sim

# A single-cycle waveform of 59 words: its .aki file (194 bytes, less than one
# packet's worth) goes back to a sampler that never had it, words unchanged.
# (Sent without renaming, it keeps its odd length, and its number as its name:
# the demo machine holds samples 0 to 2.)
sox -r 22050 -n -b 16 -c 1 "$WORK/CYCLE.wav" synth 59s sine 440
start_sim short
"$CLI" --port "$DEVICE" put --no-rename "$WORK/CYCLE.wav" >/dev/null || fail "put CYCLE.wav"
"$CLI" --port "$DEVICE" get-sample 03 "$WORK/CYCLE.aki" >/dev/null || fail "get-sample 03"
stop_sim
[ "$(stat -c %s "$WORK/CYCLE.aki")" = 194 ] || fail "the .aki of 59 words is not 194 bytes"
start_sim restored
"$CLI" --port "$DEVICE" put "$WORK/CYCLE.aki" >"$WORK/short.txt" 2>&1 ||
  fail "the short .aki was refused: $(tail -n 3 "$WORK/short.txt")"
grep -q 'sample written ok! (index=3)' "$WORK/short.txt" || fail "the short sample was not named"
"$CLI" --port "$DEVICE" get-sample 03 "$WORK/back.aki" >/dev/null || fail "get-sample back"
stop_sim
cmp -n 118 <(tail -c +77 "$WORK/CYCLE.aki") <(tail -c +77 "$WORK/back.aki") ||
  fail "the 59 words came back changed"

# A sample put into the state folder under a name of the user's own comes in
# once: the run saves it under its number, and the next run does not add it
# a second time beside that copy. The user's file stays as it was.
own="$WORK/own"
mkdir -p "$own"
cp "$WORK/CYCLE.aki" "$own/user-cycle.aki"
for run in 1 2; do
  start_sim "own$run" --state "$own"
  "$CLI" --port "$DEVICE" catalog >"$WORK/own$run.txt" || fail "catalog of the own folder"
  stop_sim
done
[ "$(grep -c '"03"' "$WORK/own2.txt")" = 1 ] || fail "the user's sample came in twice: $(cat "$WORK/own2.txt")"
cmp "$WORK/CYCLE.aki" "$own/user-cycle.aki" || fail "the user's file was changed"
# A save that cannot write a sample (a folder stands where its temporary file
# goes) loses none of the samples already kept.
mkdir -p "$own/sample-00.aki.tmp/in-the-way"
start_sim own3 --state "$own"
stop_sim
[ -f "$own/sample-00.aki" ] || fail "a failed save lost the kept sample"

# A simulator stopped as soon as a put ends keeps what the put sent last: the
# header that names the sample, still on its way at the line's pace, reaches
# the sampler before the state is saved.
for pace in --no-pace --pace; do
  named="$WORK/named$pace"
  start_sim "put$pace" --state "$named" "$pace"
  "$CLI" --port "$DEVICE" put --left "$WORK/BELL.wav" >"$WORK/named.txt" ||
    fail "put $pace failed: $(tail -n 3 "$WORK/named.txt")"
  grep -q 'sample written ok! (index=0)' "$WORK/named.txt" || fail "put $pace did not rename"
  stop_sim
  start_sim "kept$pace" --state "$named"
  "$CLI" --port "$DEVICE" catalog >"$WORK/named.txt"
  stop_sim
  grep -qx '0:"BELL"' "$WORK/named.txt" ||
    fail "a put $pace followed by a stop lost the sample's name: $(grep '^0:' "$WORK/named.txt")"
done

echo "put and state: ok"
