#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# s9link-cli sample-params over a pseudo-terminal against s9link-sim: a
# sample's parameters shown as the editor's log lists them, a bad field
# refused before anything is sent, every field changed and read back from the
# sampler with its unknown fields as they were, a .aki file's record
# rewritten with every other byte of the file left alone, a one-shot sample
# without a loop renamed, and a name the sampler does not hold.
source "$(dirname "$0")/lib.sh"

start_sim demo --log "$WORK/line.log"
"$CLI" --port "$DEVICE" sample-params "SAW LOOP" >"$WORK/shown.txt" || fail "nothing was shown"
cat >"$WORK/expected-shown.txt" <<'TEXT'

Sample Parameters:
sample name: "SAW LOOP"
sample length (in words): 8000
start point: 0
end point: 7999
loop length: 3200
frequency (hertz): 32000
period (nanoseconds): 31250
pitch: 947
loudness offset: 0
velocity crossfade: off
reverse waveform: no
looping mode: looping
bits per word: [not available]

Undefined Parameters: [saved in .aki file]
undefinedDD_27=74565
undefinedDW_35=0
undefinedDD_95=0
undefinedDD_103=0
undefinedDD_111=0
undefinedDD_119=0

Reserved Parameters: [saved in .aki file]
reservedDB_61=0
reservedDW_87=257
TEXT
diff -u "$WORK/expected-shown.txt" "$WORK/shown.txt" || fail "the parameters shown differ"

# The editor's checks in its order: the first bad field is named, and no
# header goes to the sampler.
status=0
"$CLI" --port "$DEVICE" sample-params "SAW LOOP" --loudness abc --fine 99 >/dev/null \
  2>"$WORK/refused.err" || status=$?
[ "$status" = 1 ] || fail "a bad fine pitch exited $status"
[ "$(cat "$WORK/refused.err")" = 's9link-cli: sample-params: Fine pitch is +/-15 in 1/16 semitone steps!' ] ||
  fail "wrong message for a bad fine pitch: $(cat "$WORK/refused.err")"
status=0
"$CLI" --port "$DEVICE" sample-params "SAW LOOP" --mode one-shot --loop 7999 >/dev/null \
  2>"$WORK/refused.err" || status=$?
[ "$status" = 1 ] || fail "a loop of no words exited $status"
[ "$(cat "$WORK/refused.err")" = 's9link-cli: sample-params: Loop length must be 5 to 7999!' ] ||
  fail "wrong message for a loop of no words: $(cat "$WORK/refused.err")"
if grep -q '^> F0 47 00 0A ' "$WORK/line.log"; then
  fail "refused parameters were sent"
fi

# +3C with a fine pitch of -15 is key 59 with 1; --loop is the loop point.
"$CLI" --port "$DEVICE" sample-params "SAW LOOP" --name "SAW 2" --pitch +3C --fine -15 \
  --loudness -7 --start 100 --end 7900 --loop 6000 --mode alternating --reversed \
  >"$WORK/changed.txt" || fail "the changed parameters were not sent"
sed -n '1,16p' >"$WORK/expected-changed.txt" <<'TEXT'
sample parameters sent.

Sample Parameters:
sample name: "SAW 2"
sample length (in words): 8000
start point: 100
end point: 7900
loop length: 1900
frequency (hertz): 32000
period (nanoseconds): 31250
pitch: 945
loudness offset: -7
velocity crossfade: off
reverse waveform: yes
looping mode: alternating
bits per word: [not available]
TEXT
head -n 16 "$WORK/changed.txt" | diff -u "$WORK/expected-changed.txt" - ||
  fail "what the sampler holds differs"
# What the editor does not show comes back as the sampler had it.
tail -n +17 "$WORK/changed.txt" | diff -u <(tail -n +16 "$WORK/expected-shown.txt") - ||
  fail "the unknown fields changed"
[ "$(grep -c '^> F0 47 00 0A ' "$WORK/line.log")" = 1 ] || fail "not one header was sent"

