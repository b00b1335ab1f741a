#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A receive never replaces a file the user has, unless --overwrite is given;
# then the new file takes its place once complete. Whatever is no regular file
# (a pipe, a device) is never replaced, with or without --overwrite; a link is
# written through to its file, which keeps its owner and permissions. A .prg
# file of 100 programs takes no 101st.
source "$(dirname "$0")/lib.sh"

start_sim targets
"$CLI" --port "$DEVICE" get-sample KICK "$WORK/kick.wav" >/dev/null || fail "get-sample KICK"
"$CLI" --port "$DEVICE" get-programs "$WORK/fresh.prg" >/dev/null || fail "get-programs"

# get-sample NAME FILE and get-programs FILE onto a file that is there.
while read -r name verb rest; do
  target="$WORK/$name"
  echo "the user's own $name" >"$target"
  cp "$target" "$WORK/before"
  status=0
  # shellcheck disable=SC2086
  "$CLI" --port "$DEVICE" $verb $rest "$target" >/dev/null 2>"$WORK/err.txt" || status=$?
  [ "$status" = 1 ] || fail "$verb onto an existing file exited $status"
  grep -q 'File already exists' "$WORK/err.txt" || fail "$verb: no message: $(cat "$WORK/err.txt")"
  grep -q -- '--overwrite' "$WORK/err.txt" || fail "$verb: the message does not name --overwrite"
  cmp "$target" "$WORK/before" || fail "$verb changed the existing file"

  # shellcheck disable=SC2086
  "$CLI" --port "$DEVICE" $verb --overwrite $rest "$target" >/dev/null ||
    fail "$verb --overwrite failed"
  [ ! -e "$target.tmp" ] || fail "$verb --overwrite left the temporary file"
done <<'TABLE'
same.wav get-sample KICK
same.prg get-programs
TABLE
cmp "$WORK/same.wav" "$WORK/kick.wav" || fail "get-sample --overwrite did not replace the file"
cmp "$WORK/same.prg" "$WORK/fresh.prg" || fail "get-programs --overwrite did not replace the file"

"$CLI" --port "$DEVICE" program export PAD "$WORK/pad.csv" >/dev/null || fail "program export"
sed '2s/^PAD,/LINKED,/' "$WORK/pad.csv" >"$WORK/linked.csv"

# Every writer, as "words before the target|words after it" (options go last).
WRITERS='get-sample KICK|
get-programs|
program export PAD|
program new|
program layout octify '"$WORK/pad.csv"'|
program import '"$WORK/linked.csv"' --file|'

# A pipe and a device node (one that takes no byte, like /dev/full) where the
# file would go: refused with and without --overwrite, left as it was.
mkfifo "$WORK/pipe"
# Without root, a link to /dev/null stands in for the device node.
mknod "$WORK/device" c 1 7 2>/dev/null || ln -s /dev/null "$WORK/device"
while IFS='|' read -r words after; do
  for node in pipe device; do
    for overwrite in "" --overwrite; do
      what="$words $overwrite onto a $node"
      status=0
      # shellcheck disable=SC2086
      timeout 60 "$CLI" --port "$DEVICE" $words "$WORK/$node" $after $overwrite \
        >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
      [ "$status" = 1 ] || fail "$what exited $status: $(cat "$WORK/out.txt" "$WORK/err.txt")"
      grep -q "\"$WORK/$node\": it is not a regular file" "$WORK/err.txt" ||
        fail "$what: $(cat "$WORK/err.txt")"
      ! grep -q -- '--overwrite' "$WORK/err.txt" || fail "$what: --overwrite cannot help here"
      if [ "$node" = pipe ]; then [ -p "$WORK/pipe" ]; else [ -c "$WORK/device" ]; fi ||
        fail "$what: the $node was replaced"
      [ ! -e "$WORK/$node.tmp" ] || fail "$what left a temporary file"
    done
  done
done <<<"$WRITERS"

# backup --overwrite replaces the files of a backup, never a pipe or device
# among them: those items are told as not backed up.
"$CLI" --port "$DEVICE" backup "$WORK/backup" >/dev/null || fail "backup"
rm "$WORK/backup/00 KICK.aki" "$WORK/backup/settings.syx"
mkfifo "$WORK/backup/00 KICK.aki"
mknod "$WORK/backup/settings.syx" c 1 7 2>/dev/null || ln -s /dev/null "$WORK/backup/settings.syx"
status=0
timeout 120 "$CLI" --port "$DEVICE" backup --overwrite "$WORK/backup" >"$WORK/out.txt" \
  2>"$WORK/err.txt" || status=$?
[ "$status" = 1 ] || fail "backup --overwrite over a pipe and a device exited $status"
grep -q "00 KICK.aki\": it is not a regular file" "$WORK/out.txt" "$WORK/err.txt" ||
  fail "backup: the pipe was not named: $(cat "$WORK/err.txt")"
