#!/usr/bin/env bash
# Runs the pkg-config commands of the README (its first sh block under "From C, C++ and Fortran"),
# exactly as written, on the C example against an installed vibrek: PREFIX stands for the install
# prefix and app.c for examples/native_spectrum.c, cc for the C compiler given; then runs the
# example's check on both programs they build (app and app_static).
#   pkg_config_build.sh README PREFIX EXAMPLE CC CMAKE OUT-DIR CHECK-SCRIPT
set -euo pipefail
readme=$1 prefix=$2 example=$3 cc=$4 cmake=$5 out=$6 check=$7

block=$(awk '/^## From C, C\+\+ and Fortran/ { section = 1 }
             section && /^```sh$/ { inside = 1; next }
             inside && /^```$/ { exit }
             inside { print }' "$readme")
if [ -z "$block" ] || ! grep -q 'pkg-config' <<<"$block"; then
  echo "pkg_config_build.sh: no pkg-config commands found in $readme" >&2
  exit 1
fi

# Only the installed package, not whatever else the machine has: the README's PKG_CONFIG_PATH comes
# in front of an empty default path.
mkdir -p "$out/empty"
export PKG_CONFIG_LIBDIR="$out/empty"
cd "$out"
rm -f app app_static
cc() { "$cc" "$@"; }
while IFS= read -r line; do
  line=${line//PREFIX/$prefix}
  line=${line//app.c/$example}
  echo "+ $line"
  eval "$line"
done <<<"$block"
for program in app app_static; do
  "$cmake" -DEXAMPLE="$out/$program" -P "$check"
done
