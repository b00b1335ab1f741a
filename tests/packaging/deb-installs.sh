#!/usr/bin/env bash
# Builds the Debian package from a built tree with cpack, unpacks it into a
# scratch root as dpkg would install it, and checks what a user gets: the three
# programs, the desktop entry, AppStream data, the icon as SVG and as PNGs of
# the stated sizes, every udev rule, dependencies found by dpkg-shlibdeps, and
# s9link-cli running from the unpacked root against the built-in virtual S950.
#
# Usage: deb-installs.sh BUILD_DIR SCRATCH_DIR VERSION
set -euo pipefail

build=$1
scratch=$2
version=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
arch=$(dpkg --print-architecture)
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch/out" "$scratch/root"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
}

deb=$scratch/out/s9link_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  ls -l "$scratch/out" >&2
  echo "FAIL: expected $deb" >&2
  exit 1
fi

# Dependencies come from the libraries the programs link, not from a hand list.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depends_names=" $(sed -E 's/ *\([^)]*\)//g; s/,/ /g' <<<"$depends") "
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
  [[ "$depends_names" == *" $lib "* ]] || fail "Depends lacks $lib"
done

dpkg -x "$deb" "$scratch/root"
root=$scratch/root

# Exactly the three programs: no test, benchmark or helper binary rides along.
programs=$(find "$root/usr/bin" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' ')
[ "$programs" = "s9link s9link-cli s9link-sim " ] || fail "usr/bin holds: $programs"
for p in s9link s9link-cli s9link-sim; do
  [ -x "$root/usr/bin/$p" ] || fail "usr/bin/$p is not executable"
done

for f in usr/share/applications/s9link.desktop \
  usr/share/metainfo/io.github.s9link.s9link.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/s9link.svg; do
  [ -s "$root/$f" ] || fail "$f missing"
done

for size in 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/s9link.png
  if [ -f "$png" ]; then
    file -b "$png" | grep -q "^PNG image data, $size x $size," ||
      fail "$png is not a $size px PNG: $(file -b "$png")"
  else
    fail "${size}x${size}/apps/s9link.png missing"
  fi
done

# Whoever adds a udev rule under packaging/ gets it installed where udev reads.
for rule in "$source_dir"/packaging/*.rules; do
  [ -e "$rule" ] || continue
  name=$(basename "$rule")
  if [ ! -f "$root/usr/lib/udev/rules.d/$name" ] && [ ! -f "$root/lib/udev/rules.d/$name" ]; then
    fail "udev rule $name not installed"
  fi
done

# The unpacked program runs from its own root (system Qt, no build tree).
if catalog=$(timeout 60 "$root/usr/bin/s9link-cli" --virtual catalog 2>&1); then
  grep -q "KICK" <<<"$catalog" || fail "catalog from the unpacked s9link-cli lists no KICK: $catalog"
else
  fail "unpacked s9link-cli --virtual catalog failed: $catalog"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed for $deb" >&2
  exit 1
fi
echo "ok: $deb"
