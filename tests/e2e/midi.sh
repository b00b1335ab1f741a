#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# s9link-cli over a MIDI line (JACK MIDI) against s9link-sim --midi jack: the
# same commands as over a pseudo-terminal give byte-identical files, also
# when other gear's real-time bytes and channel messages are on the line
# (inside the dump too); the exclusive channel is the one given; Ctrl+C in
# the middle of a dump stops it as on RS-232; the simulator paces its line
# as a MIDI cable would unless told not to; a line that cannot be opened is
# refused with a text that names the problem, a simulator name in use too;
# a server that dies in the middle of a dump fails it at once, saying so.
#
# The test starts its own JACK server (the dummy driver needs no sound
# hardware) under a name of its own, so runs never meet, and stops it however
# the test ends. A server that does not start fails the test.
source "$(dirname "$0")/lib.sh"

export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="s9link-e2e-$$"
JACK_PID=
stop_jack() {
  if [ -n "$JACK_PID" ]; then
    kill "$JACK_PID" 2>/dev/null || true
    wait "$JACK_PID" 2>/dev/null || true
  fi
}
# The simulators first (lib.sh's cleanup), then their server.
trap 'cleanup; stop_jack' EXIT

# refused NAME EXPECTED CLI-ARGUMENTS...: the command fails with exit status
# 1 and stderr says EXPECTED and nothing else.
refused() {
  local name=$1 expected=$2
  shift 2
  local status=0
  "$CLI" "$@" >/dev/null 2>"$WORK/$name.err" || status=$?
  [ "$status" = 1 ] || fail "$name: exited $status: $(cat "$WORK/$name.err")"
  [ "$(cat "$WORK/$name.err")" = "$expected" ] || fail "$name: stderr says: $(cat "$WORK/$name.err")"
}

# No server runs under the test's name yet: the text says so, and none is
# started. The machine has no MIDI interface as card 31 (ALSA counts cards
# from 0 to 31, and no machine has them all).
refused no-jack "s9link-cli: catalog: No JACK server is running, so jack:s9link-sim cannot be opened. Start JACK (or a desktop whose PipeWire offers JACK) and try again." \
  --midi jack:s9link-sim catalog
if jack_lsp >/dev/null 2>&1; then
  fail "opening a JACK line started a server"
fi
# ALSA gives "No such file or directory" for card 31 and "Invalid argument" for
# card 99 (more than it can have): both are a device that is not there.
for card in 31 99; do
  refused "no-device-$card" "s9link-cli: catalog: There is no ALSA MIDI device hw:$card,0. Check that the MIDI interface is plugged in and the name is right (hw:CARD,DEVICE). 's9link-cli ports' lists the MIDI lines that can be opened, 'amidi -l' the ALSA MIDI devices." \
    --midi "hw:$card,0" catalog
done

# Synchronous mode (-S): the server waits for every client's period, here for
# up to 2 s (-t; by default only two periods, 2.7 ms, and a few times that
# for the whole graph). In the default asynchronous mode, or past the wait,
# a client that misses its period (a busy machine, sanitizer builds) has its
# last period's MIDI read once more by the client that runs before it in the
# loop, and a dump fails. These tests check the commands, not the scheduler.
jack_log="$WORK/jackd.log"
start_jack() {
  jackd -S -t 2000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 64 >"$jack_log" 2>&1 &
  JACK_PID=$!
  for _ in $(seq 1 100); do
    if jack_lsp >/dev/null 2>&1; then
      break
    fi
    kill -0 "$JACK_PID" 2>/dev/null || fail "jackd did not start: $(tail -n 5 "$jack_log")"
    sleep 0.1
  done
  jack_lsp >/dev/null 2>&1 || fail "jackd did not answer: $(tail -n 5 "$jack_log")"
}
start_jack

refused no-client "s9link-cli: catalog: There is no JACK client \"nosuchclient\" with a MIDI input and a MIDI output port. 's9link-cli ports' lists the lines that can be opened." \
  --midi jack:nosuchclient catalog

sox -n -r 22050 -b 16 -c 1 "$WORK/TONE.wav" synth 0.05 sine 440

