#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# s9link-cli backup and restore over a pseudo-terminal against s9link-sim: the
# demo sampler backed up, restored into an empty one (kept with --state) and
# backed up again gives the same files, the manifest's checksums agree with
# gzip's, a damaged backup is refused before a byte goes out, and a backup
# stopped with Ctrl+C keeps what arrived under a manifest that says so. A
# sample of no words is named and left out, and every restore brings back
# the others; a backup --overwrite stopped with Ctrl+C leaves the earlier
# backup as it was, and one that runs through replaces it; restore
# --with-baud says which --baud the next commands need.
source "$(dirname "$0")/lib.sh"

# The CRC-32 that gzip keeps in its trailer, as eight hex digits.
crc32() {
  gzip -c "$1" | tail -c 8 | od -An -tx4 -N4 | tr -d ' \n'
}

start_sim demo
"$CLI" --port "$DEVICE" backup "$WORK/first" >"$WORK/backup.txt" 2>"$WORK/backup.err" ||
  fail "the backup failed: $(cat "$WORK/backup.err")"
grep -Eq '^backing up 1 of 5: sample 0 "KICK" \(about [0-9]+:[0-9]{2} left\)$' "$WORK/backup.txt" ||
  fail "no progress line for the first item: $(head -n 3 "$WORK/backup.txt")"
grep -Eq '^backing up 5 of 5: the overall settings \(about' "$WORK/backup.txt" ||
  fail "no progress line for the settings"
grep -q '^backup complete: 3 samples, 2 programs and the overall settings in ' "$WORK/backup.txt" ||
  fail "no summary: $(tail -n 1 "$WORK/backup.txt")"
for file in "00 KICK.aki" "01 SAW LOOP.aki" "02 PAD ALT.aki" programs.prg settings.syx; do
  [ -f "$WORK/first/$file" ] || fail "$file was not backed up"
  line=$(grep -F "\"$file\"" "$WORK/first/manifest.txt") || fail "the manifest lacks $file"
  [[ "$line" == *" $(stat -c %s "$WORK/first/$file") $(crc32 "$WORK/first/$file") "* ]] ||
    fail "the manifest's size or checksum of $file is wrong: $line"
done
grep -qx 'state complete' "$WORK/first/manifest.txt" || fail "the manifest does not say complete"
status=0
"$CLI" --port "$DEVICE" backup "$WORK/first" >/dev/null 2>"$WORK/again.err" || status=$?
[ "$status" = 1 ] || fail "a second backup into the same folder exited $status"
grep -q 'already holds a backup' "$WORK/again.err" || fail "no refusal: $(cat "$WORK/again.err")"
stop_sim

# Into an empty sampler that keeps its memory, and back out again.
start_sim empty --state "$WORK/state"
"$CLI" --port "$DEVICE" restore "$WORK/first" >"$WORK/restore.txt" 2>"$WORK/restore.err" ||
  fail "the restore failed: $(cat "$WORK/restore.err")"
grep -qx 'restore complete: 3 samples, 2 programs and the overall settings sent; the sampler'"'"'s catalog lists every name.' \
  "$WORK/restore.txt" || fail "no restore summary: $(tail -n 1 "$WORK/restore.txt")"
grep -qx "the backup's 2 programs are sent as programs 0 and 1." "$WORK/restore.txt" ||
  fail "the restore does not say where the programs go"
stop_sim
start_sim restored --state "$WORK/state"
"$CLI" --port "$DEVICE" backup "$WORK/second" >/dev/null 2>"$WORK/second.err" ||
  fail "the second backup failed: $(cat "$WORK/second.err")"
stop_sim
diff -r -x manifest.txt "$WORK/first" "$WORK/second" || fail "the second backup differs"
diff <(grep -v '^date ' "$WORK/first/manifest.txt") <(grep -v '^date ' "$WORK/second/manifest.txt") ||
  fail "the manifests differ beyond the date"

# One byte changed: refused, and nothing reaches the sampler.
cp -r "$WORK/first" "$WORK/damaged"
printf '\x01' | dd of="$WORK/damaged/01 SAW LOOP.aki" bs=1 seek=300 conv=notrunc 2>/dev/null
start_sim untouched --log "$WORK/untouched.log"
status=0
"$CLI" --port "$DEVICE" restore "$WORK/damaged" >/dev/null 2>"$WORK/damaged.err" || status=$?
[ "$status" = 1 ] || fail "a damaged backup exited $status"
grep -q 'is damaged: .*01 SAW LOOP.aki" has changed since it was backed up' "$WORK/damaged.err" ||
  fail "wrong message for a damaged backup: $(cat "$WORK/damaged.err")"
if grep -q '^> ' "$WORK/untouched.log"; then
  fail "something was sent from a damaged backup"
fi
stop_sim

