#!/bin/sh
# Runs one test in a runtime folder of its own, so that tests running side by
# side never see each other's ports, registered applications or sockets.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/velnor-test.XXXXXX") || exit 1
XDG_RUNTIME_DIR=$runtime
export XDG_RUNTIME_DIR
"$@"
status=$?
rm -rf "$runtime"
exit $status
