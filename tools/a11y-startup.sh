#!/usr/bin/env bash
# Starts a program many times, each time under a fresh session bus with its
# own accessibility bus and X server, and reports after how long it appeared
# on the accessibility bus, that it never did although it kept running, or
# that it exited first (it could not start, e.g. without a display; its log
# says why) - a start-up that failed is not a registration that failed.
#
#   tools/a11y-startup.sh [--app-first] [--reuse-display] PROGRAM [RUNS] [TIMEOUT]
#
# --app-first      start the program before the accessibility bus launcher
#                  (as a session does when both are started at log-in)
# --reuse-display  keep one X server for all runs, as a test farm does
#
# Needs: dbus-run-session, Xvfb, xdpyinfo, at-spi-bus-launcher and
# python3-pyatspi (for /usr/bin/python3). Per-run logs go to $A11Y_LOGS
# (default: a new temporary folder), with the program's AT-SPI debug output.
# Each run has a new empty home folder, or the folder $A11Y_HOME, kept from
# run to run (a program that has been used before).
set -uo pipefail

LAUNCHER=/usr/libexec/at-spi-bus-launcher
PY=/usr/bin/python3

# Stops an X server and waits until it has gone: a server still shutting
# down removes the socket of a new server that took its display number.
stop_x() {
    kill "$1" 2>/dev/null
    while kill -0 "$1" 2>/dev/null; do sleep 0.05; done
}

# A new X server on a display number of its own. Low numbers are shared
# with every other X server of the machine: a server elsewhere that shuts
# down while ours starts on its number removes our socket, and the program
# then cannot connect. So the number is drawn from a high range, and taken
# only once our server answers on it and is still running.
start_x() {
    local disp pid
    for _ in $(seq 10); do
        disp=":$((1000 + RANDOM % 30000))"
        [ -e "/tmp/.X${disp#:}-lock" ] && continue
        Xvfb "$disp" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            if DISPLAY=$disp xdpyinfo >/dev/null 2>&1; then
                echo "$disp $pid"
                return 0
            fi
            sleep 0.1
        done
        stop_x "$pid"
    done
    return 1
}

# One run, inside a fresh session bus. Prints "appeared SECONDS", "never",
# or "exited" when the program ended before it appeared.
one_run() {
    local appfirst=$1 prog=$2 timeout=$3 log=$4
    local home launcher app
    home=${A11Y_HOME:-$(mktemp -d)}
    export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    export QT_LOGGING_RULES="qt.accessibility.atspi*=true"
    if [ "$appfirst" = 0 ]; then
        "$LAUNCHER" --launch-immediately >/dev/null 2>&1 &
        launcher=$!
    fi
    local t0
    t0=$(date +%s.%N)
    HOME=$home XDG_CONFIG_HOME=$home/.config "$prog" >"$log" 2>&1 &
    app=$!
    if [ "$appfirst" = 1 ]; then
        "$LAUNCHER" --launch-immediately >/dev/null 2>&1 &
        launcher=$!
    fi
    "$PY" - "$app" "$timeout" "$t0" <<'PYEOF'
import sys, time
import pyatspi
pid, timeout, t0 = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
deadline = time.time() + timeout
while time.time() < deadline:
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.get_process_id() == pid:
                print("appeared %.2f" % (time.time() - t0))
                sys.exit(0)
    except Exception:
        pass
    try:
        with open("/proc/%d/stat" % pid) as f:
            if f.read().split(") ")[1][0] == "Z":
                print("exited")
                sys.exit(0)
    except OSError:
        print("exited")
        sys.exit(0)
    time.sleep(0.1)
print("never")
PYEOF
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    kill "$launcher" 2>/dev/null
    [ -n "${A11Y_HOME:-}" ] || rm -rf "$home"
}

if [ "${1:-}" = "--one" ]; then
    shift
    one_run "$@"
    exit 0
fi

appfirst=0 reuse=0
while [ "${1:-}" = "--app-first" ] || [ "${1:-}" = "--reuse-display" ]; do
    [ "$1" = "--app-first" ] && appfirst=1
    [ "$1" = "--reuse-display" ] && reuse=1
    shift
done
prog=$(realpath "$1")
runs=${2:-20}
timeout=${3:-20}
logs=${A11Y_LOGS:-$(mktemp -d)}
mkdir -p "$logs"

read -r disp xpid < <(start_x) || { echo "no X server" >&2; exit 1; }
appeared=0 never=0 exited=0
for i in $(seq "$runs"); do
    if [ "$reuse" = 0 ] && [ "$i" -gt 1 ]; then
        stop_x "$xpid"
        read -r disp xpid < <(start_x) || { echo "no X server" >&2; exit 1; }
    fi
    result=$(DISPLAY=$disp dbus-run-session -- "$0" --one "$appfirst" "$prog" "$timeout" "$logs/run$i.log" 2>/dev/null | tail -1)
    echo "run $i: $result"
    case "$result" in
    appeared*) appeared=$((appeared + 1)) ;;
    exited*) exited=$((exited + 1)) ;;
    *) never=$((never + 1)) ;;
    esac
done
stop_x "$xpid"
echo "appeared $appeared of $runs, never $never, exited first $exited (logs in $logs)"
