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
