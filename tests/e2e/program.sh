#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# s9link-cli program over a pseudo-terminal against s9link-sim: a program
# exported as CSV, edited by a script, imported under a new name and exported
# again shows the edit (a bad cell replaced and reported); a program goes
# through export and import unchanged; an existing name is replaced only with
# --overwrite; a bad name or a CSV of another shape sends nothing; a program
# added to, listed in and deleted from a .prg file without a sampler.
source "$(dirname "$0")/lib.sh"

programs_sent() {
  grep -c '^> F0 47 00 09 ' "$WORK/line.log" || true
}

start_sim demo --pace --log "$WORK/line.log"
"$CLI" --port "$DEVICE" program list >"$WORK/list.txt" || fail "no program list"
printf '0:"DEMO KIT"\n1:"PAD"\n' | diff -u - "$WORK/list.txt" || fail "wrong program list"

"$CLI" --port "$DEVICE" program export pad "$WORK/pad.csv" >/dev/null || fail "PAD not exported"
[ "$(sed -n 1p "$WORK/pad.csv")" = $'Program Name,Key Tilt,MIDI Program Number,Positional Crossfade,MIDI Program Enable\r' ] ||
  fail "wrong title line: $(sed -n 1p "$WORK/pad.csv")"
[ "$(sed -n 2p "$WORK/pad.csv")" = $'PAD,0,0,0,0\r' ] || fail "wrong header values"
[ "$(wc -l <"$WORK/pad.csv")" = 4 ] || fail "one keygroup line expected"

# A script renames the program, sets its attack to 17 and its filter to 150,
# which the build replaces by 99.
awk -F, -v OFS=, 'NR == 2 { $1 = "PAD COPY" } NR == 4 { $3 = "150"; $10 = "17" } { print }' \
  "$WORK/pad.csv" >"$WORK/edited.csv"
sent=$(programs_sent)
"$CLI" --port "$DEVICE" program import "$WORK/edited.csv" >"$WORK/import.out" 2>"$WORK/import.err" ||
  fail "the edited program was not imported: $(cat "$WORK/import.err")"
[ "$(cat "$WORK/import.err")" = 's9link-cli: program: keygroup 1, "SS Filter (0-99)": "150" replaced by "99"' ] ||
  fail "the replaced cell was not reported: $(cat "$WORK/import.err")"
grep -qx 'program "PAD COPY" sent as program 2' "$WORK/import.out" || fail "$(cat "$WORK/import.out")"
[ "$(programs_sent)" = $((sent + 1)) ] || fail "one program message expected"

"$CLI" --port "$DEVICE" program export "PAD COPY" "$WORK/copy.csv" >/dev/null || fail "copy not exported"
sed 's/,150,/,99,/' "$WORK/edited.csv" | diff -u - "$WORK/copy.csv" || fail "the edit did not arrive"

# Export, import over the same program, export: nothing changes.
"$CLI" --port "$DEVICE" program import --overwrite "$WORK/pad.csv" >/dev/null || fail "PAD not sent back"
"$CLI" --port "$DEVICE" program export PAD "$WORK/pad-again.csv" >/dev/null || fail "PAD not exported again"
cmp "$WORK/pad.csv" "$WORK/pad-again.csv" || fail "PAD changed on its way through the sampler"

# Without --overwrite an existing name (in any case) is left alone.
sed 's/^PAD COPY,/pad copy,/' "$WORK/edited.csv" >"$WORK/lower.csv"
sent=$(programs_sent)
status=0
"$CLI" --port "$DEVICE" program import "$WORK/lower.csv" >/dev/null 2>"$WORK/exists.err" || status=$?
[ "$status" = 1 ] || fail "an existing name exited $status"
grep -q 'Program "pad copy" exists on the machine already; give --overwrite to replace it' \
  "$WORK/exists.err" || fail "$(cat "$WORK/exists.err")"
[ "$(programs_sent)" = "$sent" ] || fail "a program was sent without --overwrite"
"$CLI" --port "$DEVICE" program import --overwrite "$WORK/lower.csv" >"$WORK/over.out" 2>/dev/null ||
  fail "--overwrite did not replace the program"
grep -qx 'program "pad copy" sent as program 2' "$WORK/over.out" || fail "$(cat "$WORK/over.out")"

# A bad name and a CSV of another shape send nothing.
sed 's/^PAD COPY,/ELEVEN CHARS,/' "$WORK/edited.csv" >"$WORK/long.csv"
sed '3d' "$WORK/edited.csv" >"$WORK/shape.csv"
sent=$(programs_sent)
for bad in long shape; do
  status=0
  "$CLI" --port "$DEVICE" program import "$WORK/$bad.csv" >/dev/null 2>"$WORK/$bad.err" || status=$?
  [ "$status" = 1 ] || fail "$bad.csv exited $status"
done
grep -qx 's9link-cli: program: Name must be 1-10 ASCII characters!' "$WORK/long.err" || fail "$(cat "$WORK/long.err")"
grep -q 'shape.csv: line 3: ' "$WORK/shape.err" || fail "$(cat "$WORK/shape.err")"
[ "$(programs_sent)" = "$sent" ] || fail "a bad CSV was sent"
stop_sim

# .prg files need no sampler.
"$CLI" program import "$WORK/pad.csv" --file "$WORK/kit.prg" >/dev/null || fail "PAD not saved"
"$CLI" program import "$WORK/edited.csv" --file "$WORK/kit.prg" >/dev/null 2>&1 ||
  fail "PAD COPY not saved"
"$CLI" program list --file "$WORK/kit.prg" >"$WORK/file-list.txt" || fail "no file list"
printf '0:"PAD"\n1:"PAD COPY"\n' | diff -u - "$WORK/file-list.txt" || fail "wrong file list"
status=0
"$CLI" program import "$WORK/pad.csv" --file "$WORK/kit.prg" >/dev/null 2>&1 || status=$?
[ "$status" = 1 ] || fail "an existing program in the file exited $status"
"$CLI" program export "PAD COPY" "$WORK/from-file.csv" --file "$WORK/kit.prg" >/dev/null ||
  fail "not exported from the file"
cmp "$WORK/copy.csv" "$WORK/from-file.csv" || fail "the file holds another program"
"$CLI" program delete pad --file "$WORK/kit.prg" >/dev/null || fail "PAD not deleted"
"$CLI" program list --file "$WORK/kit.prg" >"$WORK/file-list.txt"
printf '0:"PAD COPY"\n' | diff -u - "$WORK/file-list.txt" || fail "wrong list after the delete"
[ ! -e "$WORK/kit.prg.tmp" ] || fail "a temporary file was left"

# The layout tools on the CSV alone.
"$CLI" program layout octify "$WORK/pad.csv" "$WORK/oct.csv" >/dev/null || fail "octify failed"
[ "$(sed -n 4p "$WORK/oct.csv" | cut -d, -f8,9)" = '+0C,+0B' ] || fail "octify did not lay out"
status=0
"$CLI" program layout drumify "$WORK/pad.csv" "$WORK/d.csv" --rows 2 >/dev/null 2>&1 || status=$?
[ "$status" = 1 ] && [ ! -e "$WORK/d.csv" ] || fail "a row that is not there was laid out"
