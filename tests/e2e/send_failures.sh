#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A send that does not arrive whole fails: exit status 1, and stderr names the
# file, says how much of it arrived, the partial sample the sampler kept and
# which files of the batch were not sent. Files the sampler cannot be sent are
# refused with the reason.
source "$(dirname "$0")/lib.sh"

sox -n -r 22050 -b 16 -c 1 "$WORK/A.wav" synth 0.1 sine 440
sox -n -r 22050 -b 16 -c 1 "$WORK/B.wav" synth 0.1 sine 660

# Sends the sampler does not take whole. Each row: the simulator's options, a
# line the log must hold, and the end of stderr's one line after
# 'Could not send "A.wav": ' (which names what arrived and what the sampler
# kept, so that the user can delete it there). The demo machine holds samples
# 0 to 2, so the dump goes to number 3. Every row exits 1; a refused dump
# header is taken for a full memory, a packet refused three times for a noisy
# line or a full memory, a silent sampler for neither.
rows=(
  # Packet 5 is refused three times: the send gives up after 5 * 60 words.
  "--fault nak-packet:5:3|the sampler refused block 5 three times: check the cable and try again at a lower baud rate; if it refuses the same block again, its memory may be full: delete samples on the sampler or send a shorter file.|only 300 of 2205 sample words arrived; the sampler refused block 5 three times: check the cable and try again at a lower baud rate; if it refuses the same block again, its memory may be full: delete samples on the sampler or send a shorter file. Partial sample 3 \"03\" (300 of 2205 words, without its name) is left on the sampler: delete it there."
  "--fault nak-dump-header|the sampler refused the sample before its first word: its memory may be full. A lower send rate (put --rate HZ|the sampler refused the sample before its first word: its memory may be full: a lower send rate or a shorter file would fit."
  # A memory of 20000 words beside the demo samples takes 26 packets; the
  # sampler refuses the 27th each time, as a full sampler does.
  "--memory 20000|the sampler refused block 26 three times: check the cable and try again at a lower baud rate; if it refuses the same block again, its memory may be full: delete samples on the sampler or send a shorter file.|only 1560 of 2205 sample words arrived; the sampler refused block 26 three times: check the cable and try again at a lower baud rate; if it refuses the same block again, its memory may be full: delete samples on the sampler or send a shorter file. Partial sample 3 \"03\" (1560 of 2205 words, without its name) is left on the sampler: delete it there."
  # The sampler hangs after the dump header: it may hold an empty sample.
  "--fault silence-after:2|timeout receiving acknowledge (ACK) at data-block 0|the sampler did not take the start of the sample. The sampler may hold an empty sample 3 \"03\" (0 of 2205 words sent, without its name): look for it in its catalog and delete it there."
  # ... or after packet 8: none of packet 9's three transmissions is answered.
  "--fault silence-after:12|the sampler did not answer block 9 (three times): check the cable|only 540 of 2205 sample words arrived; the sampler did not answer block 9 (three times). The sampler may hold a partial sample 3 \"03\" (540 of 2205 words sent, without its name): look for it in its catalog and delete it there."
)
for row in "${rows[@]}"; do
  IFS='|' read -r fault logged err <<<"$row"
  # shellcheck disable=SC2086 # the options are words
  start_sim send $fault
  status=0
  "$CLI" --port "$DEVICE" put --no-rename "$WORK/A.wav" >"$WORK/one.out" 2>"$WORK/one.err" ||
    status=$?
  [ "$status" = 1 ] || fail "$fault: put exited $status"
  grep -qF -- "$logged" "$WORK/one.out" || fail "$fault: the log lacks '$logged': $(cat "$WORK/one.out")"
  grep -qxF -- "s9link-cli: put: Could not send \"$WORK/A.wav\": $err" "$WORK/one.err" ||
    fail "$fault: stderr is not '$err': $(cat "$WORK/one.err")"
  if [ "${fault#--fault silence}" != "$fault" ]; then
    ! grep -q 'memory may be full' "$WORK/one.out" "$WORK/one.err" ||
      fail "$fault: blamed on the sampler's memory"
  fi
  if [ "$fault" = "--fault nak-packet:5:3" ]; then
    grep -q 'retrying 3 times...' "$WORK/one.out" || fail "no retry line"
    grep -q 'sample length was truncated!' "$WORK/one.out" || fail "no truncation line"
    grep -qxF 'Partial sample 3 "03" (300 of 2205 words, without its name) is left on the sampler: delete it there.' \
      "$WORK/one.out" || fail "the log does not name the partial sample"
    "$CLI" --port "$DEVICE" catalog >"$WORK/left.txt"
    grep -qx '3:"03"' "$WORK/left.txt" || fail "the catalog does not list the partial sample"
  fi
  stop_sim
