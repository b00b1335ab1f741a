#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The catalog over a pseudo-terminal matches the in-process virtual S950's.
source "$(dirname "$0")/lib.sh"

start_sim catalog
"$CLI" --port "$DEVICE" catalog >"$WORK/pty.txt" || fail "catalog over the pty failed"
"$CLI" --virtual catalog >"$WORK/virtual.txt"
diff -u "$WORK/virtual.txt" "$WORK/pty.txt" || fail "the catalogs differ"
grep -qx 'Programs:' "$WORK/pty.txt" || fail "no programs heading"
grep -qx '0:"KICK"' "$WORK/pty.txt" || fail "no KICK sample"

# A slower line, paced at its rate, gives the same catalog.
start_sim paced --baud 9600 --pace
"$CLI" --port "$DEVICE" --baud 9600 catalog >"$WORK/paced.txt" || fail "paced catalog failed"
diff -u "$WORK/virtual.txt" "$WORK/paced.txt" || fail "the paced catalog differs"
echo "catalog: ok"
