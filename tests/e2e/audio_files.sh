#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sound files as musicians have them, sent over a pseudo-terminal: AIFF and
# FLAC give the sampler the words of the same WAV; a 96 kHz file arrives at
# 48 kHz with half the words; --rate resamples on request; --mix sends both
# channels of a stereo file; a rate the sampler cannot take is refused.
source "$(dirname "$0")/lib.sh"

# put_and_get NAME FILE GOT [PUT OPTIONS...]: sends FILE to a fresh sampler
# and receives the sample NAME back into GOT (.aki, or a 16-bit .wav that sox
# reads); the whole log of the put (--verbose) goes to GOT.put.
put_and_get() {
  local name=$1 file=$2 got=$3
  shift 3
  local wide=()
  if [ "${got##*.}" = wav ]; then
    wide=(--16bit)
  fi
  start_sim "$name"
  "$CLI" -v --port "$DEVICE" put "$@" "$file" >"$got.put" 2>&1 ||
    fail "put $file: $(tail -n 3 "$got.put")"
  "$CLI" --port "$DEVICE" get-sample "${wide[@]}" "$name" "$got" >/dev/null ||
    fail "get-sample $name"
  stop_sim
}

# The same sound as WAV, AIFF and FLAC (converted from the WAV, not dithered).
mkdir -p "$WORK/wav" "$WORK/aiff" "$WORK/flac"
sox -D -n -r 22050 -b 16 -c 2 "$WORK/wav/TONE.wav" synth 0.3 sine 440 sine 660 vol 0.9
sox -D "$WORK/wav/TONE.wav" "$WORK/aiff/TONE.aiff"
sox -D "$WORK/wav/TONE.wav" "$WORK/flac/TONE.flac"
for kind in wav aiff flac; do
  put_and_get TONE "$WORK/$kind/TONE.$kind" "$WORK/$kind.aki"
done
cmp "$WORK/wav.aki" "$WORK/aiff.aki" || fail "the AIFF file gave other words than the WAV"
cmp "$WORK/wav.aki" "$WORK/flac.aki" || fail "the FLAC file gave other words than the WAV"
grep -q 'file-type (read through libsndfile): AIFF' "$WORK/aiff.aki.put" ||
  fail "the AIFF file was not read through libsndfile"

# 96 kHz: the sampler gets 48 kHz words, half as many, announced at 48 kHz.
sox -D -n -r 96000 -b 24 -c 1 "$WORK/HIGH.wav" synth 0.5 sine 1000 vol 0.8
put_and_get HIGH "$WORK/HIGH.wav" "$WORK/high.wav"
grep -qx 'resampled from 96000 Hz to 48000 Hz' "$WORK/high.wav.put" ||
  fail "the 96 kHz file was not resampled: $(grep -i rate "$WORK/high.wav.put")"
[ "$(soxi -r "$WORK/high.wav")" = 48000 ] || fail "the sample is not at 48000 Hz"
[ "$(soxi -s "$WORK/high.wav")" = 24000 ] || fail "the sample has not half the words"

# --rate: a 44.1 kHz file sent at 22,050 Hz.
sox -D -n -r 44100 -b 16 -c 1 "$WORK/HALF.wav" synth 0.5 sine 441 vol 0.8
put_and_get HALF "$WORK/HALF.wav" "$WORK/half.wav" --rate 22050
[ "$(soxi -r "$WORK/half.wav")" = 22050 ] || fail "--rate 22050 did not give 22050 Hz"
[ "$(soxi -s "$WORK/half.wav")" = 11026 ] || fail "--rate 22050 did not halve the words"

# --mix: a left-only 1 kHz tone and a right-only 1.5 kHz tone both arrive.
sox -D -n -r 32000 -b 16 -c 2 "$WORK/DUO.wav" synth 0.5 sine 1000 sine 1500 vol 0.8
put_and_get DUO "$WORK/DUO.wav" "$WORK/mixed.wav" --mix
put_and_get DUO "$WORK/DUO.wav" "$WORK/right.wav"
# The RMS level of the band around HZ in FILE, in thousandths of full scale.
band() {
  sox "$1" -n sinc "$(($2 - 50))-$(($2 + 50))" stat 2>&1 |
    awk '/RMS +amplitude/ { printf "%d\n", $3 * 1000 }'
}
[ "$(band "$WORK/mixed.wav" 1000)" -gt 100 ] || fail "the mix lost the left channel's tone"
[ "$(band "$WORK/mixed.wav" 1500)" -gt 100 ] || fail "the mix lost the right channel's tone"
[ "$(band "$WORK/right.wav" 1000)" -lt 10 ] || fail "the right channel alone holds the left's tone"

# A rate the dump header cannot carry is refused before anything is sent.
status=0
"$CLI" --virtual put --rate 100 "$WORK/HALF.wav" >/dev/null 2>"$WORK/rate.err" || status=$?
[ "$status" -ne 0 ] || fail "--rate 100 was accepted"
grep -q -- '--rate "100" cannot be used: the sampler takes 477 to 49999 Hz' "$WORK/rate.err" ||
  fail "--rate 100 was refused without the reason: $(cat "$WORK/rate.err")"

echo "audio files: ok"
