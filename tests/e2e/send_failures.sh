#!/usr/bin/env bash
# A send that does not arrive whole fails: exit status 1, and stderr names the
# file, says how much of it arrived and which files of the batch were not sent.
source "$(dirname "$0")/lib.sh"

sox -n -r 22050 -b 16 -c 1 "$WORK/A.wav" synth 0.1 sine 440
sox -n -r 22050 -b 16 -c 1 "$WORK/B.wav" synth 0.1 sine 660

# Packet 5 is refused three times: the send gives up after 5 * 60 words.
start_sim nak --fault nak-packet:5:3
status=0
"$CLI" --port "$DEVICE" put --no-rename "$WORK/A.wav" >"$WORK/one.out" 2>"$WORK/one.err" ||
  status=$?
[ "$status" = 1 ] || fail "put with a refused packet exited $status"
grep -q 'retrying 3 times...' "$WORK/one.out" || fail "no retry line"
grep -q 'sample length was truncated!' "$WORK/one.out" || fail "no truncation line"
grep -q "Could not send \"$WORK/A.wav\": only 300 of 2205 sample words arrived." "$WORK/one.err" ||
  fail "stderr does not say what arrived: $(cat "$WORK/one.err")"
stop_sim

# In a batch, the files after the failed one are not sent, and stderr says so.
start_sim batch --fault nak-packet:5:3 --log "$WORK/batch.log"
status=0
"$CLI" --port "$DEVICE" put "$WORK/A.wav" "$WORK/B.wav" >"$WORK/batch.out" 2>"$WORK/batch.err" ||
  status=$?
[ "$status" = 1 ] || fail "the batch exited $status"
grep -q "Could not send \"$WORK/A.wav\"" "$WORK/batch.err" || fail "stderr does not name A.wav"
grep -A2 -x 'Not sent:' "$WORK/batch.err" | grep -qx "\"$WORK/B.wav\"" ||
  fail "stderr does not say B.wav was not sent: $(cat "$WORK/batch.err")"
[ "$(grep -c '^> F0 7E 01 ' "$WORK/batch.log")" = 1 ] || fail "a second dump was started"
echo "send failures: ok"
