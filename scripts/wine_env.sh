# Helpers for running Emblemix.exe under Wine on Linux, the one place that
# knows how: shared by scripts/build.sh, scripts/run_dialog.sh and
# tests/wine/run_wine_tests.sh. Source this file, then call:
#
#   wine_env_runs_32bit        true when this machine can run 32-bit Windows
#                              programs (its kernel runs 32-bit Linux ones)
#   wine_env_quiet             exports the quiet Wine environment: no debug
#                              output, no downloads of Wine's Mono and Gecko
#   wine_env_traps             stops Xvfb and the prefix's Wine processes on
#                              every way out (EXIT, INT, TERM)
#
#   wine_env_pick_loader EXE   sets WINE_LOADER, the Wine command that runs
#                              EXE (wine for 32-bit, wine64 for 64-bit
#                              programs); fails with a reason if this
#                              machine cannot run it
#   wine_env_start_xvfb        starts a private Xvfb on a free display and
#                              exports DISPLAY
#   wine_env_make_prefix DIR   makes a fresh Wine prefix in DIR and exports
#                              WINEPREFIX; windows get Wine's own captions
#                              (no window manager needed), no crash dialog
#   wine_env_use_prefix DIR    the same, but keeps DIR if it already exists
#   wine_env_stop              ends the prefix's Wine processes and the
#                              private Xvfb; safe to call more than once,
#                              meant for `trap wine_env_stop EXIT`
#
# All waits are bounded polls. Wine's debug output is off (WINEDEBUG=-all).

WINE_ENV_XVFB_PID=""

wine_env_log() { printf '%s\n' "$*" >&2; }

wine_env_runs_32bit() { /usr/lib/wine/wine --version >/dev/null 2>&1; }

wine_env_quiet() {
  export WINEDEBUG=-all
  # No downloads of Wine's Mono and Gecko, no dialog asking for them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

wine_env_traps() {
  trap wine_env_stop EXIT
  trap 'exit 130' INT TERM
}

# The PE machine field of a Windows executable: 014c (i386) or 8664 (x86-64).
wine_env_pe_machine() {
  local exe=$1 header
  header=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
  od -An -tx2 -j$((header + 4)) -N2 "$exe" | tr -d ' '
}

wine_env_pick_loader() {
  local exe=$1 machine
  if ! command -v wineserver >/dev/null 2>&1; then
    wine_env_log "wine_env: Wine is not installed (apt-get install wine wine64 wine32:i386)"
    return 1
  fi
  machine=$(wine_env_pe_machine "$exe")
  case "$machine" in
    8664)
      if command -v wine64 >/dev/null 2>&1; then
        WINE_LOADER=$(command -v wine64)
      else
        WINE_LOADER=/usr/lib/wine/wine64
      fi
      export WINELOADER=$WINE_LOADER WINEARCH=win64
      ;;
    014c)
      WINE_LOADER=$(command -v wine)
      ;;
    *)
      wine_env_log "wine_env: $exe is not a Windows program (PE machine '$machine')"
      return 1
      ;;
  esac
  if ! "$WINE_LOADER" --version >/dev/null 2>&1; then
    if [ "$machine" = 014c ] && [ -x /usr/lib/wine/wine ] && ! wine_env_runs_32bit; then
      wine_env_log "wine_env: this machine cannot run 32-bit Linux programs (the kernel's 32-bit"
      wine_env_log "wine_env: emulation is off), so Wine cannot run the 32-bit program $exe"
    else
      wine_env_log "wine_env: '$WINE_LOADER' does not run (machine $machine)"
    fi
    return 1
  fi
  export WINE_LOADER
}

wine_env_start_xvfb() {
  local numberFile i
  numberFile=$(mktemp)
  # -displayfd: Xvfb takes the first free display and writes its number
  # once it accepts connections.
  Xvfb -displayfd 9 -screen 0 1920x1200x24 -nolisten tcp 9>"$numberFile" >/dev/null 2>&1 &
  WINE_ENV_XVFB_PID=$!
  for i in $(seq 1 400); do
    [ -s "$numberFile" ] && break
    if ! kill -0 "$WINE_ENV_XVFB_PID" 2>/dev/null; then break; fi
    sleep 0.05
  done
  if [ ! -s "$numberFile" ]; then
    rm -f "$numberFile"
    wine_env_log "wine_env: Xvfb did not start"
    return 1
  fi
  export DISPLAY=":$(head -n1 "$numberFile" | tr -d '[:space:]')"
  rm -f "$numberFile"
}

wine_env_use_prefix() {
  local dir=$1
  export WINEPREFIX=$dir
  wine_env_quiet
  if [ -f "$WINEPREFIX/system.reg" ]; then return 0; fi
  mkdir -p "$(dirname "$WINEPREFIX")"
  if ! "$WINE_LOADER" wineboot -i >"$WINEPREFIX.boot.log" 2>&1; then
    wine_env_log "wine_env: wineboot failed; see $WINEPREFIX.boot.log"
    return 1
  fi
  # With no window manager, Wine draws captions itself and does not wait
  # for a manager on every hide.
  "$WINE_LOADER" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  "$WINE_LOADER" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1
}

wine_env_make_prefix() {
  local dir=$1
  rm -rf "$dir" "$dir.boot.log"
  wine_env_use_prefix "$dir"
}

wine_env_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
  if [ -n "$WINE_ENV_XVFB_PID" ]; then
    kill "$WINE_ENV_XVFB_PID" 2>/dev/null || true
    wait "$WINE_ENV_XVFB_PID" 2>/dev/null || true
    WINE_ENV_XVFB_PID=""
  fi
}
