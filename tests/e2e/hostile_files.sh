#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Files that are read whole are read only when they are regular files of a
# size their kind can have: a backup whose manifest is a link to /dev/zero or
# a pipe, a program CSV or .prg file that is one, a CSV far too large, and a
# file to send that is a pipe are each refused at once with a line that says
# why, and nothing goes to the sampler. Every command runs under a time limit:
# a reader that hung on a pipe or read an endless device would hit it.
# Sound files cut short, and files that are no sound files at all, are
# refused by name with what is wrong and what to try: nothing is sent and the
# sampler holds what it held.
source "$(dirname "$0")/lib.sh"

# refused WHAT PATTERN COMMAND...: the command fails within the limit and its
# error output matches PATTERN.
refused() {
  local what=$1 pattern=$2
  shift 2
  local status=0
  timeout 30 "$@" >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
  [ "$status" = 1 ] || fail "$what exited $status: $(head -c 300 "$WORK/err.txt")"
  grep -q -- "$pattern" "$WORK/err.txt" || fail "$what: $(head -c 300 "$WORK/err.txt")"
}

start_sim demo --log "$WORK/line.log"
"$CLI" --port "$DEVICE" backup "$WORK/good" >/dev/null || fail "the backup failed"
"$CLI" --port "$DEVICE" program export PAD "$WORK/pad.csv" >/dev/null || fail "program export"
not_regular='it is not a regular file (a device, a pipe, a socket or a folder)'

# A backup whose manifest, or whose settings file, is no regular file.
for kind in zero pipe; do
  mkdir "$WORK/$kind"
  cp "$WORK/good/"* "$WORK/$kind/"
  for file in manifest.txt settings.syx; do
    rm -f "$WORK/$kind/$file"
    if [ "$kind" = zero ]; then ln -s /dev/zero "$WORK/$kind/$file"; else mkfifo "$WORK/$kind/$file"; fi
  done
  sent=$(grep -c '^>' "$WORK/line.log" || true)
  refused "restore with a $kind manifest" "\"$WORK/$kind/manifest.txt\": $not_regular" \
    "$CLI" --port "$DEVICE" restore "$WORK/$kind"
  grep -q 'Nothing was sent' "$WORK/err.txt" || fail "the restore does not say nothing was sent"
  [ "$(grep -c '^>' "$WORK/line.log" || true)" = "$sent" ] || fail "the restore sent something"
  rm "$WORK/$kind/manifest.txt"
  cp "$WORK/good/manifest.txt" "$WORK/$kind/"
  refused "restore with a $kind settings file" "settings.syx\" is not a regular file" \
    "$CLI" --port "$DEVICE" restore "$WORK/$kind"
done

# A program CSV or .prg file that is a link to /dev/zero or a pipe.
ln -s /dev/zero "$WORK/zero.csv"
mkfifo "$WORK/pipe.csv"
ln -s /dev/zero "$WORK/zero.prg"
mkfifo "$WORK/pipe.prg"
for kind in zero pipe; do
  refused "program import of a $kind CSV" "Cannot read \"$WORK/$kind.csv\": $not_regular" \
    "$CLI" program import "$WORK/$kind.csv" --file "$WORK/new.prg"
  refused "program layout of a $kind CSV" "$not_regular" \
    "$CLI" program layout octify "$WORK/$kind.csv" "$WORK/out.csv"
  refused "program list of a $kind .prg" "$not_regular" \
    "$CLI" program list --file "$WORK/$kind.prg"
  refused "program export from a $kind .prg" "$not_regular" \
    "$CLI" program export PAD "$WORK/out.csv" --file "$WORK/$kind.prg"
  refused "program delete from a $kind .prg" "$not_regular" \
    "$CLI" program delete PAD --file "$WORK/$kind.prg"
  refused "put of a $kind file" "$not_regular" "$CLI" --port "$DEVICE" put "$WORK/$kind.prg"
done
[ ! -e "$WORK/new.prg" ] && [ ! -e "$WORK/out.csv" ] || fail "a refused command wrote a file"

# A CSV larger than any program's is not read.
{
  cat "$WORK/pad.csv"
  head -c $((2 * 1024 * 1024)) /dev/zero | tr '\0' ','
} >"$WORK/huge.csv"
refused "program import of a huge CSV" "is no program CSV: it is far too large" \
  "$CLI" program import "$WORK/huge.csv" --file "$WORK/new.prg"
