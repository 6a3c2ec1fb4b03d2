# Sourced by the other scripts: where things live, and the choices scripts/setup recorded.
VIBREK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VIBREK_DEPS="$VIBREK_ROOT/.deps"
VIBREK_SITE="$VIBREK_DEPS/py2/site"
VIBREK_ENV_FILE="$VIBREK_DEPS/env.sh"
VIBREK_BUILD="${VIBREK_BUILD:-$VIBREK_ROOT/build}"

vibrek_load_env() {
  if [ ! -f "$VIBREK_ENV_FILE" ]; then
    echo "vibrek: run scripts/setup first" >&2
    return 1
  fi
  # shellcheck disable=SC1090
  . "$VIBREK_ENV_FILE"
}

# The Python path a 2.7 interpreter needs to find the project's NumPy and the built module.
vibrek_pythonpath() {
  local p="$VIBREK_BUILD/binding:$VIBREK_SITE"
  [ -n "${PYTHONPATH:-}" ] && p="$p:$PYTHONPATH"
  printf '%s' "$p"
}

# Configures a CMake build folder, with Ninja when there is one:
#   vibrek_configure DIR BUILD-TYPE [CMAKE-ARGUMENTS...]
# Compilers are taken from CC/CXX as CMake does. A folder configured before with the same arguments
# and compilers is left as it is (CMake configures it again by itself when a CMakeLists.txt
# changes); with others it is configured afresh, so that an option left out goes back to its
# default. The arguments it was configured with are kept in DIR/.vibrek-configure.
vibrek_configure() {
  local dir=$1 build_type=$2 generator=() fresh=() options
  shift 2
  command -v ninja >/dev/null && generator=(-G Ninja)
  options=$(printf '%s\n' "${generator[@]}" -DCMAKE_BUILD_TYPE="$build_type" "$@" \
    "CC=${CC:-}" "CXX=${CXX:-}")
  if [ -f "$dir/CMakeCache.txt" ]; then
    [ "$(cat "$dir/.vibrek-configure" 2>/dev/null)" = "$options" ] && return 0
    fresh=(--fresh)
  fi
  rm -f "$dir/.vibrek-configure"
  cmake "${fresh[@]}" -S "$VIBREK_ROOT" -B "$dir" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE="$build_type" "$@" >/dev/null
  printf '%s\n' "$options" >"$dir/.vibrek-configure"
}

# Debian 12 no longer carries Python 2.7; its previous release (bullseye) does. Adds that suite in a
# file of its own, on the archive address the machine already uses, pinned low so that nothing else
# comes from it. Needs root; returns 1 (with a message) when no archive address is found.
vibrek_add_bullseye_source() {
  local sources=/etc/apt/sources.list.d/vibrek-bullseye.sources uri=
  local deb822=/etc/apt/sources.list.d/debian.sources
  [ -f "$sources" ] && return 0
  if [ -f "$deb822" ]; then
    uri=$(awk '/^URIs:/ && $2 !~ /security/ { print $2; exit }' "$deb822")
  fi
  if [ -z "$uri" ]; then
    uri=$(awk '$1 == "deb" && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list \
      2>/dev/null || true)
  fi
  if [ -z "$uri" ]; then
    echo "vibrek: no Debian archive address found in the apt sources" >&2
    return 1
  fi
  cat >"$sources" <<EOT
Types: deb
URIs: $uri
Suites: bullseye
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOT
  cat >/etc/apt/preferences.d/vibrek-bullseye <<EOT
Package: *
Pin: release n=bullseye
Pin-Priority: 100
EOT
}

# versions.txt: every interpreter and pinned version, said once.
VIBREK_VERSIONS="$VIBREK_ROOT/versions.txt"
# The one reader of versions.txt (the scripts call it through the functions below, CMake and the
# tree checks through scripts/versions). With no argument, the names of its sections; with a
# section $1, the lines of that section without comments, blank lines and surrounding blanks; with
# a key $2 as well, the value of the line "key = value" of that key in the section.
vibrek_versions() {
  awk -v want="${1:-}" -v key="${2:-}" '
    /^[[:space:]]*(#|$)/ { next }
    { sub(/^[[:space:]]+/, ""); sub(/[[:space:]]+$/, "") }
    /^\[.*\]$/ {
      name = substr($0, 2, length($0) - 2)
      here = (name == want)
      if (want == "") print name
      next
    }
    !here { next }
    key == "" { print; next }
    {
      k = $0; sub(/[[:space:]]*=.*/, "", k)
      v = $0; sub(/^[^=]*=[[:space:]]*/, "", v)
      if (k == key) print v
    }
  ' "$VIBREK_VERSIONS"
}
# The lines of section $1 of versions.txt.
vibrek_section() { vibrek_versions "$1"; }
# The value of key $1 of the section [matrix].
vibrek_matrix() { vibrek_versions matrix "$1"; }

# A digest of the names and contents of the files of the git work tree $1 that git tracks or would
# track (a new file not yet added too, the ignored ones not, a tracked one deleted not).
vibrek_tree_digest() {
  (cd "$1" &&
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do
        if [ -f "$file" ]; then printf '%s\0' "$file"; fi
      done | sort -z | xargs -0 sha1sum | sha1sum)
}

# Python 3: the interpreters the module is tested on (the oldest and the newest by default, every
# one of the matrix with --all-pythons), each with a venv of its own under .deps/.
VIBREK_PY3_DEFAULT=$(vibrek_matrix python3-default)
VIBREK_PY3_ALL=$(vibrek_matrix python3)
VIBREK_PY3_NEWEST=$(vibrek_matrix python3-newest)

# Parallel jobs of every build (VIBREK_JOBS=N to share the machine).
VIBREK_JOBS="${VIBREK_JOBS:-$(nproc)}"

# The venv in which the module's suite runs under Python 3.X: the test tools, the runtime NumPy and
# the module installed from this clone.
vibrek_py3_venv() { printf '%s' "$VIBREK_DEPS/py$1"; }
# The venv with the build requirements for Python 3.X.
vibrek_py3_build_venv() { printf '%s' "$VIBREK_DEPS/py$1-build"; }
# Where the wheel for Python 3.X is built (its CMake build folder, kept between builds) and put.
vibrek_py3_wheel_build() { printf '%s' "$VIBREK_BUILD/python$1"; }
vibrek_py3_wheel_dir() { printf '%s' "$VIBREK_BUILD/wheels/python$1"; }

# The sanitizer build of the module alone for the newest Python 3 venv (scripts/test-sanitize,
# scripts/fuzz --python3); its interpreter launcher is python3-sanitized there.
VIBREK_SANITIZE_PY3_BUILD="$VIBREK_ROOT/build-sanitize-python$VIBREK_PY3_NEWEST"
vibrek_build_sanitized_python3() {
  vibrek_configure "$VIBREK_SANITIZE_PY3_BUILD" RelWithDebInfo -DVIBREK_SANITIZE=ON \
    -DVIBREK_PYTHON="$(vibrek_py3_venv "$VIBREK_PY3_NEWEST")/bin/python"
  cmake --build "$VIBREK_SANITIZE_PY3_BUILD" --target vibrek_module vibrek_kernel -j "$VIBREK_JOBS"
}
