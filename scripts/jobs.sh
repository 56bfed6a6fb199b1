# Sourced by the scripts: how many compile jobs this machine can take.
# A compiler job of this project can need well over a gigabyte, and another build may be
# running beside ours, so the count follows the memory available now as well as the cores:
# one job per WEXLET_JOB_MB (1536 by default) of MemAvailable, at least 1, at most nproc.
# WEXLET_JOBS=<n> sets the count outright.

# The job count for <available kB> and <cores>; a missing or unreadable figure leaves the cores.
wexlet_jobs_for() {
  local available_kb=$1 cores=$2 per_job_mb=${WEXLET_JOB_MB:-1536} jobs
  [[ "$cores" =~ ^[0-9]+$ ]] && [ "$cores" -ge 1 ] || cores=1
  [[ "$per_job_mb" =~ ^[0-9]+$ ]] && [ "$per_job_mb" -ge 1 ] || per_job_mb=1536
  if [[ "$available_kb" =~ ^[0-9]+$ ]]; then
    jobs=$((available_kb / (per_job_mb * 1024)))
  else
    jobs=$cores
  fi
  [ "$jobs" -lt 1 ] && jobs=1
  [ "$jobs" -gt "$cores" ] && jobs=$cores
  echo "$jobs"
}

# The job count for this machine now, or WEXLET_JOBS when it is a positive number.
wexlet_jobs() {
  if [ -n "${WEXLET_JOBS:-}" ]; then
    if [[ "$WEXLET_JOBS" =~ ^[1-9][0-9]*$ ]]; then
      echo "$WEXLET_JOBS"
      return 0
    fi
    echo "jobs: WEXLET_JOBS must be a positive whole number, not \"$WEXLET_JOBS\"" >&2
    return 2
  fi
  wexlet_jobs_for "$(wexlet_available_kb)" "$(nproc 2>/dev/null || echo 1)"
}

# The memory available now, in kB (empty when it cannot be read).
wexlet_available_kb() {
  awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true
}

# The command a user started, for the retry hint of a failed build (set once, by the first
# script, so that build.sh run from run.sh names run.sh).
: "${WEXLET_ENTRY:=./scripts/$(basename "$0")}"
export WEXLET_ENTRY

# Prints how to retry a failed build of <jobs> parallel jobs with fewer.
wexlet_build_failed() {
  local jobs=$1
  {
    echo "build: the build failed with $jobs parallel job(s)."
    if [ "$jobs" -gt 1 ]; then
      echo "build: if a compiler was killed for lack of memory (\"Killed signal terminated program\"),"
      echo "build: retry with fewer jobs: WEXLET_JOBS=$((jobs / 2)) $WEXLET_ENTRY"
    else
      echo "build: if a compiler was killed for lack of memory, close other programs and retry."
    fi
  } >&2
}