# Sound files cut short or no sound at all, each made from half a second of a
# 22,050 Hz mono tone (11,025 frames). A row: the file put; how it is made
# (sox OPTIONS: converted by sox, OPTIONS before the output; convert
# OPTIONS: by sndfile-convert; pipe TYPE: written by sox to a pipe, where a header can
# give no length; text TEXT: a text file); what is kept of it (N%, -N bytes
# off the end, the first N bytes, +N zero bytes appended, or all of it); the exit
# status; what it says (FILE: the file's name in quotes). A refused file
# sends no dump header and leaves the sampler as it was; an accepted one adds
# a sample.
sox -D -n -r 22050 -b 16 -c 1 "$WORK/tone.wav" synth 0.5 sine 440 vol 0.5
mkdir "$WORK/sound"
make_sound() {
  local out=$1 how=$2 options
  case $how in
    sox*) read -r -a options <<<"${how#sox}" && sox -D "$WORK/tone.wav" "${options[@]}" "$out" ;;
    convert*) read -r -a options <<<"${how#convert}" &&
      sndfile-convert "${options[@]}" "$WORK/tone.wav" "$out" >/dev/null ;;
    pipe*) sox -D "$WORK/tone.wav" -t raw - |
      sox -t raw -r 22050 -e signed -b 16 -c 1 - -t "${how#pipe }" - 2>/dev/null | cat >"$out" ;;
    text*) printf '%b' "${how#text }" >"$out" ;;
  esac
}
cut_sound() {
  local file=$1 keep=$2 size
  size=$(stat -c %s "$file")
  case $keep in
    *%) truncate -s $((size * ${keep%\%} / 100)) "$file" ;;
    -*) truncate -s $((size + keep)) "$file" ;;
    +*) truncate -s $((size + ${keep#+})) "$file" ;;
    [0-9]*) truncate -s "$keep" "$file" ;;
  esac
}
cut_frames='ends after [0-9]* of the 11025 frames its header announces: it was cut short'
cut_frames+=' (a copy or a download that broke off?); send a complete copy of it$'
damaged='it is damaged, cut short or of a kind not read here; if it plays in other programs'
while IFS='|' read -r file how keep status says; do
  make_sound "$WORK/sound/$file" "$how" || fail "$file could not be made by: $how"
  cut_sound "$WORK/sound/$file" "$keep"
  before=$("$CLI" --port "$DEVICE" catalog)
  headers=$(grep -c '^> F0 7E' "$WORK/line.log" || true)
  got=0
  timeout 30 "$CLI" --port "$DEVICE" put "$WORK/sound/$file" >"$WORK/out.txt" 2>"$WORK/err.txt" ||
    got=$?
  [ "$got" = "$status" ] || fail "put $file exited $got, not $status: $(cat "$WORK/err.txt")"
  says=${says//FILE/\"$file\"}
  says=${says//CUT/$cut_frames}
  cat "$WORK/out.txt" "$WORK/err.txt" | grep -q -- "${says//DAMAGED/$damaged}" ||
    fail "put $file: $(cat "$WORK/err.txt")"
  after=$("$CLI" --port "$DEVICE" catalog)
  if [ "$status" = 1 ]; then
    # The reader's line in the log names the file; the headline names it once.
    grep -qF "Could not send \"$WORK/sound/$file\": " "$WORK/err.txt" ||
      fail "put $file: the headline does not name the file: $(cat "$WORK/err.txt")"
    [ "$(grep -oF "$file\"" "$WORK/err.txt" | wc -l)" = 1 ] ||
      fail "put $file: the headline names the file twice: $(cat "$WORK/err.txt")"
    [ "$(grep -c '^> F0 7E' "$WORK/line.log" || true)" = "$headers" ] ||
      fail "put $file sent a dump header"
    [ "$after" = "$before" ] || fail "put $file changed what the sampler holds: $after"
  else
    [ "$after" != "$before" ] || fail "put $file did not reach the sampler"
  fi
done <<'TABLE'
half.wav|sox|50%|1|FILE ends after 11047 of the 22094 bytes its RIFF header announces: it was cut short
half.aiff|sox|50%|1|FILE CUT
short.aiff|sox|-3|1|FILE CUT
half24.aiff|sox -b 24 -c 2|50%|1|FILE CUT
half.aifc|sox -e floating-point -b 32|50%|1|FILE CUT
half.au|sox|50%|1|FILE CUT
ulaw.au|sox -e u-law|50%|1|FILE CUT
half.w64|sox|50%|1|FILE CUT
half.rf64|convert|50%|1|FILE CUT
ima.w64|convert -ima-adpcm|50%|1|FILE holds [0-9]* of the [0-9]* bytes of sound its header announces: it was cut short
half.flac|sox|50%|1|FILE CUT
short.flac|sox|-3|1|FILE CUT
half.caf|sox|50%|1|libsndfile cannot read FILE ("Supported file format but file is malformed."): DAMAGED
short.caf|sox|-3|1|FILE CUT
tiny.wav|sox|20|1|FILE holds only 20 bytes, too few for a WAV file (44 for its header, then its sound): it was cut short
longer.wav|sox|+1|1|FILE holds 1 byte more than the 22094 its RIFF header announces
piped.wav|pipe wav|all|1|FILE gives no true length in its RIFF header (2147479588, as a program writing to a pipe leaves it); save the sound again as WAV in a sound editor
notes.wav|text hello\n|all|1|FILE is text, not a WAV file ("hello"); choose the sound file itself
page.wav|text <!DOCTYPE html>\n<html><body>404 Not Found</body></html>\n|all|1|FILE is text, not a WAV file ("<!DOCTYPE html>")
notes.flac|text hello\n|all|1|libsndfile cannot read FILE ("Format not recognised."): it is text, not a sound file ("hello"); choose the sound file itself
aiff.wav|sox -t aiff|all|1|FILE is an AIFF file, not a WAV file: rename it to end in .aif and send it again
pipe-au.au|pipe au|50%|0|sample written ok!
pipe-flac.flac|pipe flac|50%|0|sample written ok!
pipe-aiff.aiff|pipe aiff|50%|0|sample written ok!
TABLE

echo "hostile files: ok"
