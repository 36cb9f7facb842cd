# Shared by the scripts that bring a library from Debian's source packages (cross-built for the
# Windows program, or cgltf's header for every build): where their results are cached, one build
# at a time, and Debian's sources fetched
# through an apt state of the project's own (never the machine's apt sources), checked against
# Debian's archive keyring. Sourced, not run.

cache=${TALVORIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvorin-import}
mingw_cc=x86_64-w64-mingw32-gcc-posix

# windows_cache_begin NAME KEY: sets $prefix to the cached install folder. Prints it and exits
# when it is complete; otherwise waits for any other build of NAME on the machine (another
# checkout, say) and returns holding the lock, unless that build completed it meanwhile.
windows_cache_begin() {
  prefix="$cache/$1/$2"
  if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi
  mkdir -p "$cache/$1"
  exec {windows_cache_lock}>"$cache/$1/.lock"
  flock "$windows_cache_lock"
  if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi
}

# fetch_debian_sources DIR PACKAGE=VERSION...: downloads the source packages into DIR.
fetch_debian_sources() {
  local into=$1
  shift
  local apt_dir="$cache/apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main" \
    > "$apt_dir/sources.list"
  local apt_options=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/none"
                     -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
  # One apt at a time on our state, whichever script runs it.
  (
    flock 9
    apt-get "${apt_options[@]}" -qq update >&2
    cd "$into"
    local wanted
    for wanted in "$@"; do
      # The archive keeps only its newest revision: where the machine's package is an older
      # revision of the same upstream version, that newest one is taken.
      apt-get "${apt_options[@]}" -qq source --download-only "$wanted" >&2 2>/dev/null ||
        { echo "note: $wanted is no longer in the archive; taking its newest revision" >&2
          apt-get "${apt_options[@]}" -qq source --download-only "${wanted%%=*}" >&2; }
    done
  ) 9>"$apt_dir/.lock"
}

# unpack_debian_source DSC DIR: unpacks with Debian's patches applied. apt has checked every file
# against the archive's signed index; the uploaders' own signatures on the .dsc would need the
# developers' keyring, which says nothing more here.
unpack_debian_source() {
  dpkg-source --no-check -x "$1" "$2" >/dev/null
}

# The compiles of a library go through ccache too (paths relative to the work folder, which is new
# each time), so that building it again after its cache key changed is mostly lookups.
ccache_launcher() {
  local work=$1
  if command -v ccache >/dev/null 2>&1; then
    echo "-DCMAKE_C_COMPILER_LAUNCHER=env;CCACHE_BASEDIR=$work;CCACHE_NOHASHDIR=true;ccache"
    echo "-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_BASEDIR=$work;CCACHE_NOHASHDIR=true;ccache"
  fi
}