# A settings file whose checksum was spoilt, with the manifest restamped to
# match: the file is read as its send would read it, so the restore is
# refused before a byte goes out.
cp -r "$WORK/first" "$WORK/badsettings"
printf '\x00' | dd of="$WORK/badsettings/settings.syx" bs=1 seek=87 conv=notrunc 2>/dev/null
sed -i "s/^settings .*/settings 89 $(crc32 "$WORK/badsettings/settings.syx") \"settings.syx\"/" \
  "$WORK/badsettings/manifest.txt"
start_sim untouched2 --log "$WORK/untouched2.log"
status=0
"$CLI" --port "$DEVICE" restore "$WORK/badsettings" >/dev/null 2>"$WORK/badsettings.err" || status=$?
[ "$status" = 1 ] || fail "a backup with damaged settings exited $status"
grep -q 'settings.syx" cannot be sent: its checksum is wrong. Nothing was sent.$' "$WORK/badsettings.err" ||
  fail "wrong message for damaged settings: $(cat "$WORK/badsettings.err")"
if grep -q '^> ' "$WORK/untouched2.log"; then
  fail "something was sent from a backup with damaged settings"
fi
stop_sim

# Samples that share a name, or have none: the backup says so, and each
# comes back as a sample of its own, so that a backup of the restored
# sampler holds the same samples.
cp -r "$(dirname "$0")/../fixtures/sim-state-shared-names" "$WORK/shared-state"
start_sim shared --state "$WORK/shared-state"
"$CLI" --port "$DEVICE" backup "$WORK/shared" >"$WORK/shared.txt" 2>&1 ||
  fail "the backup of shared names failed: $(tail -n 3 "$WORK/shared.txt")"
grep -qx 'the sampler holds 2 samples named "DUP" (numbers 1 and 2): each is backed up in a file of its own and restored as a sample of its own.' \
  "$WORK/shared.txt" || fail "the backup does not say that two samples share a name"
stop_sim
start_sim shared-restore --state "$WORK/shared-restored"
"$CLI" --port "$DEVICE" restore "$WORK/shared" >"$WORK/shared-restore.txt" 2>&1 ||
  fail "the restore of shared names failed: $(tail -n 3 "$WORK/shared-restore.txt")"
stop_sim
start_sim shared-again --state "$WORK/shared-restored"
"$CLI" --port "$DEVICE" backup "$WORK/shared-again" >/dev/null 2>&1 || fail "the backup after it failed"
stop_sim
for file in "00 KICK.aki" "01 DUP.aki" "02 DUP.aki"; do
  cmp -s "$WORK/shared/$file" "$WORK/shared-again/$file" || fail "$file did not come back the same"
done
# The samples without a name come back named "_", each of its own length.
[ "$(stat -c %s "$WORK/shared/03.aki")" = "$(stat -c %s "$WORK/shared-again/03 _.aki")" ] ||
  fail "the first sample without a name did not come back"
[ "$(stat -c %s "$WORK/shared/04.aki")" = "$(stat -c %s "$WORK/shared-again/04 _.aki")" ] ||
  fail "the second sample without a name did not come back"

# stop_backup_during_second_sample OUT BACKUP-WORDS...: runs the backup with
# its output (both streams) in OUT, stops it with Ctrl+C once the second item
# begins, and fails unless it then exits as a Ctrl+C does.
stop_backup_during_second_sample() {
  local out=$1 cli status=0
  shift
  # (A script's background job inherits SIGINT ignored; env gives it back.)
  env --default-signal=INT "$CLI" --port "$DEVICE" backup "$@" >"$out" 2>&1 &
  cli=$!
  wait_for "$out" '^backing up 2 of 5'
  kill -INT "$cli"
  wait "$cli" || status=$?
  [ "$status" = 130 ] || fail "backup $* stopped by Ctrl+C exited $status"
}

# Ctrl+C during the second sample: the first stays, the manifest says the
# backup is incomplete, and no temporary file is left.
start_sim paced --pace
stop_backup_during_second_sample "$WORK/cut.txt" "$WORK/cut"
[ -f "$WORK/cut/00 KICK.aki" ] || fail "the sample that arrived was not kept"
grep -qx 'state incomplete' "$WORK/cut/manifest.txt" || fail "the manifest does not say incomplete"
grep -qx 'sample 1 missing "SAW LOOP"' "$WORK/cut/manifest.txt" || fail "the manifest lacks the missing sample"
if ls "$WORK/cut" | grep -q '\.tmp$'; then
  fail "a temporary file was left"
fi
stop_sim

# A sampler that holds a sample of no words (a put cut short right after its
# dump header leaves one): the backup names it and is whole without it.
cp -r "$(dirname "$0")/../fixtures/sim-state-empty-sample" "$WORK/holey-state"
start_sim holey --state "$WORK/holey-state"
"$CLI" --port "$DEVICE" backup "$WORK/holey" >"$WORK/holey.txt" 2>"$WORK/holey.err" ||
  fail "the backup of a sampler with an empty sample failed: $(cat "$WORK/holey.err")"
stop_sim
grep -qxF 'sample 2 "EMPTY" holds no words: not backed up' "$WORK/holey.txt" ||
  fail "the backup does not name the empty sample: $(tail -n 3 "$WORK/holey.txt")"
