# Sourced by the script tests: `end_runs_left RUN_FOLDER...` kills what the
# test started (STARTED), the messengers and boxes (a stopped one too) whose
# data lies under WORK, and the local services and session buses the runs
# recorded in RUN_FOLDER (a process only while it is the one recorded, by
# its start time).
end_runs_left() {
  local pid start record run
  for pid in "${STARTED[@]}"; do kill -9 "$pid" 2>/dev/null; done
  for pid in $(pgrep -x Parley; pgrep -x Pigeonhole); do
    grep -qzF "XDG_DATA_HOME=$WORK/" "/proc/$pid/environ" 2>/dev/null && kill -9 "$pid"
  done
  for run in "$@"; do
    for record in "$run"/service.pid "$run"/bus/*/daemon; do
      [ -f "$record" ] && read -r pid start <"$record" || continue
      [ -n "$start" ] || read -r start <"${record%.pid}.start" 2>/dev/null || continue
      [ "$(cut -d' ' -f22 "/proc/$pid/stat" 2>/dev/null)" = "$start" ] && kill "$pid"
    done
  done
}