# session DIR LINE-OPTIONS...: the commands whose files must not depend on
# the line, against a sampler that starts with the demo content.
session() {
  local dir=$1
  shift
  mkdir -p "$dir"
  "$CLI" "$@" catalog >"$dir/catalog.txt" || fail "$dir: catalog"
  "$CLI" "$@" get-sample KICK "$dir/kick.wav" >/dev/null || fail "$dir: get-sample WAV"
  "$CLI" "$@" get-sample KICK "$dir/kick.aki" >/dev/null || fail "$dir: get-sample .aki"
  "$CLI" "$@" get-programs "$dir/programs.prg" >/dev/null || fail "$dir: get-programs"
  "$CLI" "$@" settings >"$dir/settings.txt" || fail "$dir: settings"
  "$CLI" "$@" sample-params "SAW LOOP" >"$dir/sample-params.txt" || fail "$dir: sample-params"
  "$CLI" "$@" program list >"$dir/program-list.txt" || fail "$dir: program list"
  cp "$WORK/TONE.wav" "$dir/TONE.wav"
  cp "$dir/kick.aki" "$dir/AGAIN.aki"
  "$CLI" "$@" put "$dir/TONE.wav" "$dir/AGAIN.aki" "$dir/programs.prg" >/dev/null ||
    fail "$dir: put"
  "$CLI" "$@" catalog >"$dir/catalog-after.txt" || fail "$dir: catalog after put"
  "$CLI" "$@" get-sample TONE "$dir/tone-back.wav" >/dev/null || fail "$dir: TONE back"
  "$CLI" "$@" get-programs "$dir/programs-back.prg" >/dev/null || fail "$dir: programs back"
}

# The option that names the simulator's line to s9link-cli.
line_option() {
  case $DEVICE in
    jack:*) echo --midi ;;
    *) echo --port ;;
  esac
}

# archive DIR SIMULATOR-OPTIONS...: a small sampler backed up, restored into
# an empty one, and that one backed up again and kept, on the simulator's
# line that the options give. (The demo content takes 14 s each way at the
# MIDI rate; one short sample and the programs take a second.)
archive() {
  local dir=$1
  shift
  mkdir -p "$dir"
  cp -r "$WORK/small" "$dir.source"
  start_sim "${dir##*/}-source" --state "$dir.source" "$@"
  "$CLI" "$(line_option)" "$DEVICE" backup "$dir/backup" >/dev/null || fail "$dir: backup"
  stop_sim
  start_sim "${dir##*/}-restored" --state "$dir/restored" "$@"
  "$CLI" "$(line_option)" "$DEVICE" restore "$dir/backup" >/dev/null || fail "$dir: restore"
  "$CLI" "$(line_option)" "$DEVICE" backup "$dir/again" >/dev/null || fail "$dir: backup again"
  stop_sim
  sed -i '/^date /d' "$dir/backup/manifest.txt" "$dir/again/manifest.txt"
  diff -r "$dir/backup" "$dir/again" || fail "$dir: the restored sampler is backed up otherwise"
}

# sim_events FILE: what the simulator sends while the settings are read, one
# line per JACK MIDI event: its frame, then its bytes in hex.
sim_events() {
  local file=$1
  jack_midi_dump -a s9link-e2e-watch >"$file" 2>&1 &
  local watch=$!
  SIM_PIDS+=("$watch")
  for _ in $(seq 1 100); do
    if jack_lsp | grep -qxF s9link-e2e-watch:input; then
      break
    fi
    sleep 0.05
  done
  jack_connect "${DEVICE#jack:}:out" s9link-e2e-watch:input || fail "the watch is not connected"
  "$CLI" --midi "$DEVICE" settings >/dev/null || fail "settings with the watch"
  wait_for "$file" ' f7$'
  kill -INT "$watch"
  wait "$watch" || true
}

start_sim pty
session "$WORK/pty" --port "$DEVICE"
grep -q '"TONE"' "$WORK/pty/catalog-after.txt" || fail "the WAV was not put: $(cat "$WORK/pty/catalog-after.txt")"
stop_sim

