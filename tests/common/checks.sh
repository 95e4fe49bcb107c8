# Sourced by the shell tests that drive the command-line tools: a scratch
# folder removed on exit, and check(), which runs a command, prints
# "ok" or "FAIL" beside its description and counts the failures.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
    local what=$1; shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
