#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# s9link-cli backup and restore over a pseudo-terminal against s9link-sim: the
# demo sampler backed up, restored into an empty one (kept with --state) and
# backed up again gives the same files, the manifest's checksums agree with
# gzip's, a damaged backup is refused before a byte goes out, and a backup
# stopped with Ctrl+C keeps what arrived under a manifest that says so.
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

# Ctrl+C during the second sample: the first stays, the manifest says the
# backup is incomplete, and no temporary file is left.
start_sim paced --pace
# (A script's background job inherits SIGINT ignored; env gives it back.)
env --default-signal=INT "$CLI" --port "$DEVICE" backup "$WORK/cut" >"$WORK/cut.txt" 2>"$WORK/cut.err" &
cli=$!
wait_for "$WORK/cut.txt" '^backing up 2 of 5'
kill -INT "$cli"
status=0
wait "$cli" || status=$?
[ "$status" = 130 ] || fail "a backup stopped by Ctrl+C exited $status"
[ -f "$WORK/cut/00 KICK.aki" ] || fail "the sample that arrived was not kept"
grep -qx 'state incomplete' "$WORK/cut/manifest.txt" || fail "the manifest does not say incomplete"
grep -qx 'sample 1 missing "SAW LOOP"' "$WORK/cut/manifest.txt" || fail "the manifest lacks the missing sample"
if ls "$WORK/cut" | grep -q '\.tmp$'; then
  fail "a temporary file was left"
fi
stop_sim
echo "backup: ok"
