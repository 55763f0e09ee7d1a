# Sourced by the fuzz scripts: runs one libFuzzer target for a bounded time and fails on any
# finding.
#
#   fuzz_target NAME BINARY DICT MAX_LEN SECONDS WORK FINDINGS LOG [libFuzzer flags...] -- CORPUS...
#
# New inputs go to WORK; the input behind a crash, sanitizer report, leak, timeout or running out
# of memory is left in FINDINGS (emptied first). Slow units (over 10 s) are only kept.
# MORVANE_FUZZ_JOBS=N sets the parallel processes (default: half the cores, at most 8).
fuzz_target() {
  local name=$1 binary=$2 dict=$3 max_len=$4 seconds=$5 work=$6 findings=$7 log=$8
  shift 8
  local extra=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    extra+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  mkdir -p "$work"
  rm -rf "$findings"
  mkdir -p "$findings"
  local cores jobs
  cores=$(nproc)
  jobs=${MORVANE_FUZZ_JOBS:-$(( cores / 2 > 8 ? 8 : (cores / 2 < 1 ? 1 : cores / 2) ))}
  local flags=(
    -max_total_time="$seconds"
    -timeout=10
    -rss_limit_mb=2048
    -max_len="$max_len"
    -dict="$dict"
    -artifact_prefix="$findings/"
    -print_final_stats=1
  )
  if [ "$jobs" -gt 1 ]; then flags+=(-fork="$jobs"); fi
  echo "fuzzing $name for ${seconds}s with $jobs process(es); new inputs go to $work"
  local status=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$binary" "${flags[@]}" "${extra[@]}" "$work" "$@" > "$log" 2>&1 || status=$?
  tail -n 25 "$log"
  local found
  found=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "FUZZING $name FOUND A PROBLEM (status $status); inputs in $findings:"
    find "$findings" -type f
    return 1
  fi
  echo "fuzzing $name: no findings"
}
