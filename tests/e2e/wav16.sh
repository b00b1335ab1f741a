#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Samples received as 16-bit WAV files (get-sample --16bit, backup --16bit)
# open in sox and libsndfile without a warning, and sent back they give the
# sampler the same words and header as the sampler's own 12-bit WAV file.
source "$(dirname "$0")/lib.sh"

start_sim receive
for name in "SAW LOOP" "PAD ALT" "KICK"; do
  twelve="$WORK/12/$name.wav"
  sixteen="$WORK/16/$name.wav"
  mkdir -p "$WORK/12" "$WORK/16"
  "$CLI" --port "$DEVICE" get-sample "$name" "$twelve" >/dev/null || fail "get-sample $name"
  "$CLI" --port "$DEVICE" get-sample --16bit "$name" "$sixteen" >"$WORK/log.txt" ||
    fail "get-sample --16bit $name: $(tail -n 3 "$WORK/log.txt")"

  info=$(sndfile-info "$sixteen")
  grep -q 'WAVE_FORMAT_PCM' <<<"$info" || fail "$name: not plain PCM: $info"
  grep -q 'Bit Width     : 16' <<<"$info" || fail "$name: not 16-bit: $info"
  grep -q 'Count : 2' <<<"$info" || fail "$name: no cue points: $info"
  if grep -Eiq 'warn|should|\*\*\*' <<<"$info"; then
    fail "$name: sndfile-info complains: $info"
  fi
  grep -q 'Bit Width     : 12' <<<"$(sndfile-info "$twelve")" ||
    fail "$name: the default file is no longer the sampler's 12-bit file"

  sox "$sixteen" "$WORK/out.wav" 2>"$WORK/sox.err" || fail "sox refuses $name: $(cat "$WORK/sox.err")"
  [ ! -s "$WORK/sox.err" ] || fail "sox warns on $name: $(cat "$WORK/sox.err")"
  [ "$(soxi -s "$WORK/out.wav")" = "$(soxi -s "$sixteen")" ] || fail "sox lost frames of $name"
  [ "$(soxi -b "$sixteen")" = 16 ] || fail "soxi: $name is not 16-bit"
done

# backup --16bit saves the same 16-bit file beside each .aki file, made from
# it; a restore of that folder reads the .aki files as before.
"$CLI" --port "$DEVICE" backup --16bit "$WORK/backup" >"$WORK/backup.txt" ||
  fail "backup --16bit: $(tail -n 3 "$WORK/backup.txt")"
for name in "SAW LOOP" "PAD ALT" "KICK"; do
  copy=$(ls "$WORK/backup/"[0-9][0-9]" $name.wav") || fail "backup: no WAV file of $name"
  cmp "$copy" "$WORK/16/$name.wav" || fail "backup: $name.wav differs from get-sample --16bit"
  [ -f "${copy%.wav}.aki" ] || fail "backup: no .aki file of $name"
done
"$CLI" --port "$DEVICE" restore "$WORK/backup" >"$WORK/restore.txt" ||
  fail "restore of a backup with WAV files: $(tail -n 3 "$WORK/restore.txt")"
stop_sim

# One loop, as the sampler has it: no second loop made of the sampler's block.
info=$(sndfile-info "$WORK/16/SAW LOOP.wav")
grep -q 'Loop Count   : 1' <<<"$info" || fail "no loop: $info"
[ "$(grep -c 'Type :' <<<"$info")" = 1 ] || fail "not exactly one loop record: $info"

# Each kind of file goes to a sampler of its own; the samplers then hold the
# same words and header (name, loop, flags, loudness, width) for each sample.
for kind in 12 16; do
  start_sim "put$kind" --state "$WORK/state$kind"
  "$CLI" --port "$DEVICE" put "$WORK/$kind/SAW LOOP.wav" "$WORK/$kind/PAD ALT.wav" \
    "$WORK/$kind/KICK.wav" >"$WORK/put$kind.txt" ||
    fail "put of the $kind-bit files: $(tail -n 5 "$WORK/put$kind.txt")"
  stop_sim
done
count=0
for aki in "$WORK"/state12/sample-*.aki; do
  cmp "$aki" "$WORK/state16/$(basename "$aki")" ||
    fail "$(basename "$aki"): the 16-bit file sent other words or header than the 12-bit file"
  count=$((count + 1))
done
[ "$count" = 3 ] || fail "the sampler holds $count samples, not 3"

echo "wav16: ok"
