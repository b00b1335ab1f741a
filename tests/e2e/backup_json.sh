#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# s9link-cli backup --json and restore --json over a pseudo-terminal against
# s9link-sim: one JSON document on stdout and nothing else there, with the
# outcome and every item, when the command goes through, when it is refused
# (its message still on stderr) and when Ctrl+C stops it.
source "$(dirname "$0")/lib.sh"

# check_report FILE COMMAND OUTCOME [NAME=STATUS]...: FILE holds one JSON
# document (json.tool reads it) with these command and outcome, the keys of a
# report, and these items, in this order, with these statuses.
check_report() {
  local file=$1 command=$2 outcome=$3
  shift 3
  python3 -m json.tool "$file" >/dev/null || fail "$command: stdout is no JSON document: $(cat "$file")"
  python3 - "$file" "$command" "$outcome" "$@" <<'EOF' || fail "$command: wrong report: $(cat "$file")"
import json, sys
path, command, outcome, *items = sys.argv[1:]
text = open(path).read()
report = json.loads(text)
assert text.count("\n") == 1, "more than one line on stdout"
assert set(report) >= {"command", "outcome", "headline", "reason", "items"}, report.keys()
assert report["command"] == command, report["command"]
assert report["outcome"] == outcome, report["outcome"]
got = [f'{i["name"]}={i["status"]}' for i in report["items"]]
assert got == items, got
EOF
}

start_sim demo
"$CLI" --port "$DEVICE" backup --json "$WORK/b" >"$WORK/backup.json" 2>"$WORK/backup.err" ||
  fail "the backup failed: $(cat "$WORK/backup.err")"
check_report "$WORK/backup.json" backup done 'sample 0 "KICK"=done' 'sample 1 "SAW LOOP"=done' \
  'sample 2 "PAD ALT"=done' 'the programs=done' 'the overall settings=done'

# A folder that holds a backup: refused, said on stderr, reported on stdout.
status=0
"$CLI" --port "$DEVICE" backup --json "$WORK/b" >"$WORK/again.json" 2>"$WORK/again.err" || status=$?
[ "$status" = 1 ] || fail "a refused backup exited $status"
grep -q 'already holds a backup' "$WORK/again.err" || fail "no refusal: $(cat "$WORK/again.err")"
check_report "$WORK/again.json" backup refused
stop_sim

# Into an empty sampler.
start_sim empty --state "$WORK/state"
"$CLI" --port "$DEVICE" restore --json "$WORK/b" >"$WORK/restore.json" 2>"$WORK/restore.err" ||
  fail "the restore failed: $(cat "$WORK/restore.err")"
check_report "$WORK/restore.json" restore done 'sample 0 "KICK"=done' 'sample 1 "SAW LOOP"=done' \
  'sample 2 "PAD ALT"=done' 'the programs=done' 'the overall settings=done'

# A backup that lacks its settings: refused before anything is sent.
cp -r "$WORK/b" "$WORK/lacking"
rm "$WORK/lacking/settings.syx"
status=0
"$CLI" --port "$DEVICE" restore --json "$WORK/lacking" >"$WORK/lacking.json" 2>"$WORK/lacking.err" ||
  status=$?
[ "$status" = 1 ] || fail "the restore of a damaged backup exited $status"
grep -q 'Nothing was sent' "$WORK/lacking.err" || fail "no refusal: $(cat "$WORK/lacking.err")"
check_report "$WORK/lacking.json" restore refused
stop_sim

# Ctrl+C once the first sample has arrived: the document still comes, and the
# exit status is Ctrl+C's.
start_sim paced --pace
env --default-signal=INT "$CLI" --port "$DEVICE" backup --json "$WORK/cut" >"$WORK/cut.json" \
  2>"$WORK/cut.err" &
cli=$!
for _ in $(seq 1 400); do
  [ -f "$WORK/cut/00 KICK.aki" ] && break
  sleep 0.05
done
[ -f "$WORK/cut/00 KICK.aki" ] || fail "the first sample never arrived"
kill -INT "$cli"
status=0
wait "$cli" || status=$?
[ "$status" = 130 ] || fail "the backup stopped by Ctrl+C exited $status"
check_report "$WORK/cut.json" backup stopped 'sample 0 "KICK"=done' 'sample 1 "SAW LOOP"=failed' \
  'sample 2 "PAD ALT"=not reached' 'the programs=not reached' 'the overall settings=not reached'
stop_sim