# A .aki file: only its record changes.
"$CLI" --port "$DEVICE" get-sample "SAW 2" "$WORK/saw.aki" >/dev/null || fail "no .aki file"
cp "$WORK/saw.aki" "$WORK/before.aki"
# A file needs no sampler; a sample name does.
"$CLI" sample-params "$WORK/saw.aki" --name LOOPY --loudness 9 --normal \
  >"$WORK/file.txt" || fail "the .aki file was not changed"
grep -qx "sample parameters saved in \"$WORK/saw.aki\"" "$WORK/file.txt" || fail "no save line"
grep -qx 'sample name: "LOOPY"' "$WORK/file.txt" || fail "the new name is not shown"
grep -qx 'bits per word: 12' "$WORK/file.txt" &&
  fail "the file's listing is not the editor's extended form"
[ "$(stat -c %s "$WORK/saw.aki")" = "$(stat -c %s "$WORK/before.aki")" ] ||
  fail "the file changed its size"
cmp <(head -c 4 "$WORK/saw.aki") <(head -c 4 "$WORK/before.aki") || fail "the magic changed"
cmp <(tail -c +77 "$WORK/saw.aki") <(tail -c +77 "$WORK/before.aki") || fail "the words changed"
"$CLI" sample-params "$WORK/saw.aki" >"$WORK/file2.txt" || fail "not shown again"
grep -qx 'loudness offset: 9' "$WORK/file2.txt" || fail "the loudness was not kept"
grep -qx 'reverse waveform: no' "$WORK/file2.txt" || fail "the direction was not kept"
grep -qx 'pitch: 945' "$WORK/file2.txt" || fail "the pitch changed"
status=0
"$CLI" sample-params "SAW 2" 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "a sample name without a sampler gave exit $status, not 2"

# A one-shot sample the sampler holds without a loop (0 words) takes a new
# name, in a .aki file and on the sampler, and nothing else of it changes.
"$CLI" --port "$DEVICE" sample-params KICK >"$WORK/kick.txt" || fail "KICK was not shown"
grep -qx 'loop length: 0' "$WORK/kick.txt" || fail "KICK is not a sample without a loop"
grep -qx 'looping mode: one-shot' "$WORK/kick.txt" || fail "KICK is not a one-shot sample"
"$CLI" --port "$DEVICE" get-sample KICK "$WORK/k.aki" >/dev/null || fail "no k.aki"
cp "$WORK/k.aki" "$WORK/k-before.aki"
"$CLI" sample-params "$WORK/k.aki" --name KICK3 >"$WORK/k.txt" 2>"$WORK/k.err" ||
  fail "k.aki did not take a new name: $(cat "$WORK/k.err")"
grep -qx 'sample name: "KICK3"' "$WORK/k.txt" || fail "k.aki does not show its new name"
# Only the name's bytes (record bytes 34 to 47) differ.
cmp <(head -c 38 "$WORK/k.aki") <(head -c 38 "$WORK/k-before.aki") ||
  fail "k.aki changed before the name"
cmp <(tail -c +53 "$WORK/k.aki") <(tail -c +53 "$WORK/k-before.aki") ||
  fail "k.aki changed after the name"
"$CLI" --port "$DEVICE" sample-params KICK --name KICK3 >"$WORK/kick3.txt" 2>"$WORK/kick3.err" ||
  fail "KICK did not take a new name: $(cat "$WORK/kick3.err")"
diff -u <(sed 's/^sample name: "KICK"$/sample name: "KICK3"/' "$WORK/kick.txt") \
  <(tail -n +2 "$WORK/kick3.txt") || fail "more than the name of KICK changed"

status=0
"$CLI" --port "$DEVICE" sample-params "NO SUCH" >/dev/null 2>"$WORK/missing.err" || status=$?
[ "$status" = 1 ] || fail "an unknown name exited $status"
grep -q 'There is no sample named "NO SUCH"' "$WORK/missing.err" || fail "no word of the name"

status=0
"$CLI" --port "$DEVICE" sample-params "SAW 2" --mode sideways >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "a bad mode exited $status"
echo "sample-params: ok"
