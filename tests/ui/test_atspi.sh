#!/bin/sh
# The window under Xvfb, on a session bus of its own with the accessibility bus, driven by the
# names a screen reader uses (atspi_names.py). Skips (77) where Xvfb, a session bus or pyatspi
# (python3-pyatspi, at-spi2-core) is missing.
# usage: test_atspi.sh QUAVEL
set -u
quavel=$1
here=$(dirname "$0")
for tool in xvfb-run dbus-run-session dbus-send; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
python=""
# pyatspi comes as a Debian package, for the system's python3.
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import pyatspi' >/dev/null 2>&1; then python=$candidate; break; fi
done
[ -n "$python" ] || { echo "SKIP: pyatspi is not installed (python3-pyatspi)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Settings of its own, so that the window starts as at first start. The accessibility bus is
# started before the window, which then registers on it at once.
XDG_CONFIG_HOME=$scratch XDG_RUNTIME_DIR=$scratch HOME=$scratch \
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- sh -c '
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null || exit 77
    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$1" >"$3/quavel.log" 2>&1 &
    window=$!
    "$2" "$4"
    status=$?
    kill "$window" 2>/dev/null
    wait "$window" 2>/dev/null
    exit $status' atspi "$quavel" "$python" "$scratch" "$here/atspi_names.py" 2>"$scratch/bus.log"
status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || { cat "$scratch/bus.log" "$scratch/quavel.log" >&2; }
exit $status
