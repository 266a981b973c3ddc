#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and runs what was installed, from there only:
# the probe lists and calls the installed core, the program ends at once when the core says
# there is nothing to do, and with the default configuration it starts its main window
# (offscreen) and talks to the core until it is stopped.
#
#   test_install_tree.sh <build dir>
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
program_pid=""
cleanup() {
  if [[ -n "$program_pid" ]] && kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }

# The two network libraries are opened at run time, beside the libraries that need them.
for file in bin/pallisant-remote bin/kestrine-probe lib/libapp.so lib/libkestrine.so lib/libapp_http.so lib/libkestrine_net.so; do
  [[ -e "$prefix/$file" ]] || fail "$file is not installed"
done

# The program's run path leads to the installed lib/ and nowhere into the build tree.
runpath="$(readelf -d "$prefix/bin/pallisant-remote" | grep -E 'R(UN)?PATH' || true)"
[[ "$runpath" == *'$ORIGIN/../lib'* ]] || fail "the program's run path is not \$ORIGIN/../lib: $runpath"
for binary in bin/pallisant-remote bin/kestrine-probe lib/libapp.so lib/libkestrine.so; do
  if readelf -d "$prefix/$binary" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$binary still has a run path into the build tree"
  fi
done
bash "$(dirname "${BASH_SOURCE[0]}")/check_runpath.sh" "$prefix" >/dev/null || fail "a run path of the installed tree reads the working folder"
resolved="$(ldd "$prefix/bin/pallisant-remote" | awk '$1 == "libapp.so" { print $3 }')"
[[ -n "$resolved" && "$(realpath "$resolved")" == "$(realpath "$prefix/lib/libapp.so")" ]] \
  || fail "the program loads libapp.so from '$resolved', not from the installed tree"

export QT_QPA_PLATFORM=offscreen
unset KESTRINE_LIB KESTRINE_DEVCORE_CALL_LOG
export KESTRINE_DEVCORE_DIR="$work/state"
mkdir -p "$KESTRINE_DEVCORE_DIR"

# The probe: the operation table, and a value that one run of the installed core stores and the
# next reads back.
operations="$("$prefix/bin/kestrine-probe" list)" || fail "the probe cannot list the operations"
grep -q '^async main_get_option ' <<<"$operations" || fail "the probe does not list main_get_option"
"$prefix/bin/kestrine-probe" call main_set_option install-check Y >/dev/null || fail "the probe cannot call the core"
answer="$("$prefix/bin/kestrine-probe" call main_get_option install-check)"
[[ "$answer" == "Y" ]] || fail "the probe read '$answer' back from the installed core"

# The program, when the core answers no arguments: it loads the core and ends at once.
echo '{"main_args": null}' >"$KESTRINE_DEVCORE_DIR/devcore.json"
timeout 60 "$prefix/bin/pallisant-remote" >"$work/quiet.log" 2>&1 || { cat "$work/quiet.log" >&2; fail "the program did not end cleanly"; }

# The program with its main window: it keeps running and asks the core for this computer's ID.
rm "$KESTRINE_DEVCORE_DIR/devcore.json"
export KESTRINE_DEVCORE_CALL_LOG="$work/calls.log"
"$prefix/bin/pallisant-remote" >"$work/program.log" 2>&1 &
program_pid=$!
for _ in $(seq 600); do
  grep -q '"main_get_my_id"' "$work/calls.log" 2>/dev/null && break
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "the program ended on its own"; }
  sleep 0.1
done
grep -q '"main_get_my_id"' "$work/calls.log" 2>/dev/null || { cat "$work/program.log" >&2; fail "the program never asked the core for the ID"; }
kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "the program ended on its own"; }
echo "installed tree runs: $prefix"
