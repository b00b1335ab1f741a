#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A program subcommand that fails says why on stderr in one line, with the
# log on stdout and with -q alike, exits 1, and leaves no output file: a
# sampler that stops answering, a short program reply, a name it does not
# hold, a CSV or a .prg file that cannot be read.
source "$(dirname "$0")/lib.sh"

lead='s9link-cli: program:'
printf 'Program Name,Key Tilt,MIDI Program Number,Positional Crossfade,MIDI Program Enable\r\nX,0,0,0,0\r\n' \
  >"$WORK/header-only.csv"
printf 'junk' >"$WORK/junk.prg"
"$CLI" --virtual program export PAD "$WORK/pad.csv" >/dev/null || fail "PAD not exported"

# Each row: the simulator's options, the subcommand's words, and the one line
# stderr shows.
rows=(
  "--fault no-reply:3:0|list|$lead Timeout receiving catalog!"
  "--fault no-reply:3:0|new $WORK/out.csv|$lead Timeout receiving catalog!"
  "--fault short-program-reply:0|export PAD $WORK/out.csv|$lead Unable to load program... check RS232 cable, baud-rate or power!"
  "|export NOPE $WORK/out.csv|$lead There is no program named \"NOPE\" in the sampler ('s9link-cli program list' lists them)."
  "--fault silence-after:1|import --overwrite $WORK/pad.csv|$lead Timeout receiving catalog!"
  "|import $WORK/header-only.csv|$lead $WORK/header-only.csv: line 3: the line with the grid's column titles is missing. Nothing was sent or written."
  "|export PAD --file $WORK/junk.prg $WORK/out.csv|$lead Unable to read file: \"$WORK/junk.prg\" ReadNamesInPrgFile() (code=-4)"
  "|delete PAD --file $WORK/missing.prg|$lead Cannot read \"$WORK/missing.prg\": no such file."
)
for row in "${rows[@]}"; do
  IFS='|' read -r options words err <<<"$row"
  for mode in normal -q; do
    # shellcheck disable=SC2086 # the options are words
    start_sim row $options
    flags=()
    [ "$mode" != normal ] && flags=("$mode")
    status=0
    # shellcheck disable=SC2086 # the subcommand's words
    "$CLI" --port "$DEVICE" "${flags[@]}" program $words >"$WORK/out" 2>"$WORK/err" || status=$?
    [ "$status" = 1 ] || fail "program $words $mode exited $status"
    [ "$(cat "$WORK/err")" = "$err" ] || fail "program $words $mode: stderr said: $(cat "$WORK/err")"
    [ ! -e "$WORK/out.csv" ] || fail "program $words $mode left $WORK/out.csv"
    stop_sim
  done
done
echo "program_failures: ok"
