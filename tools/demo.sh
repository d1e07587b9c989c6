#!/usr/bin/env bash
# Starts the built program against the local map-service simulator with demo keys, so every
# page works offline. Usage: tools/demo.sh BUILD_DIR [program arguments]  (./run --demo calls it)
# The simulator and the scratch folder (demo keys, the lists' store, simulator log) go away with
# the program, also when this script is stopped by a signal.
set -uo pipefail
build=$1
shift
demo=$(mktemp -d)
sim=
app=
cleanup() {
  if [ -n "$app" ]; then
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
  fi
  if [ -n "$sim" ]; then
    kill "$sim" 2>/dev/null
    wait "$sim" 2>/dev/null
  fi
  rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

log="$demo/mapsim.log"
: >"$log"  # there before anyone reads it
"$build/tools/mapsim/tessary-mapsim" --port 0 >"$log" 2>&1 &
sim=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$log")
  [ -n "$port" ] && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "the simulator did not start:" >&2
  cat "$log" >&2
  exit 1
fi

# The demo keeps its keys and lists beside itself, never in the user's keys.ini or data folder.
printf '[tencent]\nkey=demo-tencent-key\n[baidu]\nkey=demo-baidu-key\n' >"$demo/keys.ini"
echo "demo: map services simulated at http://127.0.0.1:$port" >&2
# In the background so that a signal reaches the traps at once, not after the program ends.
TESSARY_SERVICE_BASE="http://127.0.0.1:$port" TESSARY_KEYS_INI="$demo/keys.ini" TESSARY_STORE="$demo/store.sqlite" \
  "$build/app/tessary" "$@" &
app=$!
wait "$app"
status=$?
app=
exit "$status"
