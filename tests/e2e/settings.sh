#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# s9link-cli settings over a pseudo-terminal against s9link-sim: the settings
# shown as the editor shows them, a bad value refused before anything is sent,
# every field changed with the sampler's own bytes sent back as they came, and
# a new baud rate on both ends: the next catalog works at the new rate, a
# computer left at the old one gets no answer, and the sampler keeps the rate
# with its state. A sampler that does not take the new rate is reported. A
# request sent at another rate is garbled from its first byte, also when the
# program set that rate just before sending it.
source "$(dirname "$0")/lib.sh"

start_sim demo --pace --log "$WORK/line.log"
"$CLI" --port "$DEVICE" settings >"$WORK/shown.txt" || fail "the settings were not shown"
cat >"$WORK/expected-shown.txt" <<'TEXT'
Current Program Name: DEMO KIT
Machine's Baud Rate: 38400
Communication Mode: RS232
Midi Tx Chan Akai Exclusive (1-16): 1
Base Midi Channel (1-16): 1
Midi Omni (All Channels): on
Rx Sim Channel (1-16): 1
Rx Sim Key (0-127): 60
Rx Sim Velocity (1-127): 64
Pitch Wheel Range (0-12): 7
Loudness (Midi Ctrl 7): off
TEXT
diff -u "$WORK/expected-shown.txt" "$WORK/shown.txt" || fail "the settings shown differ"

# The editor's checks in the editor's order: the first bad field is named,
# and nothing goes to the sampler.
status=0
"$CLI" --port "$DEVICE" settings --pitch-wheel 13 --sim-key 128 >/dev/null 2>"$WORK/refused.err" ||
  status=$?
[ "$status" = 1 ] || fail "a bad key exited $status"
[ "$(cat "$WORK/refused.err")" = 's9link-cli: settings: Invalid entry. Reception simulator key is 0-127!' ] ||
  fail "wrong message for a bad key: $(cat "$WORK/refused.err")"
if grep -q '^> F0 47 00 08 ' "$WORK/line.log"; then
  fail "refused settings were sent"
fi

"$CLI" --port "$DEVICE" settings --program STRINGS --exclusive-channel 16 --sim-channel 16 \
  --sim-key 0 --sim-velocity 127 --base-channel 4 --omni off --controller7 on --pitch-wheel 12 \
  --machine-baud 57600 >"$WORK/changed.txt" || fail "the changed settings were not sent"
cat >"$WORK/expected-changed.txt" <<'TEXT'
overall settings sent.
this port now runs at 57600 baud.
Current Program Name: STRINGS
Machine's Baud Rate: 57600
Communication Mode: RS232
Midi Tx Chan Akai Exclusive (1-16): 16
Base Midi Channel (1-16): 4
Midi Omni (All Channels): off
Rx Sim Channel (1-16): 16
Rx Sim Key (0-127): 0
Rx Sim Velocity (1-127): 127
Pitch Wheel Range (0-12): 12
Loudness (Midi Ctrl 7): on
TEXT
diff -u "$WORK/expected-changed.txt" "$WORK/changed.txt" || fail "the settings read back differ"
grep -qx '# the sampler now runs at 57600 baud' "$WORK/line.log" || fail "the sampler kept its rate"

# The bytes the computer does not interpret go back as the sampler sent them.
received=$(grep -m 1 '^< F0 47 00 08 ' "$WORK/line.log" | cut -c3-)
sent=$(grep -m 1 '^> F0 47 00 08 ' "$WORK/line.log" | cut -c3-)
read -r -a rx <<<"$received"
read -r -a tx <<<"$sent"
[ "${#tx[@]}" = 89 ] || fail "the settings message sent has ${#tx[@]} bytes"
for range in 27:38 41:46 59:60 67:76 83:86; do
  for i in $(seq "${range%:*}" "${range#*:}"); do
    [ "${rx[$i]}" = "${tx[$i]}" ] || fail "byte $i came as ${rx[$i]} and went back as ${tx[$i]}"
  done
done

# A computer left at the old rate is not heard; at the new rate it is.
status=0
"$CLI" --port "$DEVICE" catalog >/dev/null 2>"$WORK/old-rate.err" || status=$?
[ "$status" = 1 ] || fail "a catalog at the old rate exited $status"
grep -q 'timeout receiving catalog!' "$WORK/old-rate.err" || fail "no timeout at the old rate"
grep -q 'the line is garbled$' "$WORK/line.log" || fail "the simulator did not log the garbled line"
"$CLI" --port "$DEVICE" --baud 57600 catalog >"$WORK/catalog.txt" || fail "no catalog at the new rate"
grep -qx '0:"KICK"' "$WORK/catalog.txt" || fail "the catalog at the new rate lacks KICK"
stop_sim

# The device was left at the sampler's rate; a program that opens it at
# another rate sends at once. The sampler hears noise from the first byte on
# and stays silent, rather than answering a request it could not have read.
start_sim clash --baud 57600 --pace --log "$WORK/clash.log"
stty -F "$DEVICE" 57600
"$CLI" --port "$DEVICE" --baud 57600 catalog >/dev/null || fail "no catalog at the sampler's rate"
status=0
"$CLI" --port "$DEVICE" catalog >/dev/null 2>"$WORK/clash.err" || status=$?
[ "$status" = 1 ] || fail "a catalog at another rate than the sampler's exited $status"
grep -q 'timeout receiving catalog!' "$WORK/clash.err" ||
  fail "a catalog at another rate than the sampler's said: $(cat "$WORK/clash.err")"
[ "$(grep -c '^> F0 47 00 03 ' "$WORK/clash.log")" = 1 ] ||
  fail "a sampler at 57600 baud heard a request sent at 38400 baud: $(cat "$WORK/clash.log")"
[ "$(grep -c '^< ' "$WORK/clash.log")" = 1 ] || fail "a request sent at 38400 baud was answered"
stop_sim

# The sampler keeps its rate with its memory, as a real one does.
state="$WORK/state"
start_sim kept --state "$state"
"$CLI" --port "$DEVICE" settings --machine-baud 9600 >/dev/null || fail "no move to 9600 baud"
stop_sim
start_sim again --state "$state"
"$CLI" --port "$DEVICE" --baud 9600 settings >"$WORK/kept.txt" || fail "the rate was not kept"
grep -qx "Machine's Baud Rate: 9600" "$WORK/kept.txt" || fail "the kept rate is not shown"
stop_sim

# A sampler that takes no notice of the message stays at its rate: the port
# has moved, nothing answers there, and the user is told what to do.
start_sim deaf --fault silence-after:1
status=0
"$CLI" --port "$DEVICE" settings --machine-baud 115200 >/dev/null 2>"$WORK/deaf.err" || status=$?
[ "$status" = 1 ] || fail "a sampler that kept its rate exited $status"
[ "$(cat "$WORK/deaf.err")" = \
  's9link-cli: settings: the sampler did not answer at 115200 baud; set the rate on the sampler and use --baud' ] ||
  fail "wrong message for a sampler that kept its rate: $(cat "$WORK/deaf.err")"
echo "settings: ok"
