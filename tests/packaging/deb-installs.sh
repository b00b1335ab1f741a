#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a built tree with cpack, unpacks it into a
# scratch root as dpkg would install it, and checks what a user gets: the three
# programs, the desktop entry and AppStream data as their validators read them,
# the icon as SVG and as PNGs of the stated sizes, every udev rule (shipped, not
# active), the copyright and changelog, dependencies found by dpkg-shlibdeps,
# --version of each program, and s9link-cli running from the unpacked root
# against the built-in virtual S950. lintian must find nothing to warn about.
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

# Debian's own checks: any error or warning fails, with no tag overridden.
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || true
  if grep -E '^[EW]: ' "$scratch/lintian.log" >&2; then
    fail "lintian reports errors or warnings (above)"
  fi
else
  fail "lintian not installed: apt install lintian (or run ./install-deps)"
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
  usr/share/icons/hicolor/scalable/apps/s9link.svg \
  usr/share/doc/s9link/copyright usr/share/doc/s9link/changelog.gz; do
  [ -s "$root/$f" ] || fail "$f missing"
done

# The installed files as desktops and software centres read them.
desktop-file-validate "$root/usr/share/applications/s9link.desktop" ||
  fail "the installed desktop entry does not validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.s9link.s9link.metainfo.xml" ||
  fail "the installed AppStream metainfo does not validate"

# Each screenshot the software centre is pointed at is one of the window
# tests' pictures kept in packaging/screenshots, a PNG.
shots=$(grep -oE '<image>[^<]*</image>' "$source_dir/packaging/io.github.s9link.s9link.metainfo.xml" |
  sed -E 's#.*/packaging/screenshots/([^<]*)</image>#\1#')
[ -n "$shots" ] || fail "the AppStream metainfo shows no screenshot"
for shot in $shots; do
  file -b "$source_dir/packaging/screenshots/$shot" | grep -q '^PNG image data' ||
    fail "the screenshot $shot is not a PNG in packaging/screenshots"
done

# A new version in CMake needs its entry in the changelog and the release list.
changelog_version=$(zcat "$root/usr/share/doc/s9link/changelog.gz" |
  sed -nE '1s/^s9link \(([^)]*)\).*/\1/p')
[ "$changelog_version" = "$version" ] ||
  fail "changelog.gz begins with version '$changelog_version', not $version"
release_version=$(grep -m1 -oE '<release version="[^"]*"' \
  "$root/usr/share/metainfo/io.github.s9link.s9link.metainfo.xml" | cut -d'"' -f2)
[ "$release_version" = "$version" ] ||
  fail "the newest AppStream release is '$release_version', not $version"

for size in 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/s9link.png
  if [ -f "$png" ]; then
    file -b "$png" | grep -q "^PNG image data, $size x $size," ||
      fail "$png is not a $size px PNG: $(file -b "$png")"
  else
    fail "${size}x${size}/apps/s9link.png missing"
  fi
done

# Whoever adds a udev rule under packaging/ gets it shipped for the user to
# copy, and never active on its own: a rule changes every adapter of its kind.
for rule in "$source_dir"/packaging/*.rules; do
  [ -e "$rule" ] || continue
  name=$(basename "$rule")
  [ -f "$root/usr/share/s9link/$name" ] || fail "udev rule $name not in usr/share/s9link"
done
for dir in usr/lib/udev lib/udev etc/udev; do
  [ ! -e "$root/$dir" ] || fail "the package installs into $dir: $(find "$root/$dir" -type f)"
done
# The latency advice names the rule where the package puts it.
for p in s9link s9link-cli; do
  grep -qaF /usr/share/s9link/60-s9link-usb-serial-latency.rules "$root/usr/bin/$p" ||
    fail "usr/bin/$p does not name /usr/share/s9link/60-s9link-usb-serial-latency.rules"
done

# --version names the program and the version on its first line, and the
# window's answers without a display.
for p in s9link s9link-cli s9link-sim; do
  if out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$root/usr/bin/$p" --version 2>&1); then
    [ "$(head -n1 <<<"$out")" = "$p $version" ] || fail "$p --version begins: $(head -n1 <<<"$out")"
    grep -q "^License GPL-3.0-or-later" <<<"$out" || fail "$p --version names no licence: $out"
  else
    fail "$p --version failed: $out"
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