# A sample of an even number of words: the header that names a sample after
# a send rounds an odd length up, so a sample of odd length would come back
# from a restore one word longer.
sox -n -r 24000 -b 16 -c 1 "$WORK/SHORT.wav" synth 0.05 sine 440
start_sim small --state "$WORK/small"
"$CLI" --port "$DEVICE" put "$WORK/SHORT.wav" "$WORK/pty/programs.prg" >/dev/null ||
  fail "the small sampler was not loaded"
stop_sim
archive "$WORK/pty-archive"

# Unless told otherwise the simulator's line is a MIDI cable: one byte an
# event, each ten bits at 31250 baud (15.36 frames at 48 kHz) after the last.
start_sim midi --midi jack
[ "$DEVICE" = jack:s9link-sim ] || fail "s9link-sim printed $DEVICE"
# A second simulator cannot have the name: it says so, not that no server runs.
status=0
"$SIM" --midi jack >/dev/null 2>"$WORK/taken.err" || status=$?
[ "$status" = 1 ] || fail "a second s9link-sim on the name exited $status"
[ "$(cat "$WORK/taken.err")" = "s9link-sim: The JACK client name \"s9link-sim\" is taken: another program uses it ('jack_lsp' lists the clients). Stop that program or choose another name." ] ||
  fail "a taken name says: $(cat "$WORK/taken.err")"
"$CLI" ports | grep -qxF -- $'--midi jack:s9link-sim\tJACK client s9link-sim (jack:s9link-sim)' ||
  fail "ports does not list the simulator: $("$CLI" ports)"
sim_events "$WORK/paced.events"
awk '/^ *[0-9]+:/ { sub(":", "", $1); n++; if (NF != 2 || (n > 1 && $1 - last < 15)) bad++; last = $1 }
     END { exit !(n >= 89 && bad == 0) }' "$WORK/paced.events" ||
  fail "the simulator's line is not paced: $(head -n 3 "$WORK/paced.events")"
session "$WORK/midi" --midi "$DEVICE"
diff -r "$WORK/pty" "$WORK/midi" || fail "the files over MIDI differ from those over the pty"
stop_sim
archive "$WORK/midi-archive" --midi jack
diff -r "$WORK/pty-archive" "$WORK/midi-archive" ||
  fail "backup and restore over MIDI differ from those over the pty"

# --no-pace: each period carries all there is, in events of many bytes.
start_sim unpaced --midi jack:s9link-fast --no-pace
sim_events "$WORK/unpaced.events"
grep -Eq '^ *[0-9]+: [0-9a-f]{2} [0-9a-f]{2} ' "$WORK/unpaced.events" ||
  fail "--no-pace still paces: $(head -n 3 "$WORK/unpaced.events")"
stop_sim

start_sim gear --midi jack:s9link-gear --pace --fault realtime-bytes:0
session "$WORK/gear" --midi "$DEVICE"
diff -r "$WORK/pty" "$WORK/gear" || fail "other gear's bytes changed the files"
stop_sim

# A long sample, loaded quickly over an unpaced pty, then sent over MIDI.
state="$WORK/state"
sox -n -r 22050 -b 16 -c 1 "$WORK/LONG.wav" synth 1.0 sine 440
start_sim load --state "$state"
"$CLI" --port "$DEVICE" put "$WORK/LONG.wav" >/dev/null || fail "the long sample was not sent"
stop_sim

start_sim long --midi jack --state "$state" --log "$WORK/long.log"
# The exclusive channel: --channel 5 is sent as 4, and a sampler on channel 1
# does not answer it, as a real one does not; on its own channel it does.
refused channel-5 "s9link-cli: catalog: timeout receiving catalog! Check both MIDI cables (each OUT to the other's IN), that the sampler is set to MIDI control (MIDI menu 5) and that --channel matches its channel." \
  --midi "$DEVICE" --channel 5 catalog
grep -q '^> F0 47 04 ' "$WORK/long.log" || fail "no request on channel 5: $(head -n 2 "$WORK/long.log")"
"$CLI" --midi "$DEVICE" --channel 1 catalog >"$WORK/channel.txt" || fail "catalog on channel 1"
grep -q '"LONG"' "$WORK/channel.txt" || fail "the catalog on channel 1 is wrong"

