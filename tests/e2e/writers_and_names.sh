#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writers and file names, one table each:
#  - a file of the temporary name ("FILE.tmp") is the user's: every writer
#    leaves it byte for byte, with and without --overwrite, and through a link
#    (beside the link's file and beside the link), and leaves nothing else;
#  - a file name that is not UTF-8 is taken as its bytes by every command,
#    written and read under exactly that name and shown as typed;
#  - a .prg file with bytes of no entry before its trailer takes a new program
#    and still reads back.
source "$(dirname "$0")/lib.sh"

start_sim names
"$CLI" --port "$DEVICE" program export PAD "$WORK/pad.csv" >/dev/null || fail "program export"
sed '2s/^PAD,/ADDED,/' "$WORK/pad.csv" >"$WORK/added.csv"
"$CLI" program import "$WORK/pad.csv" --file "$WORK/one.prg" >/dev/null || fail "PAD not saved"

# snapshot DIR: every entry below DIR with its type and checksum, one a line.
snapshot() {
  (cd "$1" && find . -mindepth 1 -printf '%y %p\n' | sort | while read -r type name; do
    if [ "$type" = f ]; then echo "$type $name $(md5sum <"$name" | cut -c1-32)"; else echo "$type $name"; fi
  done)
}

# --- A file of the temporary name --------------------------------------------------------
# Each writer as "words before the target|words after it|what the target
# holds before" (none: no file; file: a file of the user's; prg: a .prg file).
WRITERS='get-sample KICK||none
get-sample KICK|--overwrite|file
get-programs||none
get-programs|--overwrite|file
program export PAD||none
program export PAD|--overwrite|file
program new||none
program new|--overwrite|file
program layout octify '"$WORK/pad.csv"'||none
program layout octify '"$WORK/pad.csv"'|--overwrite|file
program import '"$WORK/added.csv"' --file||none
program import '"$WORK/added.csv"' --file||prg'
while IFS='|' read -r words after holds; do
  # A link to nothing is refused (told elsewhere): links lead to a file here.
  vias="direct link"
  [ "$holds" != none ] || vias=direct
  for via in $vias; do
    what="$words $after ($holds, $via)"
    rm -rf "$WORK/t" && mkdir -p "$WORK/t/store"
    # Through a link the file is in store/, the link beside it in t/.
    if [ "$via" = link ]; then file="$WORK/t/store/target"; else file="$WORK/t/target"; fi
    case $holds in
      file) echo "the user's own target" >"$file" ;;
      prg) cp "$WORK/one.prg" "$file" ;;
    esac
    if [ "$via" = link ]; then
      ln -s "$file" "$WORK/t/target"
      # The user's files of both temporary names: beside the link's file,
      # and beside the link.
      echo "the user's own temporary file, beside the link" >"$WORK/t/target.tmp"
    fi
    echo "the user's own temporary file" >"$file.tmp"
    printf 'another one\0\377' >"${file}.1.tmp"
    before=$(snapshot "$WORK/t")
    status=0
    # shellcheck disable=SC2086
    "$CLI" --port "$DEVICE" $words "$WORK/t/target" $after >"$WORK/out.txt" 2>"$WORK/err.txt" ||
      status=$?
    [ "$status" = 0 ] || fail "$what exited $status: $(cat "$WORK/err.txt")"
    [ -f "$file" ] || fail "$what wrote no file"
    [ -s "$file" ] || fail "$what wrote an empty file"
    # Only the target's own line differs: nothing else came or went.
    others() { awk '$2 != "./target" && $2 != "./store/target"'; }
    diff <(echo "$before" | others) <(snapshot "$WORK/t" | others) >"$WORK/diff.txt" ||
      fail "$what changed what was beside the target: $(cat "$WORK/diff.txt")"
    if [ "$via" = link ]; then [ -L "$WORK/t/target" ] || fail "$what replaced the link"; fi
  done
done <<<"$WRITERS"
# What was written reads back.
"$CLI" program list --file "$WORK/t/target" >"$WORK/list.txt" || fail "the .prg does not read"
printf '0:"PAD"\n1:"ADDED"\n' | diff -u - "$WORK/list.txt" || fail "the .prg holds the wrong programs"

# --- File names that are not UTF-8 -------------------------------------------------------
# Latin-1 é (E9), a lone continuation byte (80) and an overlong form (C0 AF).
mkdir "$WORK/n"
for raw in $'caf\xe9' $'x\x80y' $'o\xc0\xafk'; do
  n="$WORK/n/$raw"
  # Each row: "command words|the file it must leave (empty: none new)|a
  # message it must show, with the name as typed".
  ROWS="get-sample KICK $n.aki|$n.aki|sample saved as: \"$n.aki\"
