#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# put --json and get-sample --json over a pseudo-terminal against s9link-sim:
# one report on stdout and nothing else, when the command goes through, when
# it fails part-way, when it is refused and when it is stopped; the exit
# status and the one line on stderr stay as without --json.
source "$(dirname "$0")/lib.sh"

# report NAME PYTHON: stdout of NAME is one JSON document alone, with the
# report's keys, and passes the assertions (the document as d, its items'
# statuses as s).
report() {
  python3 -c "import json, sys
d = json.load(open(sys.argv[1]))
assert set(d) == {'command', 'outcome', 'headline', 'reason', 'items'}, d
for i in d['items']:
    assert {'name', 'status'} <= set(i) <= {'name', 'status', 'reason', 'left'}, i
s = [i['status'] for i in d['items']]
$2" "$WORK/$1.out" || fail "$1: the report is not as documented: $(cat "$WORK/$1.out")"
}

# run NAME STATUS ARGS...: runs s9link-cli, which must exit STATUS.
run() {
  local name=$1 want=$2
  shift 2
  local status=0
  "$CLI" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" || status=$?
  [ "$status" = "$want" ] || fail "$name: exited $status, not $want: $(cat "$WORK/$name.err")"
}

# A and C are 37 packets long, B 184: a fault at packet 100 hits B alone.
for n in A C; do
  sox -n -r 22050 -b 16 -c 1 "$WORK/$n.wav" synth 0.1 sine 440
done
sox -n -r 22050 -b 16 -c 1 "$WORK/B.wav" synth 0.5 sine 440

# A batch that goes through, then one whose second file the sampler refuses
# part-way: the first is done, the second left a partial sample, the third was
# not reached. stderr keeps the batch's one message.
start_sim send
run done 0 --port "$DEVICE" put --json "$WORK/A.wav" "$WORK/B.wav"
report done "assert d['command'] == 'put' and d['outcome'] == 'done', d
assert s == ['done', 'done'] and d['items'][0]['name'] == '$WORK/A.wav', d"
[ ! -s "$WORK/done.err" ] || fail "done: stderr: $(cat "$WORK/done.err")"
stop_sim

start_sim partial --fault nak-packet:100:3
run partial 1 --port "$DEVICE" put --json "$WORK/A.wav" "$WORK/B.wav" "$WORK/C.wav"
report partial "assert d['outcome'] == 'partial', d
assert s == ['done', 'partial', 'not reached'], d
bad = d['items'][1]
assert bad['status'] == 'partial' and bad['left']['name'] == '%02d' % bad['left']['number'], d
assert set(bad['left']) == {'number', 'name', 'words', 'length'}, d
assert d['headline'].startswith('Could not send'), d
assert d['reason'] == bad['reason'] and 'arrived' in d['reason'], d"
grep -qF "s9link-cli: put: Could not send \"$WORK/B.wav\": only" "$WORK/partial.err" ||
  fail "partial: stderr: $(cat "$WORK/partial.err")"
[ "$(wc -l <"$WORK/partial.err")" = 1 ] || fail "partial: more than one line on stderr"
stop_sim

# Refused before anything is sent: a file that cannot be read, a name the
# sampler does not hold, a file in the way.
start_sim refused
run unreadable 1 --port "$DEVICE" put --json "$WORK/A.wav" "$WORK/none.wav"
report unreadable "assert d['outcome'] == 'refused' and s == ['not reached', 'not reached'], d
assert d['reason'] == 'there is no such file', d"
grep -qF 'Nothing was sent.' "$WORK/unreadable.err" || fail "unreadable: $(cat "$WORK/unreadable.err")"

run got 0 --port "$DEVICE" get-sample --json KICK "$WORK/kick.aki"
report got "assert d == {'command': 'get-sample', 'outcome': 'done', 'headline': '', 'reason': '',
             'items': [{'name': 'KICK', 'status': 'done'}]}, d"
