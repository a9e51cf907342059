# shellcheck shell=bash disable=SC2154
# Sourced by tests/compositor/compositor_test.sh and
# tests/stacks/wayland_test.sh: Weston, headless and drawn by pixman, for
# one client at a time. The sourcing script sets weston (the program) and
# output (a folder, made); sourcing makes the runtime folder and Weston's
# configuration, and sets the traps that stop Weston and the client
# (weston_pid, client_pid) and remove the folder.
# A socket's path has at most 107 bytes: the runtime folder is a short one
# of its own, not one in the build tree.
XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/orvane-weston.XXXXXX") || exit 1
export XDG_RUNTIME_DIR
# No fade-in, no idle dimming: without these the first captures come out
# darkened.
cat >"$output/weston.ini" <<'EOF'
[core]
idle-time=0
[shell]
animation=none
close-animation=none
startup-animation=none
focus-animation=none
EOF

weston_pid='' client_pid=''
stop() { # stop PID: by its own id, and waited for
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
trap 'stop "$client_pid"; stop "$weston_pid"; rm -rf "$XDG_RUNTIME_DIR"' EXIT
# Stopped from outside (ctest's timeout): the same, through the exit.
trap 'exit 1' TERM INT HUP

# Waits up to 10 s for a condition, polling every 0.05 s.
wait_for() { # wait_for WHAT COMMAND...
  local what=$1 tries=200
  shift
  until "$@"; do
    tries=$((tries - 1))
    if [ "$tries" -eq 0 ]; then
      echo "FAIL: $what: nothing within 10 s"
      return 1
    fi
    sleep 0.05
  done
}

# Weston's socket is there, or Weston has ended.
weston_ready() { test -S "$XDG_RUNTIME_DIR/$socket" || ! kill -0 "$weston_pid" 2>/dev/null; }

# start_weston TAG WIDTH HEIGHT TRANSFORM: WIDTH and HEIGHT the mode's (the
# framebuffer's), the log weston-TAG.log.
start_weston() {
  socket=orvane-$4-$1-$$
  "$weston" --backend=headless-backend.so --use-pixman --width="$2" --height="$3" \
    --transform="$4" --debug --socket="$socket" --config="$output/weston.ini" \
    >"$output/weston-$1.log" 2>&1 &
  weston_pid=$!
  wait_for "Weston's socket $socket" weston_ready || return 1
  test -S "$XDG_RUNTIME_DIR/$socket" || {
    cat "$output/weston-$1.log"
    echo "FAIL: Weston ended without making its socket $socket"
    return 1
  }
  export WAYLAND_DISPLAY=$socket
}

# The client has shown its picture, or has ended.
client_done() { grep -q '^shown' "$1" || ! kill -0 "$client_pid" 2>/dev/null; }
