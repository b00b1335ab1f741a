#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Samples received over a pseudo-terminal are the files the in-process path
# writes, and independent readers accept the WAV files.
source "$(dirname "$0")/lib.sh"

start_sim receive
for name in "KICK" "SAW LOOP" "PAD ALT"; do
  for ext in aki wav; do
    pty="$WORK/pty-$name.$ext"
    mem="$WORK/mem-$name.$ext"
    "$CLI" --port "$DEVICE" get-sample "$name" "$pty" >"$WORK/log.txt" ||
      fail "get-sample $name .$ext over the pty: $(tail -n 3 "$WORK/log.txt")"
    "$CLI" --virtual get-sample "$name" "$mem" >/dev/null || fail "get-sample $name in process"
    cmp "$pty" "$mem" || fail "$name.$ext differs between the pty and the in-process path"
    [ ! -e "$pty.tmp" ] || fail "temporary file left behind"
  done
  info=$(sndfile-info "$WORK/pty-$name.wav")
  grep -q 'WAVE_FORMAT_PCM' <<<"$info" || fail "sndfile-info: not PCM: $info"
  grep -q 'Bit Width     : 12' <<<"$info" || fail "sndfile-info: not 12-bit: $info"
  grep -q 'Count : 2' <<<"$info" || fail "sndfile-info: no cue points: $info"
  sox --i "$WORK/pty-$name.wav" >/dev/null || fail "sox refuses $name.wav"
done
grep -q 'Loop Count   : 1' <<<"$(sndfile-info "$WORK/pty-SAW LOOP.wav")" || fail "no loop"

# An absent name and an existing target are refused.
if "$CLI" --port "$DEVICE" get-sample "NOPE" "$WORK/nope.wav" 2>"$WORK/err.txt"; then
  fail "an absent sample was received"
fi
grep -q 'There is no sample named "NOPE"' "$WORK/err.txt" || fail "no message for an absent name"
if "$CLI" --port "$DEVICE" get-sample "KICK" "$WORK/pty-KICK.wav" 2>"$WORK/err.txt" >/dev/null; then
  fail "an existing file was replaced"
fi
grep -q 'File already exists' "$WORK/err.txt" || fail "no message for an existing file"

# A line that goes silent in the middle of the dump: exit 1, one line on
# stderr with what to check, and no file.
start_sim silent --fault silence-after:30
status=0
"$CLI" --port "$DEVICE" get-sample "KICK" "$WORK/silent.wav" >/dev/null 2>"$WORK/silent.err" ||
  status=$?
[ "$status" = 1 ] || fail "a dump that went silent exited $status"
grep -Eq '^s9link-cli: get-sample: receive timeout at block [0-9]+\.\.\. expected 122 bytes, got 0\. Check the cable' \
  "$WORK/silent.err" || fail "stderr does not say the line went silent: $(cat "$WORK/silent.err")"
[ "$(wc -l <"$WORK/silent.err")" = 1 ] || fail "more than one line on stderr"
[ ! -e "$WORK/silent.wav" ] || fail "a file was left behind"
stop_sim
# A sample of no words would make a file no command can send back: refused by
# name, exit 1, no file of either kind.
cp -r "$(dirname "$0")/../fixtures/sim-state-empty-sample" "$WORK/empty-state"
start_sim empty --state "$WORK/empty-state"
for ext in aki wav; do
  status=0
  "$CLI" --port "$DEVICE" get-sample EMPTY "$WORK/empty.$ext" >"$WORK/empty.out" \
    2>"$WORK/empty.err" || status=$?
  [ "$status" = 1 ] || fail "get-sample of an empty sample into .$ext exited $status"
  grep -qxF 's9link-cli: get-sample: sample 2 "EMPTY" holds no words: nothing to save' \
    "$WORK/empty.err" || fail "stderr does not name the empty sample: $(cat "$WORK/empty.err")"
  [ -z "$(find "$WORK" -maxdepth 1 -name "empty.$ext*")" ] || fail "a .$ext file was left"
done
stop_sim
echo "get-sample: ok"
