# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the end-to-end tests: the built programs, a scratch folder, and a
# virtual S950 on a pseudo-terminal that is stopped however the test ends.
set -euo pipefail

CLI=$1
SIM=$2
WORK=$(mktemp -d)
SIM_PIDS=()

cleanup() {
  for pid in "${SIM_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

# start_sim NAME [OPTIONS...]: starts s9link-sim and sets DEVICE to its device.
start_sim() {
  local name=$1
  shift
  local out="$WORK/$name.out"
  "$SIM" "$@" >"$out" 2>"$WORK/$name.err" &
  SIM_PIDS+=($!)
  SIM_PID=$!
  for _ in $(seq 1 100); do
    if [ -s "$out" ]; then
      DEVICE=$(head -n 1 "$out")
      return 0
    fi
    sleep 0.05
  done
  echo "s9link-sim did not start: $(cat "$WORK/$name.err")" >&2
  return 1
}

# stop_sim: stops the last simulator and waits until it has saved its state.
stop_sim() {
  kill -TERM "$SIM_PID"
  wait "$SIM_PID" || true
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# wait_for FILE PATTERN: waits until a line of FILE matches the extended
# regular expression, for as long as a stuck transfer could take (the point
# is the event, not the time); fails when it never comes.
wait_for() {
  local file=$1 pattern=$2
  for _ in $(seq 1 400); do
    if grep -Eq -- "$pattern" "$file" 2>/dev/null; then
      return 0
    fi
    sleep 0.05
  done
  fail "no line matching '$pattern' in $file: $(tail -n 3 "$file" 2>/dev/null)"
}
