#!/usr/bin/env bash
# How a run of scripts/run ends, with the real messenger, message box,
# service and driver of this build, each case on an X server of its own:
# alice's messenger signs in by itself (bob is the driver), her message box
# is stopped (it files nothing, so what comes for it is held), her main
# window is moved, and a memo from bob arrives. Then
# - Ctrl+C (SIGINT) or a closed terminal (SIGHUP) reaches the run's whole
#   process group, as a terminal sends them, or SIGTERM the script alone:
#   the run ends only once the messenger has ended its quit, with the
#   window's place in the settings, bob's memo on disk for the message box,
#   and bob told that alice left;
# - the X server ends under the messenger: the memo and the window's place
#   are on disk all the same.
set -uo pipefail
SOURCE=${1:?the source tree}
BINARIES=${2:?the build folder}
for tool in Xvfb dbus-daemon dbus-send; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit 0; }
done
[ -x "$BINARIES/Parley/Parley" ] || { echo "skip: no messenger in $BINARIES"; exit 0; }
WORK=$(mktemp -d)
STARTED=()
source "$SOURCE/tests/scripts/runs_left.sh"
cleanup() {
  end_runs_left "$WORK"/build/run
  rm -rf "$WORK"
}
trap cleanup EXIT

# The build folder of the runs: this build's programs, the runs' files in its
# run/. Stand-ins for what scripts/run builds and checks first.
BUILD="$WORK/build"
RUN="$BUILD/run"
STANDINS="$WORK/standins"
mkdir -p "$BUILD" "$STANDINS" "$WORK/home"
for part in localservice Parley share headless; do ln -s "$BINARIES/$part" "$BUILD/$part"; done
printf '#!/usr/bin/env bash\nexit 0\n' >"$STANDINS/cmake"
printf '#!/usr/bin/env bash\necho installed\n' >"$STANDINS/dpkg-query"
chmod +x "$STANDINS"/*
X11_WINDOW="$SOURCE/tests/scripts/x11_window.py"
ALICE_HOME="$RUN/homes/alice@parley.test"
SETTINGS="$ALICE_HOME/config/Parley/Parley.plist"
RECORDS="$ALICE_HOME/data/Parley/MessageBoxRecords"

failed=0
check() {
  if eval "$2"; then echo "ok $1"; else echo "FAIL $1: $2" >&2; failed=1; fi
}
# `wait_until SECONDS COMMAND`: until COMMAND succeeds, SECONDS at most.
wait_until() {
  local deadline=$((SECONDS + $1))
  while ! eval "$2"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

USER_HOME="$WORK/home"
source "$SOURCE/tests/scripts/headless_runs.sh"
signed_in() { wait_until 60 "grep -q '\"name\":\"ParleyLoginCompleted\"' '$WORK/$1.out'"; }

# `start_x`: an X server of its own; X_DISPLAY and X_SERVER.
start_x() {
  rm -f "$WORK/x.display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/x.display" </dev/null >/dev/null 2>&1 &
  X_SERVER=$!
  STARTED+=("$!")
  wait_until 30 "[ -s '$WORK/x.display' ] || ! kill -0 $X_SERVER 2>/dev/null"
  X_DISPLAY=":$(head -n 1 "$WORK/x.display" 2>/dev/null)"
}
# `start_alice NAME`: scripts/run for alice on that X server, in a session
# and process group of its own, as a terminal runs it (no desktop session
# bus: the run starts one); its output in NAME.out and NAME.err.
start_alice() {
  (cd "$SOURCE" && exec setsid env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR -u PARLEY_TRACE HOME="$WORK/home" \
    DISPLAY="$X_DISPLAY" PATH="$STANDINS:$PATH" BUILD="$BUILD" bash scripts/run </dev/null >"$WORK/$1.out" 2>"$WORK/$1.err") &
  ALICE_RUN=$!
  STARTED+=("$!")
}
# The processes named $1 that use alice's home.
on_alice_home() {
  local pid
  for pid in $(pgrep -x "$1"); do
    grep -qzxF "XDG_DATA_HOME=$(realpath -m "$ALICE_HOME/data")" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
  done
}
# Whether the message box holds its name on the session bus of alice's run.
box_on_bus() {
  local address
  read -r address <"$RUN/bus/$X_DISPLAY/address" 2>/dev/null || return 1
  timeout 10 dbus-send --bus="$address" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.parley.Pigeonhole 2>/dev/null | grep -q "boolean true"
}
titles() { DISPLAY="$X_DISPLAY" /usr/bin/python3 "$X11_WINDOW" titles 2>/dev/null; }
# `frame_at X Y`: the settings hold the main window's place at X,Y (its
# saved geometry: a magic number, a version, then the frame's left and top).
frame_at() {
  /usr/bin/python3 - "$SETTINGS" "$1" "$2" <<'PY'
import plistlib, struct, sys
with open(sys.argv[1], 'rb') as f:
    frame = plistlib.load(f).get('NSWindow Frame Parley', b'')
place = struct.unpack('>IHHii', frame[:16])[3:] if len(frame) >= 16 else None
if place != (int(sys.argv[2]), int(sys.argv[3])):
    print('the settings hold the main window at', place, file=sys.stderr)
    sys.exit(1)
PY
}
memo_on_disk() { grep -qF -- "$1" "$RECORDS"/*.rec 2>/dev/null; }

# bob, in the driver, starts the service that every run joins; alice signs
# in once in the driver too, which saves her token: her messenger then signs
# in by itself.
start_run bob bob
signed_in bob || failed=1
start_run alice_token alice
signed_in alice_token || failed=1
end_run alice_token

# `run_case NAME HOW X Y`: alice's run as above, then ended HOW (a signal to
# the run's process group, to the script alone, or the X server's end).
run_case() {
  local name=$1 how=$2 x=$3 y=$4 memo="a memo for $1 from bob" box
  start_x
  /usr/bin/python3 - "$SETTINGS" <<'PY'
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    settings = plistlib.load(f)
settings.update({'autoLogin': True, 'accountname': 'alice', 'accountDomain': 'parley.test'})
settings.pop('NSWindow Frame Parley', None)
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(settings, f)
PY
  rm -rf "$RECORDS"
  start_alice "$name"
  shows bob alice 1 || { echo "FAIL $name: alice did not sign in" >&2; cat "$WORK/$name.err" >&2; failed=1; return; }
  # Away: once it listens, the box is stopped, and files nothing from then on.
  wait_until 60 'box_on_bus' || echo "$name: the message box did not come up" >&2
  for box in $(on_alice_home Pigeonhole); do kill -STOP "$box"; done
  DISPLAY="$X_DISPLAY" /usr/bin/python3 "$X11_WINDOW" move Parley "$x" "$y" || failed=1
  say bob "memo alice@parley.test \"$memo\""
  # Its window opens once its record is held for the box.
  wait_until 60 'titles | grep -q "Bob Lee"' || echo "$name: no window of bob's memo" >&2
  case $how in
    group-*) kill -s "${how#group-}" -- "-$ALICE_RUN" ;;
    script-*) kill -s "${how#script-}" "$ALICE_RUN" ;;
    x-server) kill "$X_SERVER" ;;
  esac
  if ! wait_until 120 "! kill -0 $ALICE_RUN 2>/dev/null"; then
    echo "FAIL $name: the run has not ended after 120 s" >&2
    failed=1
  fi
  check "${name}_messenger_ended_first" '[ -z "$(on_alice_home Parley)" ]'
  check "${name}_window_place_saved" "frame_at $x $y"
  check "${name}_memo_kept_for_the_box" 'memo_on_disk "$memo"'
  if [ "$how" != x-server ]; then
    check "${name}_bob_sees_alice_leave" 'shows bob alice 0'
    check "${name}_run_cleaned_up" '[ ! -e "$RUN/users/$ALICE_RUN" ] && [ ! -e "$RUN/bus/$X_DISPLAY/daemon" ]'
  fi
  for box in $(on_alice_home Pigeonhole); do kill -9 "$box"; done
  kill "$X_SERVER" 2>/dev/null
  wait "$X_SERVER" 2>/dev/null
  wait "$ALICE_RUN" 2>/dev/null
  [ "$failed" = 0 ] || cat "$WORK/$name.err" >&2
}

# A terminal's Ctrl+C and its end; a signal to the script alone; the display's end.
run_case ctrl_c group-INT 131 97
run_case closed_terminal group-HUP 173 61
run_case script_terminated script-TERM 149 83
run_case display_ended x-server 211 67
end_run bob
exit $failed
