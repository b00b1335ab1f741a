#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual pages against the programs: each page renders with man and groff
# without a single warning, and names every command and option that the
# program's help prints (and the desktop page every caption of the window's
# menu), so a new option without its page fails here. A test of agreement,
# not of wording.
#
# Usage: man_pages.sh SOURCE_DIR MAN_DIR S9LINK_CLI S9LINK_SIM
# (MAN_DIR: the pages as the build configured them, beside the .gz installed)
set -uo pipefail

source_dir=$1
man_dir=$2
cli=$3
sim=$4
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for tool in man groff; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is not installed: apt install man-db groff-base (or run ./install-deps)" >&2
    exit 1
  fi
done

# man-db's sandbox is refused inside some containers; the pages are our own.
export MAN_DISABLE_SECCOMP=1

# The page as a reader sees its words: without comments, font changes and
# the escapes that only steer the layout, with \- as the dash it prints.
words_of() {
  sed -e '/^\.\\"/d' -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\&//g' -e 's/\\c$//' \
    -e 's/\\(lq/"/g; s/\\(rq/"/g' -e 's/\\e/\\/g' "$1"
}

for name in s9link s9link-cli s9link-sim; do
  page=$man_dir/$name.1
  # What is installed is the page, whole, with every placeholder filled in.
  gzip -dc "$page.gz" | cmp -s - "$page" || fail "$name.1.gz is not $name.1"
  ! grep -n '@[A-Za-z_]*@' "$page" || fail "$name.1 keeps a placeholder"
  # As man shows it on a terminal of 80 columns, in UTF-8 and in plain ASCII.
  for locale in C.UTF-8 C; do
    out=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    status=$?
    [ "$status" -eq 0 ] || fail "$name.1: man -l exited with $status ($locale)"
    [ -z "$out" ] || fail "$name.1: man warns ($locale):"$'\n'"$out"
  done
  # Every warning groff has, not only those man asks for.
  out=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
  [ -z "$out" ] || fail "$name.1: groff -ww warns:"$'\n'"$out"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" ||
    fail "$name.1: no NAME section in what man shows"
  # Each program gets --version (and the page says so).
  grep -Eq -- '(^|[^a-z0-9-])--version([^a-z0-9-]|$)' <<<"$(words_of "$page")" ||
    fail "$name.1 does not describe --version"
done

# has_option WORDS OPTION: the option, as a whole word.
has_option() {
  grep -Eq -- "(^|[^a-z0-9-])$2([^a-z0-9-]|$)" <<<"$1"
}

# s9link-cli: every option its help names, and every command with an entry of
# its own (a line of the page that starts with it, as a .TP tag does).
cli_page=$(words_of "$man_dir/s9link-cli.1")
cli_help=$("$cli" --help) || fail "s9link-cli --help exited with $?"
commands=$(sed -n '/^commands:/,/^$/p' <<<"$cli_help" | sed -nE 's/^  ([a-z][a-z0-9-]*).*/\1/p')
[ -n "$commands" ] || fail "no commands found in s9link-cli --help"
for command in $commands; do
  # A command's own help, where there is one, may name more.
  cli_help+=$'\n'$("$cli" help "$command" 2>/dev/null)
  grep -Eq "^(\.B[IR]? )?\"?$command( |\"|$)" <<<"$cli_page" ||
    fail "s9link-cli.1 has no entry for the command $command"
done
for option in $(grep -oE -- '--[a-z0-9][a-z0-9-]*' <<<"$cli_help" | sort -u); do
  has_option "$cli_page" "$option" || fail "s9link-cli.1 does not name $option"
done
# The subcommands of program, as "program list|export|...".
program_line=$(grep -m 1 -E '^  program ' <<<"$cli_help")
for sub in $(sed -E 's/^  program ([a-z|]+).*/\1/; s/\|/ /g' <<<"$program_line"); do
  grep -Eq "^program $sub( |$)" <<<"$cli_page" ||
    fail "s9link-cli.1 has no entry for program $sub"
done

# s9link-sim: every option, and every fault that --fault takes.
sim_page=$(words_of "$man_dir/s9link-sim.1")
sim_help=$("$sim" --help) || fail "s9link-sim --help exited with $?"
for option in $(grep -oE -- '--[a-z0-9][a-z0-9-]*' <<<"$sim_help" | sort -u); do
  has_option "$sim_page" "$option" || fail "s9link-sim.1 does not name $option"
done
faults=$(grep -oE '[a-z]+(-[a-z]+)+[:[]' <<<"$sim_help" | sed 's/.$//' | sort -u)
[ -n "$faults" ] || fail "no faults found in s9link-sim --help"
for fault in $faults; do
  has_option "$sim_page" "$fault" || fail "s9link-sim.1 does not name the fault $fault"
done

# s9link: every caption of the main window's menu bar and its Menu, as the
# window shows it (without the & of its shortcut key).
gui_page=$(words_of "$man_dir/s9link.1")
main_menu=$source_dir/src/gui/main/MainMenu.cpp
captions=$(tr '\n' ' ' <"$main_menu" |
  grep -oE 'QT_TRANSLATE_NOOP\("s9gui::TFormMain",[[:space:]]*"[^"]+"\)' |
  sed -E 's/^.*,[[:space:]]*"(.*)"\)$/\1/; s/&//g; s/…/.../g')
[ -n "$captions" ] || fail "no menu captions found in $main_menu"
while IFS= read -r caption; do
  grep -qF -- "$caption" <<<"$gui_page" || fail "s9link.1 does not name \"$caption\""
done <<<"$captions"

if [ "$failures" -gt 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "the manual pages render cleanly and name every command, option and menu item"
