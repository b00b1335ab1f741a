#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Ctrl+C, SIGTERM and a closed output pipe stop a transfer the way Escape does
# in the window: the sampler is told (ASD and function 6 after a receive, EEX
# and function 6 after a send), no temporary file is left, a file the user had
# stays as it was, and the exit status is 128 + the signal; further signals
# during the stop change none of that.
source "$(dirname "$0")/lib.sh"

# A sample of 22050 words: at a paced 9600 baud its dump would take most of a
# minute, so every stop below lands in the middle of it.
state="$WORK/state"
sox -n -r 22050 -b 16 -c 1 "$WORK/LONG.wav" synth 1.0 sine 440
start_sim load --state "$state"
"$CLI" --port "$DEVICE" put "$WORK/LONG.wav" >/dev/null || fail "the long sample was not sent"
stop_sim

# run_until_progress NAME ARGS...: starts the CLI in the background on the paced
# line and returns once its first progress dot is out; CLI_PID is the process.
# A script's background job inherits SIGINT ignored, which the CLI respects (as
# it respects nohup); env gives it back the default, as an interactive shell does.
run_until_progress() {
  local name=$1
  shift
  env --default-signal=INT "$CLI" --port "$DEVICE" --baud 9600 "$@" \
    >"$WORK/$name.out" 2>"$WORK/$name.err" &
  CLI_PID=$!
  wait_for "$WORK/$name.out" '^\.$'
}

# line_of LOG PATTERN: the number of the last line of the sim's log that
# matches, 0 when none does.
line_of() {
  grep -nE -- "$2" "$1" | tail -n 1 | cut -d: -f1 || true
}

# (a) Ctrl+C in the middle of a receive that was to replace an existing file.
start_sim receive --state "$state" --baud 9600 --pace --log "$WORK/receive.log"
target="$WORK/long.wav"
echo "the user's own file" >"$target"
cp "$target" "$WORK/before.wav"
run_until_progress receive get-sample --overwrite LONG "$target"
kill -INT "$CLI_PID"
status=0
wait "$CLI_PID" || status=$?
[ "$status" = 130 ] || fail "get-sample after SIGINT exited $status: $(cat "$WORK/receive.err")"
grep -q 'stopped by Ctrl+C' "$WORK/receive.err" || fail "stderr does not say it was stopped"
[ ! -e "$target.tmp" ] || fail "the temporary file was left behind"
cmp "$target" "$WORK/before.wav" || fail "the existing file was changed"
# The sampler hears ASD and then function 6, after the last packet it sent.
wait_for "$WORK/receive.log" '^> F0 47 00 06 40 00 00 F7$'
packet=$(line_of "$WORK/receive.log" '^< [0-7][0-9A-F] ')
asd=$(line_of "$WORK/receive.log" '^> F0 7E 7D F7$')
end=$(line_of "$WORK/receive.log" '^> F0 47 00 06 40 00 00 F7$')
[ -n "$asd" ] && [ "$packet" -lt "$asd" ] && [ "$asd" -lt "$end" ] ||
  fail "no ASD and function 6 after the interruption: $(tail -n 4 "$WORK/receive.log" | cut -c1-40)"
stop_sim

# (a2) Further signals while the first stop is carried out (a second Ctrl+C
# 10-50 ms after the first, a SIGTERM or SIGHUP on top) are the same request:
# the clean-up finishes, so no temporary file is left and the user's file stays.
# Several rounds, each with its own signals at its own small random offsets.
start_sim repeated --state "$state" --baud 9600 --pace
signals=(INT TERM HUP)
numbers=(2 15 1)
for round in 1 2 3 4 5 6; do
  mkdir -p "$WORK/repeated"
  target="$WORK/repeated/long.wav"
  cp "$WORK/before.wav" "$target"
  run_until_progress "repeated$round" get-sample --overwrite LONG "$target"
  first=$((RANDOM % 3))
  kill -"${signals[$first]}" "$CLI_PID"
  sent="${signals[$first]}"
  for _ in $(seq 1 $((RANDOM % 3 + 1))); do
    sleep "0.0$((RANDOM % 41 + 10))"
    next=${signals[$((RANDOM % 3))]}
    kill -"$next" "$CLI_PID" 2>/dev/null || break
    sent="$sent $next"
  done
  status=0
  wait "$CLI_PID" || status=$?
  what="round $round ($sent)"
  [ "$status" = $((128 + numbers[first])) ] ||
    fail "$what exited $status: $(cat "$WORK/repeated$round.err")"
  [ "$(ls -A "$WORK/repeated")" = long.wav ] || fail "$what left $(ls -A "$WORK/repeated")"
  cmp "$target" "$WORK/before.wav" || fail "$what changed the existing file"
done
stop_sim

# (c) The reader of stdout goes away: `... | head -1` in the middle of a long
# receive, and a catalog written into a pipe whose reader has already gone.
start_sim pipe --state "$state" --baud 9600 --pace
set +e
"$CLI" --port "$DEVICE" --baud 9600 get-sample LONG "$WORK/piped.wav" 2>"$WORK/piped.err" |
  head -n 1 >/dev/null
status=${PIPESTATUS[0]}
set -e
[ "$status" = 141 ] || fail "get-sample into head -1 exited $status: $(cat "$WORK/piped.err")"
[ ! -e "$WORK/piped.wav" ] && [ ! -e "$WORK/piped.wav.tmp" ] || fail "a stopped receive left a file"
mkfifo "$WORK/fifo"
exec 4<>"$WORK/fifo" 5>"$WORK/fifo"
exec 4<&-
status=0
"$CLI" --port "$DEVICE" --baud 9600 catalog >&5 || status=$?
exec 5>&-
[ "$status" = 141 ] || fail "catalog into a closed pipe exited $status"
stop_sim

# (b) SIGTERM in the middle of a send: the dump is closed with a lone EEX,
# then function 6.
start_sim send --state "$state" --baud 9600 --pace --log "$WORK/send.log"
run_until_progress send put "$WORK/LONG.wav"
kill -TERM "$CLI_PID"
status=0
wait "$CLI_PID" || status=$?
[ "$status" = 143 ] || fail "put after SIGTERM exited $status: $(cat "$WORK/send.err")"
grep -q 'Could not send ".*LONG.wav": stopped by the user' "$WORK/send.err" ||
  fail "stderr does not name the file: $(cat "$WORK/send.err")"
wait_for "$WORK/send.log" '^> F0 47 00 06 40 00 00 F7$'
packet=$(line_of "$WORK/send.log" '^> [0-7][0-9A-F] ')
eex=$(line_of "$WORK/send.log" '^> F7$')
end=$(line_of "$WORK/send.log" '^> F0 47 00 06 40 00 00 F7$')
[ -n "$eex" ] && [ "$packet" -lt "$eex" ] && [ "$eex" -lt "$end" ] ||
  fail "no EEX and function 6 after the last packet: $(tail -n 4 "$WORK/send.log" | cut -c1-40)"
echo "stop signals: ok"
