#!/usr/bin/env bash
# scripts/run-common, first with a stand-in for the local service: one that
# ends before the calling script does (it failed, or was stopped), and one
# that outlives it; the script still ends cleanly, under the same
# `set -euo pipefail` as scripts/run. Then scripts/run with stand-ins for the
# build and the messenger: the message box installed in the account's home
# is this build's when the messenger starts; without a display it points to
# scripts/run-headless; on a display without a session bus its runs share
# one. scripts/run-headless with a stand-in driver: it hands its arguments
# on. Then, when the build folder is given,
# with the real service and scripts/run-headless as the README has them
# run: a second account joins the first one's service and meets it, the
# first run's end leaves the second its service, and a killed run's remains
# are found stale and replaced; each account keeps its settings in a home of
# its own under the build folder, and the user's own home is left as it was;
# a run through a real HTTP proxy; and two runs of the real messenger on an
# X server without a session bus.
set -uo pipefail
SOURCE=${1:?the source tree}
BINARIES=${2:-}
WORK=$(mktemp -d)
STARTED=()
source "$SOURCE/tests/scripts/runs_left.sh"
cleanup() {
  end_runs_left "$WORK"/*/run
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/build/localservice"
cat >"$WORK/build/localservice/parley-localservice" <<'FAKE'
#!/usr/bin/env bash
echo "listening dispatch=1 notification=2"
FAKE
chmod +x "$WORK/build/localservice/parley-localservice"

run_case() {
  local name=$1 body=$2 err rc
  err="$WORK/$name.err"
  (cd "$SOURCE" && BUILD="$WORK/build" RUN="$WORK/run-$name" bash -c "
    set -euo pipefail
    source scripts/run-common
    start_local_service
    $body
  ") >/dev/null 2>"$err"
  rc=$?
  if [ "$rc" != 0 ] || grep -q "unbound variable" "$err"; then
    echo "FAIL $name: exit $rc" >&2
    cat "$err" >&2
    return 1
  fi
  echo "ok $name"
}

failed=0
check() {
  if eval "$2"; then echo "ok $1"; else echo "FAIL $1: $2" >&2; failed=1; fi
}
# The service gone first: the exit trap finds no process to stop.
run_case service_ended_first '
  for _ in $(seq 1 600); do kill -0 "$LOCAL_SERVICE_PID" 2>/dev/null || break; sleep 0.05; done
  ! kill -0 "$LOCAL_SERVICE_PID" 2>/dev/null' || failed=1
# The usual end: the script ends while the service still runs (a long one).
cat >"$WORK/build/localservice/parley-localservice" <<'FAKE'
#!/usr/bin/env bash
echo "listening dispatch=1 notification=2"
exec sleep 300
FAKE
run_case service_still_running 'kill -0 "$LOCAL_SERVICE_PID"' || failed=1
# Its record: the process id alone in service.pid, so that
# `kill $(cat service.pid)` stops the service and nothing else; the start
# time that makes it that one process in a file of its own.
run_case service_pid_alone '[ "$(cat "$RUN/service.pid")" = "$LOCAL_SERVICE_PID" ] &&
  [ "$(cat "$RUN/service.start")" = "$(process_start_time "$LOCAL_SERVICE_PID")" ]' || failed=1
# ... and stops it on its way out.
pid=$(cut -d' ' -f1 "$WORK/run-service_still_running/service.pid" 2>/dev/null)
if [ -n "$pid" ] || [ -n "$(ls -A "$WORK/run-service_still_running/users" 2>/dev/null)" ]; then
  echo "FAIL service_still_running: the service or its run's record was left behind" >&2
  failed=1
fi

# scripts/run itself, with stand-ins for the build (cmake, the package
# check) and for the messenger, which notes the message box it finds
# installed in the account's home. Every build has the same version number,
# by which alone the messenger replaces that copy: a copy that differs from
# the build's is gone before the messenger starts (it installs the build's),
# and one equal to it is left as it was.
STANDINS="$WORK/standins"
BOX_BUILD="$WORK/box-build"
mkdir -p "$STANDINS" "$BOX_BUILD/localservice" "$BOX_BUILD/Parley" "$BOX_BUILD/share/parley/Pigeonhole.app/Contents/MacOS"
printf '#!/usr/bin/env bash\nexit 0\n' >"$STANDINS/cmake"
printf '#!/usr/bin/env bash\necho installed\n' >"$STANDINS/dpkg-query"
cat >"$BOX_BUILD/localservice/parley-localservice" <<'FAKE'
#!/usr/bin/env bash
echo "listening dispatch=1 notification=2"
exec sleep 300
FAKE
cat >"$BOX_BUILD/Parley/Parley" <<'FAKE'
#!/usr/bin/env bash
box="$XDG_DATA_HOME/Parley/PlugIn/Pigeonhole.app/Contents/MacOS/Pigeonhole"
if [ -e "$box" ]; then cat "$box"; else echo none; fi >"$SEEN"
FAKE
chmod +x "$STANDINS"/* "$BOX_BUILD/localservice/parley-localservice" "$BOX_BUILD/Parley/Parley"
BUILT_BOX="$BOX_BUILD/share/parley/Pigeonhole.app"
echo 'the box of this build' >"$BUILT_BOX/Contents/MacOS/Pigeonhole"
echo '<plist><dict><key>CFBundleVersion</key><string>0.1.0</string></dict></plist>' >"$BUILT_BOX/Contents/Info.plist"
INSTALLED_BOX="$BOX_BUILD/run/homes/alice@parley.test/data/Parley/PlugIn/Pigeonhole.app"
run_with_box() {
  (cd "$SOURCE" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME PATH="$STANDINS:$PATH" \
    BUILD="$BOX_BUILD" SEEN="$WORK/$1.seen" QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
    bash scripts/run) >"$WORK/$1.out" 2>"$WORK/$1.err" || { echo "FAIL $1: scripts/run failed" >&2; cat "$WORK/$1.err" >&2; }
}
mkdir -p "$(dirname "$INSTALLED_BOX")"
cp -a "$BUILT_BOX" "$INSTALLED_BOX"
echo 'the box of an earlier build' >"$INSTALLED_BOX/Contents/MacOS/Pigeonhole"
run_with_box older_box_installed
if [ "$(cat "$WORK/older_box_installed.seen" 2>/dev/null)" = none ]; then
  echo "ok older_box_installed"
else
  echo "FAIL older_box_installed: the messenger found \"$(cat "$WORK/older_box_installed.seen" 2>/dev/null)\"" >&2
  failed=1
fi
rm -rf "$INSTALLED_BOX"
cp -a "$BUILT_BOX" "$INSTALLED_BOX"
inode_before=$(stat -c %i "$INSTALLED_BOX/Contents/MacOS/Pigeonhole")
run_with_box same_box_installed
if [ "$(cat "$WORK/same_box_installed.seen" 2>/dev/null)" = 'the box of this build' ] &&
   [ "$(stat -c %i "$INSTALLED_BOX/Contents/MacOS/Pigeonhole")" = "$inode_before" ]; then
  echo "ok same_box_installed"
else
  echo "FAIL same_box_installed: the installed box was not left as it was" >&2
  failed=1
fi

# A messenger that runs on the account's home starts its box from the copy
# installed there: the run leaves that copy, and says why.
echo 'the box of an earlier build' >"$INSTALLED_BOX/Contents/MacOS/Pigeonhole"
mkdir -p "$WORK/running"
printf '#!/bin/bash\nsleep 300\n' >"$WORK/running/Parley"
chmod +x "$WORK/running/Parley"
# Kept off the test's output: nothing of it may hold the test open.
XDG_DATA_HOME=$(realpath -m "$(dirname "$INSTALLED_BOX")/../..") "$WORK/running/Parley" </dev/null >/dev/null 2>&1 &
running=$!
for _ in $(seq 1 200); do [ "$(cat "/proc/$running/comm" 2>/dev/null)" = Parley ] && break; sleep 0.05; done
run_with_box box_in_use
pkill -P "$running" sleep; kill "$running" 2>/dev/null; wait "$running" 2>/dev/null
if [ "$(cat "$WORK/box_in_use.seen" 2>/dev/null)" = 'the box of an earlier build' ] &&
   grep -q "quit the messenger that runs there" "$WORK/box_in_use.err"; then
  echo "ok box_in_use"
else
  echo "FAIL box_in_use: the messenger found \"$(cat "$WORK/box_in_use.seen" 2>/dev/null)\"" >&2
  cat "$WORK/box_in_use.err" >&2
  failed=1
fi

# Without a display, scripts/run points to the driver, which needs none: a
# virtual display (xvfb-run) has no window manager, so nothing could reach
# the messenger's windows there.
(cd "$SOURCE" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$STANDINS:$PATH" BUILD="$BOX_BUILD" \
  bash scripts/run) >/dev/null 2>"$WORK/no_display.err"
rc=$?
if [ "$rc" = 1 ] && grep -q "scripts/run-headless" "$WORK/no_display.err" && ! grep -q "xvfb-run" "$WORK/no_display.err"; then
  echo "ok no_display"
else
  echo "FAIL no_display: exit $rc" >&2
  cat "$WORK/no_display.err" >&2
  failed=1
fi

# scripts/run-headless hands its arguments to the driver (a stand-in that
# notes them and the folder it runs in: the caller's, where the paths given
# lead), after its own --user; --user itself is the run's (PARLEY_USER's,
# whose home it uses), so it is refused, named, before anything starts.
mkdir -p "$BOX_BUILD/headless" "$WORK/caller"
cat >"$BOX_BUILD/headless/parley-headless" <<'FAKE'
#!/usr/bin/env bash
printf '%s\n' "$PWD" "$@" >"$SEEN"
FAKE
chmod +x "$BOX_BUILD/headless/parley-headless"
run_headless_with() {
  local name=$1
  shift
  (cd "$WORK/caller" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME BUILD="$BOX_BUILD" \
    PARLEY_USER=bob@parley.test SEEN="$WORK/$name.seen" bash "$SOURCE/scripts/run-headless" "$@") \
    </dev/null >/dev/null 2>"$WORK/$name.err"
}
run_headless_with arguments_passed --http-proxy "127.0.0.1:3128" --download-folder "received files"
expected=$(printf '%s\n' "$WORK/caller" --user bob@parley.test --http-proxy 127.0.0.1:3128 --download-folder "received files")
if [ "$(cat "$WORK/arguments_passed.seen" 2>/dev/null)" = "$expected" ]; then
  echo "ok arguments_passed"
else
  echo "FAIL arguments_passed: the driver was given" >&2
  cat "$WORK/arguments_passed.seen" >&2
  failed=1
fi
service_before=$(cat "$BOX_BUILD/run/service.pid" 2>/dev/null)
run_headless_with user_refused --http-proxy 127.0.0.1:3128 --user carol@parley.test
rc=$?
if [ "$rc" = 2 ] && grep -q -- "--user is not passed on" "$WORK/user_refused.err" && [ ! -e "$WORK/user_refused.seen" ] &&
   [ "$(cat "$BOX_BUILD/run/service.pid" 2>/dev/null)" = "$service_before" ]; then
  echo "ok user_refused"
else
  echo "FAIL user_refused: exit $rc" >&2
  cat "$WORK/user_refused.err" >&2
  failed=1
fi

# Before anything was built, scripts/run-headless says to build first, and
# leaves nothing behind: no certificates, no record of a service.
UNBUILT="$WORK/unbuilt"
mkdir -p "$UNBUILT"
(cd "$WORK/caller" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME BUILD="$UNBUILT" \
  bash "$SOURCE/scripts/run-headless") </dev/null >/dev/null 2>"$WORK/unbuilt.err"
unbuilt_status=$?
check unbuilt_says_build_first '[ "$unbuilt_status" != 0 ] &&
  grep -q "build first, with scripts/run (what a run needs) or scripts/test (everything)" "$WORK/unbuilt.err" &&
  [ -z "$(find "$UNBUILT" -type f)" ]'

# scripts/run on a display without a session bus (a stand-in messenger that
# notes the bus it was given, and runs until the test lets it end): the runs
# of the build folder there share one bus, which the last one ends, and a bus
# left by a killed run is replaced. The bus's own notes (as root, the file
# limit it could not raise) stay off the terminal.
BUS_BUILD="$WORK/bus-build"
mkdir -p "$BUS_BUILD/Parley"
ln -s "$BOX_BUILD/localservice" "$BUS_BUILD/localservice"
cat >"$BUS_BUILD/Parley/Parley" <<'FAKE'
#!/usr/bin/env bash
# Its leash is open before it says it runs: the test's word reaches it.
exec 3<>"$HOLD"
echo "${DBUS_SESSION_BUS_ADDRESS:-}" >"$SEEN.tmp" && mv "$SEEN.tmp" "$SEEN"
read -r -t 300 _ <&3
FAKE
chmod +x "$BUS_BUILD/Parley/Parley"
BUS_DISPLAY=":test$$"
BUS_DIR="$BUS_BUILD/run/bus/$BUS_DISPLAY"
declare -A BUS_RUN
start_bus_run() {
  mkfifo "$WORK/$1.hold"
  (cd "$SOURCE" && exec env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME \
    -u XDG_DATA_HOME -u XDG_CACHE_HOME DISPLAY="$BUS_DISPLAY" PATH="$STANDINS:$PATH" BUILD="$BUS_BUILD" \
    SEEN="$WORK/$1.seen" HOLD="$WORK/$1.hold" bash scripts/run </dev/null >"$WORK/$1.out" 2>"$WORK/$1.err") &
  BUS_RUN[$1]=$!
  STARTED+=("$!")
}
# Until the run's messenger has started (60 s at most).
bus_of() {
  local _
  for _ in $(seq 1 600); do
    [ -s "$WORK/$1.seen" ] && { cat "$WORK/$1.seen"; return 0; }
    kill -0 "${BUS_RUN[$1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "the messenger of $1 did not start" >&2
  cat "$WORK/$1.err" >&2
  return 1
}
end_bus_run() {
  if [ -s "$WORK/$1.seen" ]; then echo end >"$WORK/$1.hold"; else kill "${BUS_RUN[$1]}" 2>/dev/null; fi
  wait "${BUS_RUN[$1]}"
}
bus_answers() {
  timeout 10 dbus-send --bus="$1" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetId >/dev/null 2>&1
}
daemon_pid() { cut -d' ' -f1 "$BUS_DIR/daemon" 2>/dev/null; }
gone() {
  local _
  for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
if command -v dbus-daemon >/dev/null; then
  start_bus_run first_on_bus
  first_bus=$(bus_of first_on_bus) || failed=1
  first_daemon=$(daemon_pid)
  start_bus_run second_on_bus
  second_bus=$(bus_of second_on_bus) || failed=1
  check second_run_shares_the_bus '[ -n "$first_bus" ] && [ "$second_bus" = "$first_bus" ] && bus_answers "$first_bus"'
  end_bus_run second_on_bus
  check first_run_keeps_the_bus '[ -n "$first_daemon" ] && [ "$(daemon_pid)" = "$first_daemon" ] && bus_answers "$first_bus"'
  end_bus_run first_on_bus
  check last_run_ends_the_bus '[ -n "$first_daemon" ] && gone "$first_daemon" && [ ! -e "$BUS_DIR/daemon" ] &&
  [ -d "$BUS_DIR/users" ] && [ -z "$(ls -A "$BUS_DIR/users")" ]'
  check bus_notes_off_the_terminal '! grep -q "dbus-daemon" "$WORK/first_on_bus.err" "$WORK/second_on_bus.err"'
  # The run killed with its messenger: the bus it started stays, and the
  # next run replaces it.
  start_bus_run killed_on_bus
  killed_bus=$(bus_of killed_on_bus) || failed=1
  killed_daemon=$(daemon_pid)
  messenger=$(pgrep -P "${BUS_RUN[killed_on_bus]}")
  {
    kill -9 "${BUS_RUN[killed_on_bus]}" $messenger
    wait "${BUS_RUN[killed_on_bus]}"
  } 2>/dev/null
  check killed_run_leaves_its_bus '[ -n "$killed_daemon" ] && kill -0 "$killed_daemon"'
  start_bus_run after_kill_on_bus
  after_kill_bus=$(bus_of after_kill_on_bus) || failed=1
  check killed_run_bus_replaced '[ -n "$killed_daemon" ] && [ -n "$after_kill_bus" ] && [ "$after_kill_bus" != "$killed_bus" ] &&
  gone "$killed_daemon" && [ "$(daemon_pid)" != "$killed_daemon" ] && bus_answers "$after_kill_bus"'
  after_kill_daemon=$(daemon_pid)
  end_bus_run after_kill_on_bus
  check replaced_bus_ended '[ -n "$after_kill_daemon" ] && gone "$after_kill_daemon"'
else
  echo "skip the shared session bus: dbus-daemon is not installed"
fi

if [ -z "$BINARIES" ]; then
  exit $failed
fi

# The real service and driver, in a build folder of their own (the runs'
# files go to its run/).
BUILD="$WORK/real"
RUN="$BUILD/run"
mkdir -p "$BUILD"
ln -s "$BINARIES/localservice" "$BUILD/localservice"
ln -s "$BINARIES/headless" "$BUILD/headless"

# The user's own home, with settings of its own: no run may change a byte
# of it, nor add a file (every run below gets this home, and no XDG folders).
USER_HOME="$WORK/home"
mkdir -p "$USER_HOME/.config/Parley" "$USER_HOME/.local/share/Parley"
printf 'settings of the user\n' >"$USER_HOME/.config/Parley/Parley.plist"
printf 'data of the user\n' >"$USER_HOME/.local/share/Parley/conf.dat"
home_snapshot() {
  (cd "$USER_HOME" && find . -printf '%y %m %p\n' | sort && find . -type f -exec sha256sum {} + | sort)
}
home_before=$(home_snapshot)
# Settings of the runs before each account had a home of its own: alice's.
mkdir -p "$RUN/home/config/Parley"
cat >"$RUN/home/config/Parley/Parley.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>alicesEarlierRuns</key><string>kept</string></dict></plist>
PLIST

source "$SOURCE/tests/scripts/headless_runs.sh"
# `wait_for FILE PATTERN`: until FILE has a line that matches (60 s at most).
wait_for() {
  local _
  for _ in $(seq 1 600); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "no \"$2\" in $1 after 60 s" >&2
  return 1
}
signed_in() { wait_for "$WORK/$1.out" '"name":"ParleyLoginCompleted"'; }
service_pid() { cut -d' ' -f1 "$RUN/service.pid" 2>/dev/null; }
answers() { (cd "$SOURCE" && RUN="$RUN" bash -c 'source scripts/run-common; service_answers'); }

# The README's two commands side by side: the second account joins the
# first one's service, its certificates and endpoints stay, and the two meet.
start_run alice alice
signed_in alice || failed=1
files_before=$(cat "$RUN/endpoints.conf" "$RUN/ca.pem" "$RUN/chain.pem" | md5sum)
first_service=$(service_pid)
start_run bob bob
signed_in bob || failed=1
check second_run_joins 'grep -q "joined the one that runs" "$WORK/bob.err"'
check second_run_keeps_the_service '[ "$(service_pid)" = "$first_service" ]'
check second_run_keeps_the_files '[ "$(cat "$RUN/endpoints.conf" "$RUN/ca.pem" "$RUN/chain.pem" | md5sum)" = "$files_before" ]'
check alice_sees_bob 'shows alice bob 1'
check bob_sees_alice 'shows bob alice 1'
# Each run says it signed in, once it has: a wrong password is said to be
# refused, and no sign-in is claimed.
check signed_in_told 'grep -qx "signed in as alice@parley.test; .*" "$WORK/alice.err"'
start_run wrong_password bob not-bobs-pw
wait_for "$WORK/wrong_password.err" "not signed in as" || failed=1
check wrong_password_told 'grep -qx "not signed in as bob@parley.test: the server refused the password; .*" "$WORK/wrong_password.err"'
check wrong_password_claims_nothing '! grep -q "^signed in as" "$WORK/wrong_password.err"'
end_run wrong_password
wrong_password_status=$?
# The driver's status says that the sign-in never completed, and the run passes it on.
check wrong_password_status '[ "$wrong_password_status" = 3 ]'
# Commands typed before the sign-in completes (already waiting when the
# driver starts, so read before any reply can come) are refused with an
# error line, and nothing goes; help answers at once. No guard line is
# written.
start_run early carol
say early 'memo bob@parley.test "typed early"'
say early 'chat bob@parley.test'
say early 'help'
signed_in early || failed=1
check early_memo_refused 'grep -qF "{\"error\":\"the sign-in has not completed: nothing was sent\",\"line\":\"memo bob@parley.test \\\"typed early\\\"\"}" "$WORK/early.out"'
check early_chat_refused 'grep -qF "{\"error\":\"the sign-in has not completed: nothing was sent\",\"line\":\"chat bob@parley.test\"}" "$WORK/early.out"'
check early_help_answered 'grep -q "^{\"usage\"" "$WORK/early.out"'
check early_nothing_sent '! grep -q "\"command\":\"memo\"\|\"command\":\"chat\"" "$WORK/early.out"'
end_run early
check early_no_guard_lines '! grep -q "^break :" "$WORK/early.err"'
# A sign-in that does not come through leaves no home behind: an unknown
# account's (told as such), and one of an ID without its domain, which is
# refused before anything starts.
start_run unknown nobody
wait_for "$WORK/unknown.err" "not signed in as" || failed=1
end_run unknown
unknown_status=$?
check unknown_account_status '[ "$unknown_status" = 3 ]'
check unknown_account_told 'grep -qx "not signed in as nobody@parley.test: the server knows no such account; .*" "$WORK/unknown.err"'
check unknown_account_no_home '[ ! -e "$RUN/homes/nobody@parley.test" ]'
(cd "$SOURCE" && exec env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$USER_HOME" BUILD="$BUILD" \
  PARLEY_USER=bob PARLEY_PASSWORD=bob-pw bash scripts/run-headless </dev/null >"$WORK/no_domain.out" 2>"$WORK/no_domain.err")
no_domain_status=$?
check no_domain_refused '[ "$no_domain_status" = 2 ] && grep -qx "PARLEY_USER must be an account ID with its @domain (bob@parley.test, say), not \"bob\"" "$WORK/no_domain.err"'
check no_domain_no_home '[ ! -e "$RUN/homes/bob" ]'

# The run's arguments reach the driver: with --http-proxy every line goes
# through the HTTP tunnel by way of that proxy (a real tinyproxy, which logs
# each request it carries), and a path relative to the folder the run was
# called from (--endpoints, a copy of the run's own) is found there.
start_tinyproxy() {
  local port _ attempt
  for attempt in 1 2 3; do
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    printf 'Port %s\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nLogLevel Info\n' "$port" >"$WORK/tinyproxy.conf"
    tinyproxy -d -c "$WORK/tinyproxy.conf" </dev/null >"$WORK/tinyproxy.log" 2>&1 &
    PROXY_PID=$!
    STARTED+=("$!")
    # Until it listens, or has ended (its port was taken meanwhile).
    for _ in $(seq 1 300); do
      grep -q "Accepting connections" "$WORK/tinyproxy.log" && { PROXY_PORT=$port; return 0; }
      kill -0 "$PROXY_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$PROXY_PID" 2>/dev/null
    wait "$PROXY_PID" 2>/dev/null
  done
  return 1
}
if ! command -v tinyproxy >/dev/null; then
  echo "skip run_through_proxy: tinyproxy is not installed"
elif ! start_tinyproxy; then
  echo "FAIL run_through_proxy: tinyproxy did not start" >&2
  cat "$WORK/tinyproxy.log" >&2
  failed=1
else
  mkdir -p "$WORK/caller-real"
  cp "$RUN/endpoints.conf" "$WORK/caller-real/endpoints-copy.conf"
  tunnel_port=$(sed -n 's/^tunnel\.port = \([0-9]*\)$/\1/p' "$RUN/endpoints.conf")
  RUN_FROM="$WORK/caller-real" start_run proxied carol carol-pw \
    --http-proxy "127.0.0.1:$PROXY_PORT" --endpoints endpoints-copy.conf
  signed_in proxied || failed=1
  check run_through_proxy '[ -n "$tunnel_port" ] &&
    grep -q "Request (file descriptor [0-9]*): POST http://[^ ]*:$tunnel_port/" "$WORK/tinyproxy.log"'
  end_run proxied
  kill "$PROXY_PID"
  wait "$PROXY_PID" 2>/dev/null
fi

# The first run ends: the second's service stays and serves it (bob is told
# that alice left, and meets her when she comes back in a third run, which
# joins it); the last run's end stops it.
end_run alice
alice_status=$?
check signed_in_run_status '[ "$alice_status" = 0 ]'
check first_end_keeps_the_service 'kill -0 "$first_service" && answers'
check bob_sees_alice_leave 'shows bob alice 0'
start_run alice_again alice
signed_in alice_again || failed=1
check third_run_joins 'grep -q "joined the one that runs" "$WORK/alice_again.err"'
check bob_sees_alice_come_back 'shows bob alice 1'
end_run bob
check second_end_keeps_the_service 'kill -0 "$first_service" && answers'
end_run alice_again
for _ in $(seq 1 100); do kill -0 "$first_service" 2>/dev/null || break; sleep 0.1; done
check last_end_stops_the_service '! kill -0 "$first_service" 2>/dev/null && [ ! -e "$RUN/service.pid" ] && [ -z "$(ls -A "$RUN/users")" ]'

# A run killed with SIGKILL (its driver with it) leaves its record and the
# service it started: the next run finds the record stale, and replaces the
# service, which no live run uses, with a new one (new certificates too).
start_run killed alice
signed_in killed || failed=1
killed_service=$(service_pid)
files_before=$(cat "$RUN/ca.pem" | md5sum)
driver=$(pgrep -P "${RUN_PID[killed]}")
{
  kill -9 "${RUN_PID[killed]}" $driver
  wait "${RUN_PID[killed]}"
} 2>/dev/null
fd=${INPUT[killed]}
exec {fd}>&-
start_run after_kill bob
signed_in after_kill || failed=1
check killed_run_record_dropped '[ ! -e "$RUN/users/${RUN_PID[killed]}" ]'
# Stopping a service does not wait for it to end (see the last run's end above).
for _ in $(seq 1 100); do kill -0 "$killed_service" 2>/dev/null || break; sleep 0.1; done
check orphaned_service_replaced '! grep -q "joined" "$WORK/after_kill.err" && [ "$(service_pid)" != "$killed_service" ] && ! kill -0 "$killed_service" 2>/dev/null'
check orphaned_service_certificates_new '[ "$(cat "$RUN/ca.pem" | md5sum)" != "$files_before" ]'

# The service itself killed as well, or frozen while a live run holds it:
# neither is joined. It is started again on its ports, with its
# certificates, where the clients of the live run look for it and which
# they trust.
in_place() { cat "$RUN/endpoints.conf" "$RUN/ca.pem" "$RUN/chain.pem" | md5sum; }
replaced_service=$(service_pid)
place_before=$(in_place)
kill -9 "$replaced_service"
start_run after_service_kill carol
signed_in after_service_kill || failed=1
check dead_service_replaced '! grep -q "joined" "$WORK/after_service_kill.err" && [ "$(service_pid)" != "$replaced_service" ]'
check dead_service_in_place '[ "$(in_place)" = "$place_before" ] && grep -q "started again on the ports" "$WORK/after_service_kill.err"'
frozen_service=$(service_pid)
kill -STOP "$frozen_service"
start_run after_freeze alice
signed_in after_freeze || failed=1
kill -CONT "$frozen_service" 2>/dev/null
check silent_service_replaced '! grep -q "joined" "$WORK/after_freeze.err" && [ "$(service_pid)" != "$frozen_service" ]'
check silent_service_in_place '[ "$(in_place)" = "$place_before" ]'
# Stopping a service does not wait for it to end (see above).
for _ in $(seq 1 100); do kill -0 "$frozen_service" 2>/dev/null || break; sleep 0.1; done
check silent_service_gone '! kill -0 "$frozen_service" 2>/dev/null'
# Its dispatch port taken meanwhile (by another program): a new service on
# new ports and certificates, and the run says that the runs that still go
# must be started again.
taken_service=$(service_pid)
taken_port=$(sed -n 's/^dispatch\.port = \([0-9]*\)$/\1/p' "$RUN/endpoints.conf")
kill -9 "$taken_service"
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen()
print("listening", flush=True)
time.sleep(600)' "$taken_port" </dev/null >"$WORK/port_holder.out" 2>&1 &
STARTED+=("$!")
port_holder=$!
wait_for "$WORK/port_holder.out" listening || failed=1
start_run after_port_taken bob
signed_in after_port_taken || failed=1
check taken_port_new_place '[ "$(in_place)" != "$place_before" ] &&
  grep -q "the ports of the one that went are taken: .* quit those and run them again" "$WORK/after_port_taken.err"'
kill "$port_holder"
# A record whose process id now names another process is stale too.
echo "$$ 1" >"$RUN/users/$$"
end_run after_kill
end_run after_service_kill
end_run after_freeze
end_run after_port_taken
check reused_process_id_is_no_run '[ ! -e "$RUN/users/$$" ] && [ ! -e "$RUN/service.pid" ]'

# Each account kept its settings in a home of its own, and alice's earlier
# settings moved into hers; the user's home is as it was.
settings_of() { cat "$RUN/homes/$1@parley.test/config/Parley/Parley.plist" 2>/dev/null; }
check earlier_settings_moved '[ -L "$RUN/home" ] && settings_of alice | grep -q alicesEarlierRuns'
check alice_settings_her_own 'settings_of alice | grep -q "accountToken:alice@parley.test" && ! settings_of alice | grep -q "accountToken:bob"'
check bob_settings_his_own 'settings_of bob | grep -q "accountToken:bob@parley.test" && ! settings_of bob | grep -q "accountToken:alice"'
check user_home_untouched '[ "$(home_snapshot)" = "$home_before" ]'

# The messenger itself, on an X server without a session bus: a second
# scripts/run finds the first run's messenger on the bus the two share,
# brings its window forward and ends, as the README has it; the first run's
# end ends that bus.
if [ ! -e "$BINARIES/Parley/Parley" ] || ! command -v Xvfb >/dev/null || ! command -v dbus-daemon >/dev/null; then
  echo "skip second_messenger: no messenger, Xvfb or dbus-daemon"
  exit $failed
fi
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/x.display" </dev/null >/dev/null 2>&1 &
x_server=$!
STARTED+=("$!")
for _ in $(seq 1 300); do
  [ -s "$WORK/x.display" ] && break
  kill -0 "$x_server" 2>/dev/null || break
  sleep 0.1
done
X_DISPLAY=":$(head -n 1 "$WORK/x.display" 2>/dev/null)"
DESK="$WORK/desk"
mkdir -p "$DESK" "$WORK/desk-home"
for part in localservice Parley share; do ln -s "$BINARIES/$part" "$DESK/$part"; done
declare -A DESK_RUN
# `desk_run NAME [VARIABLE=VALUE...]`: scripts/run on the X server, with
# those variables (PARLEY_USER, say).
desk_run() {
  (cd "$SOURCE" && exec env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME \
    -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR HOME="$WORK/desk-home" DISPLAY="$X_DISPLAY" \
    PATH="$STANDINS:$PATH" BUILD="$DESK" "${@:2}" bash scripts/run </dev/null >"$WORK/$1.out" 2>"$WORK/$1.err") &
  DESK_RUN[$1]=$!
  STARTED+=("$!")
}
DESK_BUS="$DESK/run/bus/$X_DISPLAY"
messenger_on_bus() {
  local address
  [ -s "$DESK_BUS/address" ] && read -r address <"$DESK_BUS/address" &&
    timeout 10 dbus-send --bus="$address" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.parley.Messenger 2>/dev/null | grep -q "boolean true"
}
# `ended NAME`: until the run has ended (120 s at most); answers its exit status.
ended() {
  local _
  for _ in $(seq 1 1200); do
    kill -0 "${DESK_RUN[$1]}" 2>/dev/null || { wait "${DESK_RUN[$1]}"; return; }
    sleep 0.1
  done
  echo "$1 has not ended after 120 s" >&2
  return 124
}
messengers_on_home() {
  local pid count=0
  for pid in $(pgrep -x Parley); do
    grep -qzF "XDG_DATA_HOME=$(realpath -m "$DESK/run/homes/alice@parley.test/data")" "/proc/$pid/environ" 2>/dev/null &&
      count=$((count + 1))
  done
  echo $count
}
desk_run first_messenger
for _ in $(seq 1 1200); do
  messenger_on_bus && break
  kill -0 "${DESK_RUN[first_messenger]}" 2>/dev/null || break
  sleep 0.1
done
check first_messenger_on_the_bus 'messenger_on_bus'
desk_run second_messenger
ended second_messenger
second_status=$?
check second_messenger_ends '[ "$second_status" = 0 ] && kill -0 "${DESK_RUN[first_messenger]}" &&
  messenger_on_bus && [ "$(messengers_on_home)" = 1 ] && ! grep -q "did not answer" "$WORK/second_messenger.err"'
# It says so, on one line.
check second_messenger_says_so 'grep -qx "the messenger of alice@parley.test runs on this display already (process [0-9]*): its window was brought forward" "$WORK/second_messenger.err"'
# A run for another account on that display is refused: the messenger that
# runs has alice's home. It says where bob can run, and ends with a status
# that is not 0; no messenger of bob's, no home of his.
desk_run other_account PARLEY_USER=bob@parley.test PARLEY_PASSWORD=bob-pw
ended other_account
other_account_status=$?
check other_account_refused '[ "$other_account_status" != 0 ] && [ "$(messengers_on_home)" = 1 ] && kill -0 "${DESK_RUN[first_messenger]}" &&
  grep -q "account alice@parley.test.*run bob@parley.test in the driver (PARLEY_USER=bob@parley.test scripts/run-headless) or with scripts/run on another display" "$WORK/other_account.err" &&
  [ ! -e "$DESK/run/homes/bob@parley.test" ]'
check messenger_bus_notes_off_the_terminal '! grep -q "dbus-daemon" "$WORK/first_messenger.err" "$WORK/second_messenger.err"'
desk_daemon=$(cut -d' ' -f1 "$DESK_BUS/daemon" 2>/dev/null)
# SIGTERM quits the messenger without a question.
for pid in $(pgrep -P "${DESK_RUN[first_messenger]}"); do kill "$pid"; done
ended first_messenger
check last_messenger_run_ends_the_bus '[ -n "$desk_daemon" ] && gone "$desk_daemon" && [ ! -e "$DESK_BUS/daemon" ]'

# The service killed under a signed-in messenger: the next run (bob's
# driver) starts it again where it was, and the messenger, trying again as
# after any lost connection, signs in again: bob sees alice come online.
# The messenger signs in by itself: the automatic sign-in is set in alice's
# home, with the token the driver's runs above saved in theirs.
ln -s "$BINARIES/headless" "$DESK/headless"
desk_settings="$DESK/run/homes/alice@parley.test/config/Parley/Parley.plist"
/usr/bin/python3 - "$RUN/homes/alice@parley.test/config/Parley/Parley.plist" "$desk_settings" <<'PY'
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    token = plistlib.load(f)['accountToken:alice@parley.test']
try:
    with open(sys.argv[2], 'rb') as f:
        settings = plistlib.load(f)
except FileNotFoundError:
    settings = {}
settings.update({'autoLogin': True, 'accountname': 'alice', 'accountDomain': 'parley.test',
                 'accountToken:alice@parley.test': token})
with open(sys.argv[2], 'wb') as f:
    plistlib.dump(settings, f)
PY
BUILD="$DESK"
RUN="$DESK/run"
desk_run signed_in_messenger
start_run desk_bob bob
signed_in desk_bob || failed=1
check messenger_signed_in 'shows desk_bob alice 1'
kill -9 "$(service_pid)"
end_run desk_bob
start_run desk_bob_again bob
signed_in desk_bob_again || failed=1
check service_started_again 'grep -q "started again on the ports" "$WORK/desk_bob_again.err"'
check messenger_signs_in_again 'shows desk_bob_again alice 1'
end_run desk_bob_again
for pid in $(pgrep -P "${DESK_RUN[signed_in_messenger]}"); do kill "$pid"; done
ended signed_in_messenger
kill "$x_server"
wait "$x_server" 2>/dev/null
exit $failed
