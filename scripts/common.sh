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
