#!/usr/bin/env bash
# A receive never replaces a file the user has, unless --overwrite is given;
# then the new file takes its place once complete.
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
echo "existing targets: ok"
