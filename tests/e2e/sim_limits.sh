#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What s9link-sim does at the limits a real S950 has: a settings file whose
# rate no sampler runs at is refused at start-up, by name; a sample that does
# not fit its memory is refused from the packet that overflows, and the words
# before it stay; a sampler that falls silent in the middle of a dump keeps
# the words that arrived.
source "$(dirname "$0")/lib.sh"

# --- The rate of a --state settings file --------------------------------------

start_sim fresh --state "$WORK/fresh"
stop_sim
good="$WORK/fresh/settings.syx"
[ "$(stat -c %s "$good")" = 89 ] || fail "no settings were saved"

# with_rate FILE W0 W1 W2 W3: the settings with the rate's four wire bytes
# (the rate in tens, 7 bits at a time, low first) at offset 79.
with_rate() {
  local file=$1
  shift
  cp "$good" "$file"
  printf "$(printf '\\x%02x' "$@")" | dd of="$file" bs=1 seek=79 conv=notrunc status=none
}

# rate | wire bytes | refused
rows=(
  "0      0 0 0 0"
  "200    20 0 0 0"
  "655350 127 1 127 1"
  "120000 96 1 46 0"
  "31250  53 0 12 0"
  "300    30 0 0 0"
)
for row in "${rows[@]}"; do
  read -r rate w0 w1 w2 w3 <<<"$row"
  dir="$WORK/rate-$rate"
  mkdir -p "$dir"
  with_rate "$dir/settings.syx" "$w0" "$w1" "$w2" "$w3"
  cp "$dir/settings.syx" "$WORK/before.syx"
  status=0
  timeout 5 "$SIM" --state "$dir" >"$WORK/rate.out" 2>"$WORK/rate.err" &
  pid=$!
  if [ "$rate" -ge 300 ] && [ "$rate" -le 115200 ]; then
    for _ in $(seq 1 100); do
      [ -s "$WORK/rate.out" ] && break
      sleep 0.05
    done
    [ -s "$WORK/rate.out" ] || fail "rate $rate: the simulator did not start: $(cat "$WORK/rate.err")"
    kill -TERM "$pid"
    wait "$pid" || fail "rate $rate: the simulator failed: $(cat "$WORK/rate.err")"
    continue
  fi
  wait "$pid" || status=$?
  [ "$status" = 1 ] || fail "rate $rate: exited $status"
  [ ! -s "$WORK/rate.out" ] || fail "rate $rate: a device was served"
  expected="s9link-sim: the settings file $dir/settings.syx gives a baud rate of $rate, which no sampler runs at (300 to 115200 baud): remove the file, and the sampler starts at its default settings, or put a settings message saved from a sampler in its place"
  [ "$(cat "$WORK/rate.err")" = "$expected" ] || fail "rate $rate: stderr says: $(cat "$WORK/rate.err")"
  cmp "$dir/settings.syx" "$WORK/before.syx" || fail "rate $rate: the refused file was changed"
done

# --- Bad values of the new options --------------------------------------------

for bad in "--memory -1" "--memory 16777217" "--memory lots" "--memory" "--channel 0" \
  "--channel 17" "--channel"; do
  status=0
  # shellcheck disable=SC2086
  "$SIM" $bad >/dev/null 2>"$WORK/usage.err" || status=$?
  [ "$status" = 2 ] || fail "$bad: exited $status"
  head -n 1 "$WORK/usage.err" | grep -Eq '^s9link-sim: --(memory|channel) needs ' ||
    fail "$bad: stderr says: $(head -n 1 "$WORK/usage.err")"
done

# --- A full memory ------------------------------------------------------------

# 2205 words into a memory of 1000: packets 0 to 15 (960 words) are taken,
# packet 16 is refused each time it is sent, and the 960 words stay.
sox -n -r 22050 -b 16 -c 1 "$WORK/TONE.wav" synth 0.1 sine 440
start_sim full --state "$WORK/full" --memory 1000 --log "$WORK/full.log"
status=0
"$CLI" --port "$DEVICE" put "$WORK/TONE.wav" >"$WORK/full.out" 2>"$WORK/full.err" || status=$?
[ "$status" = 1 ] || fail "a sample beyond the memory: exited $status"
grep -q 'packet "not-acknowledge" (NAK) received! memory full? (block=16)' "$WORK/full.out" ||
  fail "no NAK for packet 16: $(cat "$WORK/full.out")"
grep -q 'only 960 of 2205 sample words arrived' "$WORK/full.err" ||
  fail "the send does not say what arrived: $(cat "$WORK/full.err")"
"$CLI" --port "$DEVICE" get-sample 00 "$WORK/full.aki" >/dev/null || fail "the partial sample is not there"
stop_sim
[ "$(stat -c %s "$WORK/full.aki")" = $((76 + 2 * 960)) ] ||
  fail "the partial sample is $(stat -c %s "$WORK/full.aki") bytes"
[ "$(stat -c %s "$WORK/full/sample-00.aki")" = $((76 + 2 * 960)) ] ||
  fail "the state did not keep the 960 words"

# --- Silence in the middle of a dump ------------------------------------------

# The catalog request, function 5, the dump header and packets 0 to 4 are
# heard; then the sampler hangs. It keeps the 300 words.
start_sim silent --state "$WORK/silent" --fault silence-after:8
status=0
"$CLI" --port "$DEVICE" put "$WORK/TONE.wav" >"$WORK/silent.out" 2>"$WORK/silent.err" || status=$?
[ "$status" = 1 ] || fail "a send to a sampler that hangs: exited $status"
grep -q 'timeout receiving acknowledge (ACK) at data-block 5' "$WORK/silent.out" ||
  fail "no timeout at packet 5: $(cat "$WORK/silent.out")"
stop_sim
[ "$(stat -c %s "$WORK/silent/sample-00.aki")" = $((76 + 2 * 300)) ] ||
  fail "the sampler did not keep the 300 words that arrived"

echo "simulator limits: ok"