target="$WORK/long.wav"
echo "the user's own file" >"$target"
cp "$target" "$WORK/before.wav"
env --default-signal=INT "$CLI" --midi "$DEVICE" get-sample --overwrite LONG "$target" \
  >"$WORK/stop.out" 2>"$WORK/stop.err" &
cli_pid=$!
wait_for "$WORK/stop.out" '^\.$'
kill -INT "$cli_pid"
status=0
wait "$cli_pid" || status=$?
[ "$status" = 130 ] || fail "get-sample after SIGINT exited $status: $(cat "$WORK/stop.err")"
grep -q 'stopped by Ctrl+C' "$WORK/stop.err" || fail "stderr does not say it was stopped"
[ ! -e "$target.tmp" ] || fail "the temporary file was left behind"
cmp "$target" "$WORK/before.wav" || fail "the existing file was changed"
# The sampler hears ASD and then function 6, after the last packet it sent.
wait_for "$WORK/long.log" '^> F0 47 00 06 40 00 00 F7$'
packet=$(grep -nE '^< [0-7][0-9A-F] ' "$WORK/long.log" | tail -n 1 | cut -d: -f1)
asd=$(grep -nE '^> F0 7E 7D F7$' "$WORK/long.log" | tail -n 1 | cut -d: -f1)
end=$(grep -nE '^> F0 47 00 06 40 00 00 F7$' "$WORK/long.log" | tail -n 1 | cut -d: -f1)
[ -n "$asd" ] && [ -n "$packet" ] && [ "$packet" -lt "$asd" ] && [ "$asd" -lt "$end" ] ||
  fail "no ASD and function 6 after the interruption: $(tail -n 4 "$WORK/long.log" | cut -c1-40)"
# The line is usable at once afterwards.
"$CLI" --midi "$DEVICE" catalog >/dev/null || fail "no catalog after the stop"
# A MIDI line has one rate: detect says so at once instead of trying the
# RS-232 rates on it.
status=0
"$CLI" --midi "$DEVICE" detect >/dev/null 2>"$WORK/detect.err" || status=$?
[ "$status" = 1 ] || fail "detect over MIDI exited $status"
grep -qF 's9link-cli: detect: a MIDI line always runs at 31250 baud: there is no rate to find.' \
  "$WORK/detect.err" || fail "detect over MIDI says: $(cat "$WORK/detect.err")"

# The JACK server dies in the middle of a dump: the command fails on the
# spot, saying so (not a timeout, not "no server"), and the user's file
# stays as it was. The simulator goes with the server and says so too.
"$CLI" --midi "$DEVICE" get-sample --overwrite LONG "$target" \
  >"$WORK/died.out" 2>"$WORK/died.err" &
cli_pid=$!
wait_for "$WORK/died.out" '^\.$'
kill -KILL "$JACK_PID"
wait "$JACK_PID" 2>/dev/null || true
status=0
wait "$cli_pid" || status=$?
sim_status=0
wait "$SIM_PID" || sim_status=$?
# A killed server leaves its name in JACK's table of servers, which holds
# eight: a server started under the same name takes the entry back, and
# gives it up when it is stopped (at the end).
start_jack
[ "$status" = 1 ] || fail "get-sample after the server died exited $status: $(cat "$WORK/died.err")"
grep -qF "The JACK server stopped while jack:s9link-sim was open: what was being sent or received on it is cut short. Start JACK (and the sampler's client) again, then try again." \
  "$WORK/died.err" || fail "a server that died says: $(cat "$WORK/died.err")"
if grep -qiE 'timeout|No JACK server' "$WORK/died.err"; then
  fail "a server that died is told as: $(cat "$WORK/died.err")"
fi
[ ! -e "$target.tmp" ] || fail "the temporary file was left behind"
cmp "$target" "$WORK/before.wav" || fail "the existing file was changed"
[ "$sim_status" = 1 ] || fail "the simulator exited $sim_status when its server died"
grep -qF 's9link-sim: The JACK server stopped while jack:s9link-sim was open' "$WORK/long.err" ||
  fail "the simulator says: $(cat "$WORK/long.err")"
echo "ok"
