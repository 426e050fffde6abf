#!/usr/bin/env bash
# scripts/run with the port taken: a port asked for through CORVANE_DEMO_PORT that is taken
# fails with a clear message and writes no installation settings; a taken default port makes
# it pick a free one and name it in the installation settings.
set -euo pipefail
root=$1
sandbox=$(mktemp -d)
holder=
trap 'if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; fi; rm -rf "$sandbox"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Holds a loopback port until killed; prints the port (0 asks for any free one).
hold_port() {
  python3 -c '
import socket, sys, time
s = socket.socket()
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    print("taken", flush=True)
    time.sleep(600)
s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(600)' "$1" >"$sandbox/port" &
  holder=$!
  for _ in $(seq 50); do [ -s "$sandbox/port" ] && break; sleep 0.1; done
}

# A stand-in cmake that records how it is called: the suite's own build is already done, and
# scripts/run must build the application and the store only, never the suites.
mkdir -p "$sandbox/bin"
cat >"$sandbox/bin/cmake" <<'SH'
#!/usr/bin/env bash
echo "$*" >>"$CMAKE_CALLS"
SH
chmod +x "$sandbox/bin/cmake"
export CMAKE_CALLS="$sandbox/cmake-calls"

run_demo() {
  # No display: the window cannot open, so the script ends once the store part is done.
  : >"$CMAKE_CALLS"
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/config" \
    PATH="$sandbox/bin:$PATH" "$@" "$root/scripts/run" >"$sandbox/out" 2>"$sandbox/err" || true
}
settings="$sandbox/config/corvane-pos/installation.json"

# What scripts/run builds: the bundle's program (with the library, plug-ins and assets it
# depends on) and the loopback store, and nothing else.
hold_port 0
run_demo CORVANE_DEMO_PORT="$(cat "$sandbox/port")"
builds=$(grep -- '--build' "$CMAKE_CALLS" || true)
[ "$(printf '%s\n' "$builds" | grep -c .)" -eq 1 ] || fail "scripts/run builds more than once: $builds"
case "$builds" in
  *"--build $root/build "*"--target tillfront fake_store") ;;
  *) fail "scripts/run builds more than the application and the store: $builds" ;;
esac
grep -q -- "-B $root/build-asan" "$CMAKE_CALLS" && fail "scripts/run configures the sanitizer build"
kill "$holder"; holder=

hold_port 0
port=$(cat "$sandbox/port")
run_demo CORVANE_DEMO_PORT="$port"
grep -q "the demo store cannot listen on port $port (CORVANE_DEMO_PORT)" "$sandbox/err" ||
  fail "no clear message for a taken CORVANE_DEMO_PORT: $(cat "$sandbox/err")"
[ ! -e "$settings" ] || fail "installation settings written although the store did not start"
kill "$holder"; holder=

# The default port, held here unless something else already holds it.
hold_port 8089
run_demo
url=$(sed -n 's/^scripts\/run: demo store at //p' "$sandbox/out")
[ -n "$url" ] || fail "no demo store started: $(cat "$sandbox/err")"
case "$url" in
  http://127.0.0.1:8089/) fail "the demo store claims the taken default port" ;;
  http://127.0.0.1:*/) ;;
  *) fail "unexpected store address $url" ;;
esac
grep -q "\"storeUrl\": \"$url\"" "$settings" || fail "installation settings do not name $url"
echo "ok"
