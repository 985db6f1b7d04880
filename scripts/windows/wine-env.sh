# Sourced: the wine environment for running the Windows builds.
#   source scripts/windows/wine-env.sh   sets the variables below; starts nothing
#   tessarine_wine_private DIR           gives the calling run a prefix of its own at DIR
#                                        (unless TESSARINE_WINEPREFIX names one) and exports it
#   trap tessarine_wine_stop EXIT        stops that private prefix's server and removes it
#   tessarine_wine_start                 creates $WINEPREFIX if missing and starts its server
#                                        unless one runs (wine-run does this for every program)
# Every prefix is a copy of a template made once per wine version. A private prefix shares the
# template's system DLLs by hard links, so it takes a fraction of a second and little disk; its
# server is its run's alone. A shared prefix (TESSARINE_WINEPREFIX, or $TESSARINE_CACHE/wineprefix
# for programs run outside the scripts, such as ctest by hand) is a full copy, and no run stops
# its server: the server ends by itself TESSARINE_WINE_PERSIST seconds (default 60) after its
# last program, so it never goes away under another run.
# Environment: TESSARINE_WINEPREFIX, TESSARINE_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/tessarine),
# TESSARINE_WINE_PERSIST.
# Exports WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES, WINE (the wine64 loader) and WINESERVER.

TESSARINE_CACHE=${TESSARINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessarine}
export WINEPREFIX=${TESSARINE_WINEPREFIX:-$TESSARINE_CACHE/wineprefix}
export WINEDEBUG=-all
# No Mono or Gecko: wine would otherwise offer to install them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Debian's wine64 package puts no wine binaries in /usr/bin.
export WINE=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver

# Debian's wineserver keeps its socket in a folder it makes in TMPDIR and names in the file
# "wineserver" of the prefix; once that server has ended, both can go.
tessarine_wine_tidy() {
  local name
  name=$(cat "$1/wineserver" 2>/dev/null) || return 0
  [[ $name =~ ^wine-[A-Za-z0-9]+$ ]] && rm -rf "${TMPDIR:-/tmp}/$name"
  rm -f "$1/wineserver"
}

# Prints the template's path, making it first if needed. A crashing program must exit non-zero:
# with no debugger configured wine ends it with the exception code, where the default starts
# winedbg, which hangs without a display (and ShowCrashDialog=0 would make the crash exit 0).
tessarine_wine_template() {
  local version template
  version=$("$WINE" --version) || return 1
  template="$TESSARINE_CACHE/wineprefix-template-${version//[^A-Za-z0-9.-]/_}"
  if [[ ! -f $template/.tessarine-ready ]]; then
    mkdir -p "$TESSARINE_CACHE"
    (
      flock -w 300 8 || { echo "wine: $template.lock stays locked" >&2; exit 1; }
      [[ -f $template/.tessarine-ready ]] && exit 0
      echo "wine: creating template prefix $template" >&2
      rm -rf "$template"
      WINEPREFIX=$template "$WINE" wineboot --init </dev/null >/dev/null 2>&1 8>&- &&
        WINEPREFIX=$template "$WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
          /v Debugger /t REG_SZ /d '' /f </dev/null >/dev/null 2>&1 8>&- &&
        WINEPREFIX=$template "$WINESERVER" -w 8>&- &&
        grep -q '^"Debugger"=""' "$template/system.reg" || { echo "wine: prefix setup failed" >&2; exit 1; }
      tessarine_wine_tidy "$template"
      touch "$template/.tessarine-ready"
    ) 8>"$template.lock" || return 1
  fi
  echo "$template"
}

# Copies the template to DIR, "linked" or "full". Linked, the system DLLs (system32 and winsxs,
# nearly all of its 700 MB), which wine only reads, are hard links; what wine may write
# (registry, ini files, temp) is DIR's own either way.
tessarine_wine_copy() {
  local dir=$1 template
  template=$(tessarine_wine_template) || return 1
  local shared=(./drive_c/windows/system32 ./drive_c/windows/winsxs) excluded=(--exclude=./wineserver)
  [[ $2 == linked ]] && excluded+=("${shared[@]/#/--exclude=}")
  rm -rf "$dir.new" && mkdir -p "$dir.new" &&
    tar -C "$template" "${excluded[@]}" -cf - . | tar -C "$dir.new" -xf - || return 1
  if [[ $2 == linked ]]; then
    (cd "$template" && cp -al "${shared[@]}" "$dir.new/drive_c/windows/") || return 1
  fi
  rm -rf "$dir" && mv "$dir.new" "$dir"
}

# Creates the prefix if missing and starts its server unless one runs (wineserver -p exits 2
# then). Every program would otherwise wait for a server to start and stop, and wine's helper
# processes, started by the first program, would hold that program's output pipe open; the
# throwaway first program takes them on with its output going nowhere. Parallel callers
# (ctest -j) wait on the lock until the first one is done; wine's processes must not inherit
# the lock, as its helpers outlive the program that started them.
tessarine_wine_start() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock -w 300 8 || { echo "wine: $WINEPREFIX.lock stays locked" >&2; exit 1; }
    if [[ ! -f $WINEPREFIX/.tessarine-ready ]]; then
      echo "wine: creating prefix $WINEPREFIX" >&2
      tessarine_wine_copy "$WINEPREFIX" full || exit 1
    fi
    started=0
    "$WINESERVER" "-p${TESSARINE_WINE_PERSIST:-60}" </dev/null >/dev/null 2>&1 8>&- || started=$?
    if ((started == 0)); then
      "$WINE" cmd /c exit 0 </dev/null >/dev/null 2>&1 8>&-
    elif ((started != 2)); then
      echo "wine: wineserver failed to start ($started)" >&2
      exit 1
    fi
  ) 8>"$WINEPREFIX.lock"
}

# Stops the server of the prefix DIR, which must be no other run's, and removes the prefix.
tessarine_wine_remove() {
  [[ -e $1 || -e $1.new ]] || return 0
  WINEPREFIX=$1 "$WINESERVER" -k >/dev/null 2>&1 || true
  WINEPREFIX=$1 "$WINESERVER" -w >/dev/null 2>&1 || true
  tessarine_wine_tidy "$1"
  rm -rf "$1" "$1.new" "$1.lock"
}

tessarine_wine_private_dir=
tessarine_wine_private() {
  [[ -n ${TESSARINE_WINEPREFIX:-} ]] && return 0
  # What a run that was killed left here.
  tessarine_wine_remove "$1"
  tessarine_wine_copy "$1" linked || return 1
  tessarine_wine_private_dir=$1
  export TESSARINE_WINEPREFIX=$1 WINEPREFIX=$1
}

tessarine_wine_stop() {
  [[ -n $tessarine_wine_private_dir ]] || return 0
  tessarine_wine_remove "$tessarine_wine_private_dir"
  tessarine_wine_private_dir=
}
