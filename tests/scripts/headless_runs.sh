# Sourced by the script tests: runs of scripts/run-headless driven through a
# fifo each. Needs SOURCE (the source tree), BUILD (the runs' build folder),
# WORK (the test's folder), USER_HOME (the HOME every run gets) and STARTED
# (the processes to kill at the test's end).

# `start_run NAME USER [PASSWORD [ARGUMENTS...]]`: scripts/run-headless
# ARGUMENTS for USER@parley.test (with USER-pw by default), called from
# RUN_FROM (the source tree by default), its commands from NAME.in, its
# output in NAME.out and NAME.err.
declare -A RUN_PID INPUT
start_run() {
  local name=$1 user=$2 password=${3:-$2-pw} arguments=("${@:4}")
  mkfifo "$WORK/$name.in"
  # Only this run holds the other runs' inputs open: their end of input is theirs.
  (for fd in "${INPUT[@]}"; do exec {fd}>&-; done
   cd "${RUN_FROM:-$SOURCE}" && exec env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$USER_HOME" \
    BUILD="$BUILD" PARLEY_USER="$user@parley.test" PARLEY_PASSWORD="$password" \
    bash "$SOURCE/scripts/run-headless" "${arguments[@]}" <"$WORK/$name.in" >"$WORK/$name.out" 2>"$WORK/$name.err") &
  RUN_PID[$name]=$!
  STARTED+=("$!")
  local fd
  exec {fd}>"$WORK/$name.in"
  INPUT[$name]=$fd
}
say() { echo "$2" >&"${INPUT[$1]}"; }
# `end_run NAME`: end of input signs it out; waits until its script has ended.
end_run() {
  local fd=${INPUT[$1]}
  exec {fd}>&-
  wait "${RUN_PID[$1]}"
}
# `shows NAME BUDDY STATUS`: the run's buddy list shows BUDDY with STATUS
# (1 online, 0 offline) in an answer given from now on (asked until it does).
shows() {
  local from _
  from=$(wc -l <"$WORK/$1.out")
  for _ in $(seq 1 300); do
    say "$1" "buddy $2@parley.test"
    sleep 0.2
    tail -n +"$((from + 1))" "$WORK/$1.out" | grep -q "\"status\":$3,\"velaID\":\"$2@parley.test\"" && return 0
  done
  echo "$1 never saw $2 with status $3" >&2
  return 1
}
