# Sourced: the wine environment for running the Windows builds.
#   source scripts/windows/wine-env.sh     sets the variables below, creates the prefix if
#                                          missing and starts a persistent wineserver
#   trap tessarine_wine_stop EXIT          stops that server again (wineserver -k) unless it
#                                          was already running when sourced
# Environment: TESSARINE_WINEPREFIX (default $TESSARINE_CACHE/wineprefix, TESSARINE_CACHE
# defaulting to ${XDG_CACHE_HOME:-$HOME/.cache}/tessarine), TESSARINE_WINE_PERSIST (seconds
# the server stays after its last client; empty: until tessarine_wine_stop).
# Exports WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES, WINE (the wine64 loader) and WINESERVER.

TESSARINE_CACHE=${TESSARINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessarine}
export WINEPREFIX=${TESSARINE_WINEPREFIX:-$TESSARINE_CACHE/wineprefix}
export WINEDEBUG=-all
# No Mono or Gecko: wine would otherwise offer to install them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Debian's wine64 package puts no wine binaries in /usr/bin.
export WINE=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver

# Creates the prefix once. A crashing program must exit non-zero: with no debugger configured
# wine ends it with the exception code, where the default starts winedbg, which hangs without
# a display (and ShowCrashDialog=0 would make the crash exit 0).
tessarine_wine_prefix() {
  [[ -f $WINEPREFIX/.tessarine-ready ]] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock -w 300 8 || { echo "wine: $WINEPREFIX.lock stays locked" >&2; exit 1; }
    [[ -f $WINEPREFIX/.tessarine-ready ]] && exit 0
    echo "wine: creating prefix $WINEPREFIX" >&2
    rm -rf "$WINEPREFIX"
    "$WINE" wineboot --init </dev/null >/dev/null 2>&1 8>&- &&
      "$WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /t REG_SZ /d '' /f </dev/null >/dev/null 2>&1 8>&- &&
      "$WINESERVER" -w 8>&- &&
      grep -q '^"Debugger"=""' "$WINEPREFIX/system.reg" || { echo "wine: prefix setup failed" >&2; exit 1; }
    touch "$WINEPREFIX/.tessarine-ready"
  ) 8>"$WINEPREFIX.lock"
}

# Starts the server unless one runs for this prefix (wineserver -p exits 2 then). Without a
# persistent server every run would wait for one to start and stop, and wine's helper
# processes, started by the first program, would hold that program's output pipe open; the
# throwaway first program takes them on with its output going nowhere. Parallel callers
# (ctest -j) wait on the lock until the first one is done; wine's processes must not inherit
# the lock, as its helpers outlive the program that started them.
TESSARINE_WINE_STARTED=0
tessarine_wine_start() {
  tessarine_wine_prefix || return 1
  local status=0
  (
    # Bounded: a wine process that inherited the lock elsewhere would hold it for its lifetime.
    flock -w 30 8 || echo "wine: $WINEPREFIX.lock stays locked; going on without it" >&2
    started=0
    "$WINESERVER" "-p${TESSARINE_WINE_PERSIST:-}" </dev/null >/dev/null 2>&1 8>&- || started=$?
    if ((started == 0)); then
      "$WINE" cmd /c exit 0 </dev/null >/dev/null 2>&1 8>&-
      exit 0
    elif ((started == 2)); then
      exit 3
    fi
    echo "wine: wineserver failed to start ($started)" >&2
    exit 1
  ) 8>"$WINEPREFIX.lock" || status=$?
  case $status in
    0) TESSARINE_WINE_STARTED=1 ;;
    3) ;;
    *) return 1 ;;
  esac
}

# Stops the server if this shell started it; a server someone else started is left alone.
tessarine_wine_stop() {
  if ((TESSARINE_WINE_STARTED)); then
    "$WINESERVER" -k >/dev/null 2>&1 || true
    TESSARINE_WINE_STARTED=0
  fi
}

tessarine_wine_start