grep -qxF 'sample 2 empty "EMPTY"' "$WORK/holey/manifest.txt" || fail "the manifest lacks the empty sample"
grep -qx 'state complete' "$WORK/holey/manifest.txt" || fail "the manifest does not say complete"
[ ! -e "$WORK/holey/02 EMPTY.aki" ] || fail "a file was written for the empty sample"

# Each restore of it: what it says last, and that the sampler then holds the
# other samples (and no empty one).
while IFS='|' read -r what options last; do
  start_sim "holey-$what" --state "$WORK/holey-$what"
  status=0
  # shellcheck disable=SC2086 # the options are words
  "$CLI" --port "$DEVICE" restore $options "$WORK/holey" >"$WORK/holey-$what.txt" 2>&1 || status=$?
  [ "$status" = 0 ] || fail "restore $options of the backup with an empty sample exited $status: $(tail -n 3 "$WORK/holey-$what.txt")"
  grep -qxF 'not restored: sample 2 "EMPTY", which holds no words.' "$WORK/holey-$what.txt" ||
    fail "restore $options does not say what it skipped"
  [ "$(tail -n 1 "$WORK/holey-$what.txt")" = "$last" ] ||
    fail "restore $options ends with: $(tail -n 1 "$WORK/holey-$what.txt")"
  "$CLI" --port "$DEVICE" catalog >"$WORK/holey-$what.catalog" 2>&1
  if [ "$(grep -c '^[0-9]*:"' "$WORK/holey-$what.catalog")" != 2 ] ||
    ! grep -qx '0:"KICK"' "$WORK/holey-$what.catalog" || ! grep -qx '1:"BASS"' "$WORK/holey-$what.catalog"; then
    fail "after restore $options the sampler holds: $(cat "$WORK/holey-$what.catalog")"
  fi
  stop_sim
done <<'CASES'
whole||restore complete: 2 samples, 0 programs and the overall settings sent; the sampler's catalog lists every name.
samples|--only samples|restore complete: 2 samples sent; the sampler's catalog lists every name.
CASES

# backup --overwrite of a whole backup, stopped by Ctrl+C during the second
# sample: the earlier backup stays as it was, and restores; the new one is
# beside it. Run through, it takes the earlier one's place.
cp -r "$WORK/first" "$WORK/over"
cp -r "$WORK/first" "$WORK/over.before"
start_sim over-paced --pace
stop_backup_during_second_sample "$WORK/over.txt" --overwrite "$WORK/over"
stop_sim
diff -r "$WORK/over.before" "$WORK/over" || fail "the stopped backup --overwrite changed the earlier backup"
grep -qxF "backup stopped by the user: the earlier backup in \"$WORK/over\" is as it was, and restores as before; what arrived is in \"$WORK/over.new-backup\", and its manifest says the backup is incomplete." \
  "$WORK/over.txt" || fail "the stopped backup --overwrite does not say the earlier one is kept: $(tail -n 2 "$WORK/over.txt")"
grep -qx 'state incomplete' "$WORK/over.new-backup/manifest.txt" || fail "what arrived is not beside the folder"
start_sim over-restore
"$CLI" --port "$DEVICE" restore "$WORK/over" >"$WORK/over-restore.txt" 2>&1 ||
  fail "the earlier backup no longer restores: $(tail -n 3 "$WORK/over-restore.txt")"
"$CLI" --port "$DEVICE" backup --overwrite "$WORK/over" >"$WORK/over-again.txt" 2>&1 ||
  fail "a backup --overwrite that runs through failed: $(tail -n 3 "$WORK/over-again.txt")"
stop_sim
grep -q '^backup complete: 3 samples' "$WORK/over-again.txt" || fail "no summary for the backup --overwrite"
[ "$(grep '^date ' "$WORK/over/manifest.txt")" != "$(grep '^date ' "$WORK/over.before/manifest.txt")" ] ||
  fail "the backup --overwrite did not take the earlier one's place"
[ ! -e "$WORK/over.new-backup-2" ] || fail "the folder beside it was left behind"

# restore --with-baud of a backup made at 9600: the sampler moves, and the
# next commands are told to use --baud 9600, even with -q.
start_sim slow --baud 9600
"$CLI" --port "$DEVICE" --baud 9600 backup "$WORK/slow" >/dev/null 2>&1 || fail "the backup at 9600 failed"
stop_sim
start_sim fast
"$CLI" -q --port "$DEVICE" restore --with-baud --only settings "$WORK/slow" >"$WORK/slow.txt" 2>&1 ||
  fail "restore --with-baud failed: $(cat "$WORK/slow.txt")"
grep -qxF 'the next commands need --baud 9600, e.g. s9link-cli --port DEVICE --baud 9600 catalog' "$WORK/slow.txt" ||
  fail "restore --with-baud does not say the next commands need --baud 9600: $(cat "$WORK/slow.txt")"
"$CLI" --port "$DEVICE" --baud 9600 catalog >/dev/null 2>&1 || fail "the sampler does not answer at 9600"
stop_sim
echo "backup: ok"
