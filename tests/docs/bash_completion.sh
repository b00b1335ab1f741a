#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of s9link-cli against the program: it registers for
# s9link-cli in a plain bash, offers exactly the commands --help lists, every
# option --help names for the options before the command and for each command,
# files by what each command reads or writes, the pseudo-terminal of a running
# s9link-sim for --port and the MIDI lines of `s9link-cli ports` for --midi.
#
# Usage: bash_completion.sh COMPLETION S9LINK_CLI S9LINK_SIM
completion=$1
shift
# shellcheck source=../e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh" "$@"

# complete_words WORD...: what the completion offers for the last word, one a
# line, as a fresh bash with no start-up files computes it.
complete_words() {
  bash --norc --noprofile -c '
    source "$1" || exit 1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _s9link_cli
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@" | sed '/^$/d' | sort
}

# offers WORD... :: EXPECTED...: every expected word is offered.
offers() {
  local words=() expected
  while [ "$1" != "::" ]; do
    words+=("$1")
    shift
  done
  shift
  local got
  got=$(complete_words "${words[@]}") || fail "the completion failed for '${words[*]}'"
  for expected in "$@"; do
    grep -qxF -- "$expected" <<<"$got" ||
      fail "'${words[*]}' does not offer $expected; it offers: $(tr '\n' ' ' <<<"$got")"
  done
}

# offers_exactly WORD... :: EXPECTED...: those words and no others.
offers_exactly() {
  local words=()
  while [ "$1" != "::" ]; do
    words+=("$1")
    shift
  done
  shift
  local got want
  got=$(complete_words "${words[@]}") || fail "the completion failed for '${words[*]}'"
  want=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
  [ "$got" = "$want" ] ||
    fail "'${words[*]}' offers: $(tr '\n' ' ' <<<"$got"); expected: $(tr '\n' ' ' <<<"$want")"
}

registered=$(bash --norc --noprofile -c 'source "$1" && complete -p s9link-cli' _ "$completion") ||
  fail "sourcing $completion registers no completion for s9link-cli"
grep -q -- "-F _s9link_cli" <<<"$registered" || fail "unexpected registration: $registered"

help=$("$CLI" --help)
# The commands --help lists, and the options each of its blocks names.
commands=$(sed -n '/^commands:/,/^$/p' <<<"$help" | sed -nE 's/^  ([a-z][a-z0-9-]*).*/\1/p')
[ -n "$commands" ] || fail "no commands found in s9link-cli --help"
# shellcheck disable=SC2086
offers_exactly s9link-cli "" :: $commands
# shellcheck disable=SC2086
offers_exactly s9link-cli help "" :: $commands
offers_exactly s9link-cli --port /dev/null "get-" :: get-sample get-programs

global_options=$(sed -n '/^options:/,/^commands:/p' <<<"$help" | grep -oE -- '--[a-z0-9][a-z0-9-]*' |
  sort -u)
# shellcheck disable=SC2086
offers s9link-cli -- :: $global_options --version

# options_of COMMAND: the options in the block of --help that describes it.
options_of() {
  awk -v command="$1" '
    /^  [a-z]/ { inside = ($1 == command) }
    inside' <<<"$help" | { grep -oE -- '--[a-z0-9][a-z0-9-]*' || true; } | sort -u
}
for command in $commands; do
  # ports takes nothing: the options its text names are what it prints.
  [ "$command" = ports ] && continue
  # A block may name an option that goes before the command (settings: "Over
  # --midi ..."); those are the global ones, offered there.
  options=$(comm -23 <(options_of "$command") <(sort -u <<<"$global_options"))
  [ -n "$options" ] || continue
  # shellcheck disable=SC2086
  offers s9link-cli --virtual "$command" -- :: $options
done

# Files by what the command takes, in any case of the extension; folders
# always, to go on into them.
dir=$WORK/files
mkdir -p "$dir/sub"
touch "$dir/kick.wav" "$dir/snare *.wav" "$dir/PAD.AIFF" "$dir/saw.aki" "$dir/all.prg" "$dir/notes.txt" \
  "$dir/kit.csv"
offers_exactly s9link-cli --virtual put "$dir/" :: \
  "$dir/kick.wav" "$dir/snare *.wav" "$dir/PAD.AIFF" "$dir/saw.aki" "$dir/all.prg" "$dir/sub"
offers_exactly s9link-cli --virtual put --12bit "$dir/kick.wav" "$dir/" :: \
  "$dir/kick.wav" "$dir/snare *.wav" "$dir/PAD.AIFF" "$dir/saw.aki" "$dir/all.prg" "$dir/sub"
offers_exactly s9link-cli --virtual get-sample --16bit KICK "$dir/" :: \
  "$dir/kick.wav" "$dir/snare *.wav" "$dir/saw.aki" "$dir/sub"
offers_exactly s9link-cli --virtual get-sample "$dir/" ::
offers_exactly s9link-cli --virtual get-programs "$dir/" :: "$dir/all.prg" "$dir/sub"
offers_exactly s9link-cli --virtual backup --overwrite "$dir/" :: "$dir/sub"
offers_exactly s9link-cli --virtual restore --only samples "$dir/" :: "$dir/sub"
offers_exactly s9link-cli --virtual sample-params "$dir/" :: "$dir/saw.aki" "$dir/sub"
offers_exactly s9link-cli program --file "$dir/" :: "$dir/all.prg" "$dir/sub"
offers_exactly s9link-cli program layout drumify "$dir/" :: "$dir/kit.csv" "$dir/sub"

# Values that are fixed words.
offers_exactly s9link-cli program "" :: list export import delete new layout
offers_exactly s9link-cli program layout "" :: \
  drumify drumify-black drumify-white octify midify defaults
offers_exactly s9link-cli --virtual restore --only "" :: samples programs settings
offers_exactly s9link-cli --virtual settings --omni "" :: on off
offers_exactly s9link-cli --virtual sample-params KICK --mode "" :: one-shot looping alternating
offers s9link-cli --baud "" :: 300 38400 115200

# --port: the pseudo-terminal a running s9link-sim serves, also after "=",
# which bash makes a word of its own.
start_sim ports
offers s9link-cli --port /dev/pts/ :: "$DEVICE"
offers s9link-cli --port = /dev/pts/ :: "$DEVICE"
offers s9link-cli --port = :: "$DEVICE"

# --midi: the lines `ports` lists, from the program being completed.
want=$("$CLI" ports | sed -nE 's/^--midi ([^\t]*)\t.*/\1/p')
# shellcheck disable=SC2086
offers_exactly "$CLI" --midi "" :: $want
fake=$WORK/fake-s9link-cli
cat >"$fake" <<'FAKE'
#!/bin/sh
printf '%s\t%s\n' "--port /dev/ttyUSB0" "serial port" "--midi hw:1,0,0" "UM-ONE" \
  "--midi jack:s9link-sim" "JACK client" "--virtual" "the built-in virtual S950"
FAKE
chmod +x "$fake"
offers_exactly "$fake" --midi "" :: hw:1,0,0 jack:s9link-sim
offers_exactly "$fake" --midi j :: jack:s9link-sim

echo "the completion offers every command, option and file kind"
