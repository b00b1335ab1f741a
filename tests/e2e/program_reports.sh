#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# get-programs --json over a pseudo-terminal against s9link-sim: the report is
# the one JSON document on stdout with the keys s9link-cli(1) gives, when
# every program arrives, when the file is refused, when the sampler holds no
# programs and when Ctrl+C stops the receive; the exit status and the one
# line on stderr follow the report.
source "$(dirname "$0")/lib.sh"

# report NAME EXPECTED-STATUS ARGS...: runs s9link-cli with ARGS; fails unless
# it exits with the status and stdout is one JSON document alone.
report() {
  local name=$1 expected=$2
  shift 2
  local status=0
  "$CLI" "$@" >"$WORK/$name.json" 2>"$WORK/$name.err" || status=$?
  [ "$status" = "$expected" ] || fail "$name: $* exited $status: $(cat "$WORK/$name.err")"
  python3 -m json.tool "$WORK/$name.json" >/dev/null ||
    fail "$name: no JSON document alone: $(cat "$WORK/$name.json")"
}

# check NAME PYTHON: the report of NAME, as d, has the documented keys and
# passes the assertions; s lists the items' statuses.
check() {
  python3 -c "import json, sys
d = json.load(open(sys.argv[1]))
assert set(d) == {'command', 'outcome', 'headline', 'reason', 'items'}, d
assert d['command'] == 'get-programs', d
for item in d['items']:
    assert {'name', 'status'} <= set(item) <= {'name', 'status', 'reason'}, item
s = [item['status'] for item in d['items']]
$2" "$WORK/$1.json" || fail "$1: the report is not as expected: $(cat "$WORK/$1.json")"
}

"$CLI" --virtual get-programs "$WORK/demo.prg" >/dev/null || fail "no demo programs"
start_sim demo --state "$WORK/demo"
"$CLI" --port "$DEVICE" put "$WORK/demo.prg" >/dev/null || fail "the demo programs were not sent"
stop_sim
empty_state="$WORK/empty"

# Done: every program by its number and name.
start_sim done --state "$WORK/demo"
report done 0 --port "$DEVICE" get-programs --json "$WORK/all.prg"
check done "assert d['outcome'] == 'done' and d['reason'] == ''
assert [i['name'] for i in d['items']] == ['0 DEMO KIT', '1 PAD'], d['items']
assert s == ['done', 'done']"
cmp "$WORK/all.prg" "$WORK/demo.prg" || fail "the file is not the programs"
[ ! -s "$WORK/done.err" ] || fail "stderr is not empty: $(cat "$WORK/done.err")"

# Refused: the file is there and --overwrite was not given; nothing is asked
# of the sampler, the file stays.
echo "the user's own file" >"$WORK/mine.prg"
report refused 1 --port "$DEVICE" get-programs --json "$WORK/mine.prg"
check refused "assert d['outcome'] == 'refused', d
assert 'overwrite' in d['reason'], d
assert s == ['not reached']"
[ "$(cat "$WORK/mine.prg")" = "the user's own file" ] || fail "the refused file was changed"
grep -q 'File already exists' "$WORK/refused.err" || fail "stderr: $(cat "$WORK/refused.err")"
stop_sim

# Failed: a sampler without programs; stderr says so in the one line it
# has always printed.
start_sim none --state "$empty_state"
report none 1 --port "$DEVICE" get-programs --json "$WORK/none.prg"
check none "assert d['outcome'] == 'failed', d
assert d['reason'] == 'there are no programs in the sampler: nothing was saved.', d
assert s == ['failed']"
[ ! -e "$WORK/none.prg" ] || fail "a file was written for no programs"
grep -qx 's9link-cli: get-programs: there are no programs in the sampler: nothing was saved.' \
  "$WORK/none.err" || fail "stderr: $(cat "$WORK/none.err")"
stop_sim

# Stopped: Ctrl+C while the second of six long programs arrives at a paced
# 9600 baud (each takes some five seconds).
perl -e '
  use strict;
  local $/;
  open(my $in, "<:raw", $ARGV[0]) or die;
  my $prg = <$in>;
  my $length = unpack("V", substr($prg, 8, 4));
  my $program = substr($prg, 12, $length);
  my ($header, $keygroup) = (substr($program, 0, 83), substr($program, 83, 140));
  my $entries = "";
  for my $i (0 .. 5) {
    my $h = $header;
    substr($h, 5, 1) = chr($i);
    substr($h, 7, 20) = join("", map { $_ . "\0" } split //, sprintf("%-10s", "BIG $i"));
    substr($h, 53, 2) = chr(32) . "\0";
    my $body = $h . ($keygroup x 32);
    my $sum = 0;
    $sum ^= ord($_) for split //, substr($body, 7);
    my $message = $body . chr($sum) . "\xF7";
    $entries .= pack("V", length($message)) . $message;
  }
  my $file = pack("V V", 0x2620C3D2, 6) . $entries;
  open(my $out, ">:raw", $ARGV[1]) or die;
  print $out $file . pack("V", length($file) + 4);
' "$WORK/demo.prg" "$WORK/big.prg"
start_sim load --state "$WORK/big"
"$CLI" --port "$DEVICE" put "$WORK/big.prg" >/dev/null || fail "the big programs were not sent"
stop_sim
start_sim stop --state "$WORK/big" --baud 9600 --pace --log "$WORK/stop.log"
env --default-signal=INT "$CLI" --port "$DEVICE" --baud 9600 get-programs --json \
  "$WORK/big-back.prg" >"$WORK/stopped.json" 2>"$WORK/stopped.err" &
cli=$!
# The first program has come back whole (the log shows a message once it is in).
wait_for "$WORK/stop.log" '^< F0 47 00 09 40 00 '
kill -INT "$cli"
status=0
wait "$cli" || status=$?
[ "$status" = 130 ] || fail "stopped: exited $status: $(cat "$WORK/stopped.err")"
python3 -m json.tool "$WORK/stopped.json" >/dev/null ||
  fail "stopped: no JSON document alone: $(cat "$WORK/stopped.json")"
check stopped "assert d['outcome'] == 'stopped', d
assert len(s) == 6 and s[-1] == 'not reached' and 'done' not in s, s
assert [i['name'] for i in d['items']][:2] == ['0 BIG 0', '1 BIG 1'], d['items']"
[ ! -e "$WORK/big-back.prg" ] || fail "a stopped receive left a file"
ls "$WORK"/big-back.prg*.tmp >/dev/null 2>&1 && fail "a stopped receive left its temporary file"
echo ok
