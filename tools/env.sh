# Sourced by the tools: the environment in which the Windows executables run
# under Wine, with a persistent Wine server and an X display for windows.
# Safe to source from several shells at once.

_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export DEPS_CACHE=${DEPS_CACHE:-/var/cache/dorvane-deps}
export WINEPREFIX=${WINEPREFIX:-$DEPS_CACHE/wineprefix}
export WINEARCH=win64
export WINEDEBUG=-all
# winemenubuilder would turn every saved shell link into a desktop entry on the
# host, and can keep a finished test process waiting. winedbg would take hold of
# a crashed process and show its crash window on the display, holding the test
# until its time limit: without it a crash ends the process at once, with the
# crash's code as its exit code. Set here, it reaches every process started
# from these shells and their children, in whichever prefix they run.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
export TZ=UTC
export TEST_DISPLAY_NUMBER=${TEST_DISPLAY_NUMBER:-91}
export DISPLAY=:$TEST_DISPLAY_NUMBER

# Starts the Wine server (kept running between test processes, so each one
# starts in a fraction of a second) and Xvfb, unless they already run.
start_test_services() {
  mkdir -p "$DEPS_CACHE"
  (
    flock 9
    if ! pgrep -f "Xvfb :$TEST_DISPLAY_NUMBER( |$)" >/dev/null; then
      rm -f "/tmp/.X$TEST_DISPLAY_NUMBER-lock" "/tmp/.X11-unix/X$TEST_DISPLAY_NUMBER"
      setsid Xvfb ":$TEST_DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp \
        </dev/null >/dev/null 2>&1 9>&- &
    fi
    # The first start creates the prefix (a few seconds); its background
    # services must not inherit a test's output pipe, so they start here.
    setsid wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  ) 9>"$DEPS_CACHE/.services.lock"
  # Give Xvfb a moment to accept connections.
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$TEST_DISPLAY_NUMBER" ] && break
    sleep 0.1
  done
}

stop_test_services() {
  wineserver -k >/dev/null 2>&1 || true
  pkill -f "Xvfb :$TEST_DISPLAY_NUMBER( |$)" >/dev/null 2>&1 || true
}

start_test_services
