#!/usr/bin/env bash
# Installs the build tree given into a scratch prefix and checks what a user gets: the
# application stripped of its debug information, its menu entry, icon and help pages.
set -uo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "the install failed"; }
app="$work/prefix/bin/wexlet"
[ -x "$app" ] || fail "no executable at bin/wexlet"
sections="$(readelf -S --wide "$app" | grep -oE '\.(debug_[a-z_]+|symtab)' | sort -u | tr '\n' ' ')"
[ -z "$sections" ] || fail "the installed binary keeps $sections($(du -h "$app" | cut -f1))"
for file in share/applications/wexlet.desktop share/icons/hicolor/scalable/apps/wexlet.svg \
            share/wexlet/help/wexlet-privacy.html share/wexlet/help/wexlet-support.html; do
  [ -f "$work/prefix/$file" ] || fail "no $file"
done
echo "install: bin/wexlet stripped ($(du -h "$app" | cut -f1))"
