#!/usr/bin/env bash
# The program as a user installs it: cmake --install into a temporary root
# puts exactly the files the README's removal command takes away, the desktop
# entry is valid and names the installed icon and program, and the installed
# program, started from another folder with its own home and with the
# checkout out of sight, opens its window and quits when the desktop asks
# (SIGTERM), writing its settings.
# Usage: InstalledProgram.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
prefix=/usr/local
work=$(mktemp -d)
pid=""
cleanup() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ ! -s "$work/stderr" ] || { echo "--- the program's standard error:" >&2; cat "$work/stderr" >&2; }
  exit 1
}

root=$work/root
mkdir -p "$root"
DESTDIR=$root cmake --install "$build" --prefix "$prefix" >/dev/null
installed=$root$prefix

# What the README's removal command removes, and nothing else.
while IFS= read -r f; do
  case ${f#"$installed"/} in
  bin/quillmere | share/applications/quillmere.desktop | share/icons/hicolor/*/apps/quillmere.png) ;;
  *) fail "installed and never removed: ${f#"$root"}" ;;
  esac
done < <(find "$root" -type f -o -type l)
[ -x "$installed/bin/quillmere" ] || fail "no program in bin/"

# Each picture is a PNG of the size its folder says.
icons=0
for f in "$installed"/share/icons/hicolor/*/apps/quillmere.png; do
  [ -f "$f" ] || fail "no icon in share/icons/hicolor/"
  size=$(basename "$(dirname "$(dirname "$f")")")
  read -r w h < <(od -An -tu1 -j16 -N8 "$f" | awk '{print $3 * 256 + $4, $7 * 256 + $8}')
  [ "$(head -c 8 "$f" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$f is no PNG"
  [ "${w}x$h" = "$size" ] || fail "$f is ${w}x$h"
  icons=$((icons + 1))
done
[ "$icons" -ge 2 ] || fail "only $icons icon sizes"

entry=$installed/share/applications/quillmere.desktop
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
# Its hints too: one says the entry would miss its place in the menu.
[ -z "$out" ] || fail "desktop-file-validate: $out"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Exec)" = quillmere ] || fail "Exec is $(key Exec)"
[ "$(key Icon)" = quillmere ] || fail "Icon is $(key Icon)"
[ "$(key StartupWMClass)" = quillmere ] || fail "StartupWMClass is $(key StartupWMClass)"

# The start: a fresh home, another folder, and the checkout and the build
# hidden under empty folders where the system lets us (a mount namespace).
home=$work/home
mkdir -p "$home/.config" "$work/runtime" "$work/elsewhere"
chmod 700 "$work/runtime"
settings="$home/.config/Quillmere初期設定"
hide=()
if unshare --mount --propagation private true 2>/dev/null; then
  hide=(unshare --mount --propagation private
        sh -c 'mount -t tmpfs none "$1" && mount -t tmpfs none "$2" && shift 2 && exec "$@"' hide "$build" "$source")
else
  echo "note: no mount namespace here; the checkout stays in sight" >&2
fi
cd "$work/elsewhere"
"${hide[@]}" env -i PATH="$installed/bin:/usr/bin:/bin" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
  quillmere </dev/null >/dev/null 2>"$work/stderr" &
pid=$!

# SIGTERM is a quit once the program catches it (its handler is set as the
# window opens); before that it would only kill the start.
caught() { # SIGTERM's bit in the process's caught-signal mask
  local mask
  mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (16#$mask >> 14) & 1 ))
}
deadline=$((SECONDS + 120))
until [ -d "$settings" ] && caught; do
  kill -0 "$pid" 2>/dev/null || { wait "$pid" && rc=0 || rc=$?; pid=""; fail "the program ended at start (status $rc)"; }
  [ "$SECONDS" -lt "$deadline" ] || fail "the program did not open in 120 seconds"
  sleep 0.05
done
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
pid=""
[ "$rc" -eq 0 ] || fail "the program ended with status $rc on SIGTERM"
[ -s "$settings/pref" ] || fail "the quit wrote no preferences"