[ -s "$WORK/kick.aki" ] || fail "got: no file"

run absent 1 --port "$DEVICE" get-sample --json NOPE "$WORK/nope.wav"
report absent "assert d['outcome'] == 'refused' and s == ['not reached'], d
assert d['headline'] == 'The sample \"NOPE\" was not saved.', d
assert d['reason'].startswith('There is no sample named \"NOPE\"'), d"
[ "$(wc -l <"$WORK/absent.err")" = 1 ] || fail "absent: stderr: $(cat "$WORK/absent.err")"

run inway 1 --port "$DEVICE" get-sample --json KICK "$WORK/kick.aki"
report inway "assert d['outcome'] == 'refused', d"
grep -q 'File already exists' "$WORK/inway.err" || fail "inway: $(cat "$WORK/inway.err")"
stop_sim

# A dump that goes silent: failed, its reason the line stderr shows.
start_sim silent --fault silence-after:30
run silent 1 --port "$DEVICE" get-sample --json KICK "$WORK/silent.wav"
report silent "assert d['outcome'] == 'failed' and s == ['failed'], d
assert d['reason'].startswith('receive timeout at block '), d"
grep -qF "s9link-cli: get-sample: $(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['reason'])" "$WORK/silent.out")" \
  "$WORK/silent.err" || fail "silent: stderr does not give the report's reason: $(cat "$WORK/silent.err")"
[ ! -e "$WORK/silent.wav" ] || fail "silent: a file was left behind"
stop_sim

# Stopped by Ctrl+C in the middle of a long dump: 130, and still the report.
state="$WORK/state"
sox -n -r 22050 -b 16 -c 1 "$WORK/LONG.wav" synth 1.0 sine 440
start_sim load --state "$state"
"$CLI" --port "$DEVICE" put "$WORK/LONG.wav" >/dev/null || fail "the long sample was not sent"
stop_sim
start_sim stop --state "$state" --baud 9600 --pace --log "$WORK/stop.log"
env --default-signal=INT "$CLI" --port "$DEVICE" --baud 9600 get-sample --json LONG \
  "$WORK/long.wav" >"$WORK/stopped.out" 2>"$WORK/stopped.err" &
cli_pid=$!
wait_for "$WORK/stop.log" '^< [0-7][0-9A-F] '
kill -INT "$cli_pid"
status=0
wait "$cli_pid" || status=$?
[ "$status" = 130 ] || fail "stopped: exited $status: $(cat "$WORK/stopped.err")"
report stopped "assert d['outcome'] == 'stopped' and s == ['failed'], d
assert d['reason'] == 'receive aborted by user!', d"
[ ! -e "$WORK/long.wav" ] || fail "stopped: a file was left behind"
stop_sim

# Stopped by SIGTERM in the middle of a send: 143, the file named as stopped
# with what it left, the file after it not reached.
start_sim send-stop --state "$state" --baud 9600 --pace --log "$WORK/send.log"
env --default-signal=INT "$CLI" --port "$DEVICE" --baud 9600 put --json "$WORK/LONG.wav" \
  "$WORK/A.wav" >"$WORK/sendstop.out" 2>"$WORK/sendstop.err" &
cli_pid=$!
wait_for "$WORK/send.log" '^> [0-7][0-9A-F] '
kill -TERM "$cli_pid"
status=0
wait "$cli_pid" || status=$?
[ "$status" = 143 ] || fail "sendstop: exited $status: $(cat "$WORK/sendstop.err")"
report sendstop "assert d['outcome'] == 'stopped', d
assert s[1] == 'not reached' and s[0] in ('partial', 'failed'), d
assert d['items'][0]['reason'].startswith('stopped by the user'), d"
grep -q 'Could not send ".*LONG.wav": stopped by the user' "$WORK/sendstop.err" ||
  fail "sendstop: stderr does not name the file: $(cat "$WORK/sendstop.err")"
stop_sim

echo "sample_json: ok"
