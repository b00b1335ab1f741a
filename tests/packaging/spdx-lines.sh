#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file says its licence in one line near its top, so that a
# packager's licence check (and anyone who copies one file) finds it.
#
# Usage: spdx-lines.sh SOURCE_DIR
set -euo pipefail
cd "$1"

missing=$(
  {
    find src tests bench man completion packaging \
      \( -path tests/fixtures -o -path '*/corpus' \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' -o -name 'CMakeLists.txt' \
      -o -name '*.1' -o -name '*.rules' -o -name '*.desktop' -o -path completion/s9link-cli \) -print
    printf '%s\n' CMakeLists.txt test run install-deps package .ci/run
  } | while read -r file; do
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || echo "$file"
  done
)
if [ -n "$missing" ]; then
  echo "FAIL: no SPDX-License-Identifier line in the first three lines of:" >&2
  echo "$missing" >&2
  exit 1
fi