grep -q "settings.syx\": it is not a regular file" "$WORK/out.txt" "$WORK/err.txt" ||
  fail "backup: the device was not named"
[ -p "$WORK/backup/00 KICK.aki" ] && [ -c "$WORK/backup/settings.syx" ] ||
  fail "backup --overwrite replaced the pipe or the device"

# A link is written through: it stays a link, and its file keeps its owner
# and permissions (the test runs as root, so the file can be someone else's).
mkdir "$WORK/store"
while IFS='|' read -r words after; do
  target="$WORK/store/target"
  rm -f "$target" "$WORK/link"
  if [ "$words" = "program import $WORK/linked.csv --file" ]; then
    cp "$WORK/fresh.prg" "$target"
  else
    echo "the user's own file" >"$target"
  fi
  chown 1234:2345 "$target"
  chmod 640 "$target"
  ln -s "$target" "$WORK/link"
  cp "$target" "$WORK/before"
  # shellcheck disable=SC2086
  "$CLI" --port "$DEVICE" $words "$WORK/link" $after --overwrite >/dev/null 2>"$WORK/err.txt" ||
    fail "$words through a link: $(cat "$WORK/err.txt")"
  [ -L "$WORK/link" ] || fail "$words replaced the link"
  [ "$(readlink "$WORK/link")" = "$target" ] || fail "$words changed where the link leads"
  ! cmp -s "$target" "$WORK/before" || fail "$words did not write the link's file"
  [ "$(stat -c '%a %u %g' "$target")" = "640 1234 2345" ] ||
    fail "$words: the file is now $(stat -c '%a %u %g' "$target")"
  [ "$(ls -A "$WORK/store")" = target ] || fail "$words left $(ls -A "$WORK/store")"
done <<<"$WRITERS"

# A .prg file of 100 programs (all PAD: one entry a hundred times).
"$CLI" program import "$WORK/pad.csv" --file "$WORK/one.prg" >/dev/null || fail "PAD not saved"
le32() {
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) \
    $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"
}
size=$(stat -c %s "$WORK/one.prg")
tail -c +9 "$WORK/one.prg" | head -c $((size - 12)) >"$WORK/entry"
{
  head -c 4 "$WORK/one.prg"
  le32 100
  for _ in $(seq 1 100); do cat "$WORK/entry"; done
  le32 $((12 + 100 * (size - 12)))
} >"$WORK/full.prg"
"$CLI" program list --file "$WORK/full.prg" >"$WORK/list.txt" || fail "the full file is not read"
[ "$(wc -l <"$WORK/list.txt")" = 100 ] || fail "100 programs expected: $(wc -l <"$WORK/list.txt")"
cp "$WORK/full.prg" "$WORK/before"
sed '2s/^PAD,/P101,/' "$WORK/pad.csv" >"$WORK/p101.csv"
status=0
"$CLI" program import "$WORK/p101.csv" --file "$WORK/full.prg" >"$WORK/out.txt" 2>"$WORK/err.txt" ||
  status=$?
[ "$status" = 1 ] || fail "a 101st program: exit $status, $(cat "$WORK/out.txt")"
grep -q "100 programs exist in the .prg file" "$WORK/err.txt" || fail "$(cat "$WORK/err.txt")"
! grep -q saved "$WORK/out.txt" || fail "a 101st program was said to be saved"
cmp "$WORK/full.prg" "$WORK/before" || fail "the full file was changed"
# Replacing one of them is still fine, and the file stays readable.
"$CLI" program import --overwrite "$WORK/pad.csv" --file "$WORK/full.prg" >/dev/null ||
  fail "PAD not replaced in the full file"
"$CLI" program export PAD "$WORK/back.csv" --file "$WORK/full.prg" >/dev/null ||
  fail "the full file is locked"
# A disk that fills up during the receive: the line says so and what to do,
# and the file the user had stays. (A small tmpfs needs root; elsewhere the
# case is left out.)
mkdir "$WORK/full"
if mount -t tmpfs -o size=16k tmpfs "$WORK/full" 2>/dev/null; then
  echo "the user's own" >"$WORK/full/saw.wav"
  status=0
  "$CLI" --port "$DEVICE" get-sample --overwrite "SAW LOOP" "$WORK/full/saw.wav" >/dev/null \
    2>"$WORK/err.txt" || status=$?
  kept=$(cat "$WORK/full/saw.wav")
  left=$(ls "$WORK/full")
  umount "$WORK/full"
  [ "$status" = 1 ] || fail "a receive onto a full disk exited $status"
  grep -q "no space left on the disk" "$WORK/err.txt" || fail "full disk: $(cat "$WORK/err.txt")"
  [ "$kept" = "the user's own" ] || fail "the full disk cost the user's file"
  [ "$left" = saw.wav ] || fail "the full disk holds $left"
else
  echo "no tmpfs here: the full disk is left out"
fi

echo "existing targets: ok"
