#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The CLI ends only after the last queued byte has left for the line: six
# programs of 32 keygroups (27 KB, more than the port's 4 KB queue holds) all
# arrive whole, the last one too, on a line paced at its baud rate.
source "$(dirname "$0")/lib.sh"

# six_big_programs FROM TO: TO gets six programs of 32 keygroups each, made
# from the first program of the .prg file FROM and its first keygroup.
six_big_programs() {
  perl -e '
    use strict;
    local $/;
    open(my $in, "<:raw", $ARGV[0]) or die;
    my $prg = <$in>;
    my $length = unpack("V", substr($prg, 8, 4));
    my $program = substr($prg, 12, $length);
    my ($header, $keygroup) = (substr($program, 0, 83), substr($program, 83, 140));
    my $entries = "";
    for my $i (0 .. 5) {
      my $h = $header;
      substr($h, 5, 1) = chr($i);                         # program number
      substr($h, 7, 20) = join("", map { $_ . "\0" } split //, sprintf("%-10s", "BIG $i"));
      substr($h, 53, 2) = chr(32) . "\0";                 # keygroup count, a byte pair
      my $body = $h . ($keygroup x 32);
      my $sum = 0;
      $sum ^= ord($_) for split //, substr($body, 7);     # checksum from the name on
      my $message = $body . chr($sum) . "\xF7";
      $entries .= pack("V", length($message)) . $message;
    }
    my $file = pack("V V", 0x2620C3D2, 6) . $entries;
    open(my $out, ">:raw", $ARGV[1]) or die;
    print $out $file . pack("V", length($file) + 4);
  ' "$1" "$2"
}

"$CLI" --virtual get-programs "$WORK/demo.prg" >/dev/null || fail "get-programs in process"
six_big_programs "$WORK/demo.prg" "$WORK/big.prg"
[ "$(stat -c %s "$WORK/big.prg")" = $((12 + 6 * (4 + 4565))) ] || fail "big.prg is not 6 x 4565 bytes"

# On a paced line the sampler takes the programs long after the CLI has handed
# them over; what it keeps shows whether every byte left the CLI.
state="$WORK/state"
start_sim paced --state "$state" --baud 115200 --pace
"$CLI" --port "$DEVICE" --baud 115200 put "$WORK/big.prg" >"$WORK/put.txt" 2>"$WORK/put.err" ||
  fail "put failed: $(cat "$WORK/put.err")"
grep -q '6 programs successfully sent!' "$WORK/put.txt" || fail "not reported as sent"
# The catalog request queues behind the programs on the line, so its answer
# comes once the sampler has taken all of them.
"$CLI" --port "$DEVICE" --baud 115200 catalog >"$WORK/catalog.txt" || fail "catalog after put"
for i in 0 1 2 3 4 5; do
  grep -qx "$i:\"BIG $i\"" "$WORK/catalog.txt" || fail "program $i missing: $(cat "$WORK/catalog.txt")"
done
stop_sim
cmp "$WORK/big.prg" "$state/programs.prg" || fail "the programs the sampler kept differ from those sent"
echo "drain programs: ok"