put $n.aki||sample written ok
get-sample SAW\ LOOP $n.wav|$n.wav|sample saved as: \"$n.wav\"
put $n.wav||sample written ok
sample-params $n.aki||
get-programs $n.prg|$n.prg|
program export PAD $n.csv|$n.csv|written to $n.csv
program import $n.csv --file $n-kit.prg|$n-kit.prg|saved into $n-kit.prg
program list --file $n-kit.prg||0:\"PAD\"
program export PAD $n-again.csv --file $n-kit.prg|$n-again.csv|
program layout octify $n.csv $n-octify.csv|$n-octify.csv|
program new $n-new.csv|$n-new.csv|
backup $n-backup|$n-backup/manifest.txt|in \"$n-backup\"
restore $n-backup||restore complete"
  while IFS='|' read -r words leaves says; do
    status=0
    # The words are split at blanks only (a "\ " stays one word); the
    # names hold none.
    eval "set -- $words"
    "$CLI" --port "$DEVICE" "$@" >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
    [ "$status" = 0 ] || fail "$words exited $status: $(cat "$WORK/err.txt")"
    if [ -n "$leaves" ]; then [ -e "$leaves" ] || fail "$words left no $leaves"; fi
    if [ -n "$says" ]; then
      grep -qF -- "$says" "$WORK/out.txt" "$WORK/err.txt" ||
        fail "$words does not say '$says': $(cat "$WORK/out.txt" "$WORK/err.txt" | tail -n 3)"
    fi
    ! find "$WORK/n" | grep -q $'\xef\xbf\xbd' || fail "$words wrote a name with U+FFFD"
    ! grep -q $'\xef\xbf\xbd' "$WORK/out.txt" "$WORK/err.txt" || fail "$words showed U+FFFD"
  done <<<"$ROWS"
  cmp "$n.csv" "$n-again.csv" || fail "PAD changed on its way through $n-kit.prg"
done
# No name was left without its own bytes, and no temporary file was left.
! find "$WORK/n" -name '*.tmp' | grep -q . || fail "a temporary file was left: $(find "$WORK/n" -name '*.tmp')"

# --- A .prg file with bytes of no entry before its trailer -------------------------------
le32() {
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) \
    $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"
}
size=$(stat -c %s "$WORK/one.prg")
for spare in 1 7 300; do
  prg="$WORK/spare-$spare.prg"
  {
    head -c $((size - 4)) "$WORK/one.prg"
    head -c "$spare" /dev/urandom
    le32 $((size + spare))
  } >"$prg"
  "$CLI" program list --file "$prg" >/dev/null || fail "the spare-bytes fixture ($spare) is no valid file"
  tail -c $((spare + 4)) "$prg" | head -c "$spare" >"$WORK/spare.bin"
  status=0
  "$CLI" program import "$WORK/added.csv" --file "$prg" >"$WORK/out.txt" 2>"$WORK/err.txt" ||
    status=$?
  [ "$status" = 0 ] || fail "import into spare bytes ($spare) exited $status: $(cat "$WORK/err.txt")"
  grep -qx "program \"ADDED\" saved into $prg" "$WORK/out.txt" || fail "$(cat "$WORK/out.txt")"
  "$CLI" program list --file "$prg" >"$WORK/list.txt" ||
    fail "saved, but the file ($spare) does not read: $(cat "$WORK/list.txt")"
  printf '0:"PAD"\n1:"ADDED"\n' | diff -u - "$WORK/list.txt" || fail "wrong programs ($spare)"
  "$CLI" program export ADDED "$WORK/back.csv" --overwrite --file "$prg" >/dev/null ||
    fail "ADDED cannot be read from the file ($spare)"
  diff <(tail -n +3 "$WORK/added.csv") <(tail -n +3 "$WORK/back.csv") >/dev/null ||
    fail "ADDED came back changed ($spare)"
  cmp <(tail -c $((spare + 4)) "$prg" | head -c "$spare") "$WORK/spare.bin" ||
    fail "the spare bytes ($spare) did not stay before the trailer"
  "$CLI" --port "$DEVICE" put "$prg" >"$WORK/out.txt" 2>&1 || fail "the file ($spare) cannot be sent"
  for left in "$prg".*; do
    [ ! -e "$left" ] || fail "a temporary file was left: $left"
  done
done
echo "writers and names: ok"
