#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A command that reads what the sampler holds and fails says why on stderr in
# one line, whatever the log shows: the same line with the log on stdout, with
# -q, and with --json (which keeps stdout for its document).
source "$(dirname "$0")/lib.sh"

lead='s9link-cli'
cable='Check the cable, that the sampler is set to RS232 control (MIDI menu 5) and that --baud matches its rate.'
no_settings='no overall settings received from the sampler! Check that it is switched on and connected, that it is set to RS232 control (MIDI, menu 5) and that it runs at 38400 baud, the rate set here.'
# Each row: the simulator's options, the command, and the one line stderr
# shows.
rows=(
  "--fault no-reply:1:0|settings|$lead: settings: $no_settings"
  "--fault no-reply:3:0|catalog|$lead: catalog: timeout receiving catalog! $cable"
  "--baud 31250|detect|$lead: detect: no answer at any rate: check the power, the cable and MIDI menu 5."
)
for row in "${rows[@]}"; do
  IFS='|' read -r options command err <<<"$row"
  # shellcheck disable=SC2086 # the options are words
  start_sim row $options
  for mode in normal -q --json; do
    flags=()
    [ "$mode" != normal ] && flags=("$mode")
    status=0
    "$CLI" --port "$DEVICE" "${flags[@]}" "$command" >"$WORK/out" 2>"$WORK/err" || status=$?
    [ "$status" = 1 ] || fail "$command $mode exited $status"
    [ "$(cat "$WORK/err")" = "$err" ] || fail "$command $mode: stderr said: $(cat "$WORK/err")"
    if [ "$mode" = --json ] && [ -s "$WORK/out" ]; then
      python3 -m json.tool "$WORK/out" >/dev/null || fail "$command --json: no JSON: $(cat "$WORK/out")"
    fi
  done
  stop_sim
done
# settings with changes and --json: the report of the send is the one
# document on stdout, also when nothing could be sent.
# Each row: the simulator's options, the changes, the exit status, the outcome.
rows=(
  "|--omni on|0|done"
  "|--program NAMEFARTOOLONG|1|refused"
  "--fault no-reply:1:0|--omni on|1|failed"
)
for row in "${rows[@]}"; do
  IFS='|' read -r options changes want outcome <<<"$row"
  # shellcheck disable=SC2086 # the options and changes are words
  start_sim row $options
  status=0
  # shellcheck disable=SC2086
  "$CLI" --port "$DEVICE" settings --json $changes >"$WORK/out" 2>"$WORK/err" || status=$?
  [ "$status" = "$want" ] || fail "settings --json $changes exited $status: $(cat "$WORK/err")"
  python3 - "$WORK/out" "$outcome" <<'PY' || fail "settings --json $changes: $(cat "$WORK/out")"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["command"] == "settings", doc
assert doc["outcome"] == sys.argv[2], doc
assert [i["name"] for i in doc["items"]] == ["the overall settings"], doc
assert (doc["reason"] == "") == (sys.argv[2] == "done"), doc
PY
  stop_sim
done
echo "failure_reasons: ok"
