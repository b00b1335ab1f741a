#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# s9link-cli --json over a pseudo-terminal against s9link-sim: each command
# that reports a state writes one JSON document and nothing else to stdout,
# with the keys and types the manual page documents, names as UTF-8 text
# whatever bytes the sampler keeps (escaped where JSON wants it), and the
# global options may follow the command.
source "$(dirname "$0")/lib.sh"

# json NAME ARGS...: runs s9link-cli with ARGS, its stdout in $WORK/NAME.json;
# fails unless it exits 0 and stdout is one JSON document alone.
json() {
  local name=$1
  shift
  "$CLI" "$@" >"$WORK/$name.json" 2>"$WORK/$name.err" ||
    fail "$* exited with $?: $(cat "$WORK/$name.err")"
  python3 -m json.tool "$WORK/$name.json" >/dev/null ||
    fail "$* wrote no JSON document alone: $(cat "$WORK/$name.json")"
}

# check NAME PYTHON: the document of NAME, as d, passes the assertions.
check() {
  python3 -c "import json, sys
d = json.load(open(sys.argv[1]))
$2" "$WORK/$1.json" || fail "$1: the document is not as documented: $(cat "$WORK/$1.json")"
}

# A list of {"number": int, "name": str}, the keys and nothing else.
numbered='
def numbered(rows):
    assert isinstance(rows, list), rows
    for row in rows:
        assert set(row) == {"number", "name"}, row
        assert type(row["number"]) is int and isinstance(row["name"], str), row
    return [(row["number"], row["name"]) for row in rows]
'

start_sim json
# The options of the line may follow the command.
json catalog catalog --json --port "$DEVICE"
check catalog "$numbered
assert set(d) == {'samples', 'programs'}, d
assert numbered(d['samples']) == [(0, 'KICK'), (1, 'SAW LOOP'), (2, 'PAD ALT')], d
assert numbered(d['programs']) == [(0, 'DEMO KIT'), (1, 'PAD')], d"

json settings --port="$DEVICE" settings --json
check settings "
numbers = {'exclusive_channel', 'sim_channel', 'sim_key', 'sim_velocity', 'base_channel',
           'pitch_wheel_range', 'baud_rate'}
switches = {'omni', 'loudness_on_controller7'}
assert set(d) == numbers | switches | {'program_name', 'communication_mode'}, sorted(d)
assert all(type(d[k]) is int for k in numbers), d
assert all(type(d[k]) is bool for k in switches), d
assert d['baud_rate'] == 38400 and 1 <= d['exclusive_channel'] <= 16, d
assert d['communication_mode'] in ('rs232', 'midi'), d
assert isinstance(d['program_name'], str), d"

json programs program list --json --port "$DEVICE"
check programs "$numbered
assert set(d) == {'programs'}, d
assert numbered(d['programs']) == [(0, 'DEMO KIT'), (1, 'PAD')], d"

params_check="
assert set(d) == {'name', 'length', 'start', 'end', 'loop_length', 'frequency', 'pitch',
                  'loudness_offset', 'velocity_crossfade', 'reversed', 'looping_mode',
                  'bits_per_word'}, sorted(d)
numbers = ('length', 'start', 'end', 'loop_length', 'frequency', 'pitch', 'loudness_offset')
assert all(type(d[k]) is int for k in numbers), d
assert type(d['velocity_crossfade']) is bool and type(d['reversed']) is bool, d"
json params --port "$DEVICE" sample-params "SAW LOOP" --json
check params "$params_check
assert d['name'] == 'SAW LOOP' and d['looping_mode'] == 'looping', d
assert (d['length'], d['end'], d['loop_length'], d['frequency']) == (8000, 7999, 3200, 32000), d
assert d['bits_per_word'] is None, d"

# From files: a .prg and a .aki file received from the sampler, needing no line.
"$CLI" --port "$DEVICE" get-programs "$WORK/all.prg" >/dev/null || fail "get-programs failed"
"$CLI" --port "$DEVICE" get-sample KICK "$WORK/kick.aki" >/dev/null || fail "get-sample failed"
json file-programs program list --file "$WORK/all.prg" --json
check file-programs "$numbered
assert numbered(d['programs']) == [(0, 'DEMO KIT'), (1, 'PAD')], d"
# A name of bytes the sampler may hold but JSON must escape or convert: a
# Latin-1 letter, a quote, a backslash and a control character.
printf '\xc4"\\\x01X\x00' | dd of="$WORK/kick.aki" bs=1 seek=38 conv=notrunc 2>/dev/null
json file-params sample-params "$WORK/kick.aki" --json
check file-params "$params_check
assert d['name'] == '\u00c4\"\\\\\x01X', repr(d['name'])
assert d['looping_mode'] == 'one-shot' and d['bits_per_word'] == 12, d"

json detect detect --json --port "$DEVICE"
check detect "assert d == {'baud': 38400}, d"
stop_sim

# No rate answers: the rates tried, and exit 1.
start_sim deaf --baud 31250
status=0
"$CLI" --port "$DEVICE" detect --json >"$WORK/none.json" 2>"$WORK/none.err" || status=$?
[ "$status" = 1 ] || fail "detect --json with no answer exited $status"
python3 -m json.tool "$WORK/none.json" >/dev/null || fail "no JSON when no rate answered"
check none "assert d == {'baud': None, 'tried': [38400, 19200, 9600, 57600, 115200, 4800, 2400,
                                                1200, 600, 300]}, d"
grep -q 'no answer at any rate' "$WORK/none.err" || fail "stderr does not say why: $(cat "$WORK/none.err")"
stop_sim

json ports ports --json
check ports "
assert set(d) == {'ports'}, d
for port in d['ports']:
    assert set(port) == {'line', 'kind', 'description'}, port
    assert port['kind'] in ('serial', 'midi', 'virtual'), port
    assert isinstance(port['description'], str), port
    assert (port['line'] is None) == (port['kind'] == 'virtual'), port
assert d['ports'][-1] == {'line': None, 'kind': 'virtual',
                          'description': 'the built-in virtual S950'}, d"
echo "json: ok"
