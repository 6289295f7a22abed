#!/bin/sh
# Runs one test in a runtime folder of its own, so that tests running side by
# side never see each other's ports, registered applications or sockets.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/velnor-test.XXXXXX") || exit 1
XDG_RUNTIME_DIR=$runtime
export XDG_RUNTIME_DIR
# The key map follows this machine's keyboard layout; every test types on
# the built-in US one unless it names another.
XKB_DEFAULT_LAYOUT=us
export XKB_DEFAULT_LAYOUT
unset XKB_DEFAULT_VARIANT XKB_DEFAULT_OPTIONS
"$@"
status=$?
rm -rf "$runtime"
exit $status