done

# Rates whose period the dump header cannot carry, a file of no frames and
# one longer than the header can announce are refused by name before a byte
# of the dump goes out.
le32() {
  printf "\\x%02x\\x%02x\\x%02x\\x%02x" $(($1 & 255)) $((($1 >> 8) & 255)) \
    $((($1 >> 16) & 255)) $((($1 >> 24) & 255))
}
at_rate() { # RATE FILE: A.wav with another rate in its header
  cp "$WORK/A.wav" "$2"
  printf "$(le32 "$1")$(le32 $(($1 * 2)))" | dd of="$2" bs=1 seek=24 conv=notrunc status=none
}
sox "$WORK/A.wav" "$WORK/EMPTY.wav" trim 0 0
start_sim rates --log "$WORK/rates.log"
for rate in 0 1 476; do
  at_rate "$rate" "$WORK/R$rate.wav"
  status=0
  "$CLI" --port "$DEVICE" put "$WORK/R$rate.wav" >/dev/null 2>"$WORK/r.err" || status=$?
  [ "$status" = 1 ] || fail "a WAV at $rate Hz was sent (exit $status)"
  reason="sample rate out of range: $rate Hz (the sampler can be sent 477 Hz and above)"
  grep -qF "Could not send \"$WORK/R$rate.wav\": the file was not accepted: $reason." \
    "$WORK/r.err" || fail "no reason for $rate Hz: $(cat "$WORK/r.err")"
done
status=0
"$CLI" --port "$DEVICE" put "$WORK/EMPTY.wav" >/dev/null 2>"$WORK/r.err" || status=$?
[ "$status" = 1 ] || fail "a WAV of no frames exited $status"
grep -qF "Could not send \"$WORK/EMPTY.wav\": the file was not accepted: no audio frames." \
  "$WORK/r.err" || fail "no reason for a WAV of no frames: $(cat "$WORK/r.err")"
# One word more than the dump header's 21 bits can announce.
sox -n -r 8000 -b 8 -c 1 "$WORK/LONG.wav" synth 262.144 sine 440
status=0
"$CLI" --port "$DEVICE" put "$WORK/LONG.wav" >/dev/null 2>"$WORK/r.err" || status=$?
[ "$status" = 1 ] || fail "a sample too long for the dump header exited $status"
grep -qF "Could not send \"$WORK/LONG.wav\": the file was not accepted: the sample is too long to send: 2097152 sample words at 8000 Hz, and the dump header can announce at most 2097151. A lower send rate (put --rate HZ" \
  "$WORK/r.err" || fail "no reason for a sample too long: $(cat "$WORK/r.err")"
! grep -q '^> F0 7E 01 ' "$WORK/rates.log" || fail "a refused file started a dump"
at_rate 477 "$WORK/R477.wav"
"$CLI" -v --port "$DEVICE" put "$WORK/R477.wav" >"$WORK/r477.out" || fail "a WAV at 477 Hz was refused"
grep -q 'period (nanoseconds): 2096436' "$WORK/r477.out" || fail "477 Hz was not sent as 2096436 ns"
stop_sim

# In a batch, the files after the failed one are not sent, and stderr says so.
start_sim batch --fault nak-packet:5:3 --log "$WORK/batch.log"
status=0
"$CLI" --port "$DEVICE" put "$WORK/A.wav" "$WORK/B.wav" >"$WORK/batch.out" 2>"$WORK/batch.err" ||
  status=$?
[ "$status" = 1 ] || fail "the batch exited $status"
grep -q "Could not send \"$WORK/A.wav\"" "$WORK/batch.err" || fail "stderr does not name A.wav"
grep -qF "Not sent: \"$WORK/A.wav\", \"$WORK/B.wav\"" "$WORK/batch.err" ||
  fail "stderr does not say B.wav was not sent: $(cat "$WORK/batch.err")"
[ "$(grep -c '^> F0 7E 01 ' "$WORK/batch.log")" = 1 ] || fail "a second dump was started"
echo "send failures: ok"
