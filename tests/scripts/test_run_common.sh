#!/usr/bin/env bash
# scripts/run-common with a local service that ends before the calling
# script does (it failed, or was stopped): the script still ends cleanly,
# under the same `set -euo pipefail` as scripts/run.
set -uo pipefail
SOURCE=${1:?the source tree}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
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
# The service gone first: the exit trap finds no process to stop.
# Bash forgets a coprocess (its _PID variable) once it has ended.
run_case service_ended_first '
  for _ in $(seq 1 600); do [ -n "${SERVICE_PID:-}" ] || break; sleep 0.05; done
  [ -z "${SERVICE_PID:-}" ]' || failed=1
# The usual end: the script ends while the service still runs (a long one).
cat >"$WORK/build/localservice/parley-localservice" <<'FAKE'
#!/usr/bin/env bash
echo "listening dispatch=1 notification=2"
exec sleep 300
FAKE
run_case service_still_running 'kill -0 "$SERVICE_PID"' || failed=1
exit $failed
