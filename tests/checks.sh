# Sourced by the shell tests: named checks, counted and summed up.
passed=0 failed=0
check() {  # check NAME COMMAND...: runs the command, counts and reports the outcome
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok   $name"; else failed=$((failed + 1)); echo "FAIL $name"; fi
}
skip() { echo "skip $1"; }
summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
# wall_bound CPU_SECONDS: the wall-clock seconds after which a program bounded by CPU_SECONDS of CPU
# time is taken to wait forever. Loose, so that a machine busy with other work never trips it.
wall_bound() { echo $(($1 * 10 + 60)); }
# bounded CPU_SECONDS COMMAND...: runs the command with at most CPU_SECONDS of CPU time (then it is
# killed, status 137 or 152) and the loose wall bound above (then status 124).
bounded() {
  local seconds=$1; shift
  (ulimit -t "$seconds" && exec timeout "$(wall_bound "$seconds")" "$@")
}
