#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A put that fails right after its dump header leaves an empty sample on the
# sampler, which keeps one of that number from the header on. The put names
# it; the sampler (started again on its saved state, as after switching a hung
# sampler off and on) lists it; a backup names it and is complete without it;
# and a restore of that backup into an empty sampler brings back the others.
source "$(dirname "$0")/lib.sh"

# 1000 words, at a rate the sampler is sent as it is.
sox -n -r 20000 -b 16 -c 1 "$WORK/TONE.wav" synth 0.05 sine 440

# The demo machine's contents as a state folder: a backup of it holds its
# samples, programs and settings in the files the simulator reads.
start_sim demo
"$CLI" --port "$DEVICE" backup "$WORK/demo" >/dev/null 2>&1 || fail "the demo machine's backup failed"
stop_sim

# Each row: the fault, and what stderr says after 'Could not send "TONE.wav": '.
# A put with renaming asks for the catalog, then sends function 5 and the dump
# header, so after three messages the sampler hangs holding the empty sample,
# and the catalog cannot say; when only the packets go unanswered or are
# refused, the catalog read after the failure lists it.
rows=(
  "silence-after:3|only 0 of 1000 sample words arrived; the sampler did not answer block 0 (three times). The sampler may hold an empty sample 3 \"03\" (0 of 1000 words sent, without its name): look for it in its catalog and delete it there."
  "no-ack:0:3|only 0 of 1000 sample words arrived; the sampler did not answer block 0 (three times). Empty sample 3 \"03\" (0 of 1000 words, without its name) is left on the sampler: delete it there."
  "nak-packet:0:3|only 0 of 1000 sample words arrived; the sampler refused block 0 three times: check the cable and try again at a lower baud rate; if it refuses the same block again, its memory may be full: delete samples on the sampler or send a shorter file. Empty sample 3 \"03\" (0 of 1000 words, without its name) is left on the sampler: delete it there."
)
for row in "${rows[@]}"; do
  IFS='|' read -r fault err <<<"$row"
  state="$WORK/state-$fault" backup="$WORK/backup-$fault" fresh="$WORK/fresh-$fault"
  mkdir -p "$state" "$fresh"
  cp "$WORK/demo/"*.aki "$WORK/demo/programs.prg" "$WORK/demo/settings.syx" "$state/"

  start_sim "put-$fault" --state "$state" --fault "$fault"
  status=0
  "$CLI" --port "$DEVICE" put "$WORK/TONE.wav" >"$WORK/put.out" 2>"$WORK/put.err" || status=$?
  stop_sim
  [ "$status" = 1 ] || fail "$fault: put exited $status"
  grep -qxF -- "s9link-cli: put: Could not send \"$WORK/TONE.wav\": $err" "$WORK/put.err" ||
    fail "$fault: stderr is not '$err': $(cat "$WORK/put.err")"
  ! grep -q 'sample written ok' "$WORK/put.out" || fail "$fault: put says the sample was written"

  start_sim "after-$fault" --state "$state"
  "$CLI" --port "$DEVICE" catalog >"$WORK/catalog.txt" 2>&1
  grep -qx '3:"03"' "$WORK/catalog.txt" || fail "$fault: the catalog does not list the empty sample: $(cat "$WORK/catalog.txt")"
  "$CLI" --port "$DEVICE" backup "$backup" >"$WORK/backup.out" 2>&1 ||
    fail "$fault: the backup failed: $(tail -n 2 "$WORK/backup.out")"
  stop_sim
  grep -qxF 'sample 3 "03" holds no words: not backed up' "$WORK/backup.out" ||
    fail "$fault: the backup does not name the empty sample: $(tail -n 3 "$WORK/backup.out")"
  grep -qxF 'sample 3 empty "03"' "$backup/manifest.txt" || fail "$fault: the manifest lacks the empty sample"
  grep -qx 'state complete' "$backup/manifest.txt" || fail "$fault: the manifest does not say complete"

  start_sim "fresh-$fault" --state "$fresh"
  status=0
  "$CLI" --port "$DEVICE" restore "$backup" >"$WORK/restore.out" 2>&1 || status=$?
  [ "$status" = 0 ] || fail "$fault: restore exited $status: $(tail -n 3 "$WORK/restore.out")"
  grep -qxF 'not restored: sample 3 "03", which holds no words.' "$WORK/restore.out" ||
    fail "$fault: restore does not say what it skipped"
  "$CLI" --port "$DEVICE" catalog >"$WORK/catalog.txt" 2>&1
  stop_sim
  [ "$(grep '^[0-9]*:"' "$WORK/catalog.txt" | tr '\n' ' ')" = '0:"DEMO KIT" 1:"PAD" 0:"KICK" 1:"SAW LOOP" 2:"PAD ALT" ' ] ||
    fail "$fault: after the restore the sampler holds: $(cat "$WORK/catalog.txt")"
done
echo "empty samples: ok"
