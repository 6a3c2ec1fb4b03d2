#!/usr/bin/env bash
# Runs the pkg-config commands of the README (every sh block under "From C, C++ and Fortran", in
# order), exactly as written, on the examples against an installed vibrek: PREFIX stands for the
# install prefix, app.c and app.f90 for examples/native_spectrum.c and .f90, cc and gfortran for the
# compilers given; then runs the example's check on every program they build (app, app_static and
# app_fortran), each started as a user starts it, with nothing added to the loader's path.
#   pkg_config_build.sh README PREFIX C-EXAMPLE CC CMAKE OUT-DIR CHECK-SCRIPT FORTRAN-EXAMPLE FC
set -euo pipefail
readme=$1 prefix=$2 example=$3 cc=$4 cmake=$5 out=$6 check=$7 fortran_example=$8 fc=$9

block=$(awk '/^## / { section = ($0 == "## From C, C++ and Fortran") }
             section && /^```sh$/ { inside = 1; next }
             inside && /^```$/ { inside = 0; next }
             inside { print }' "$readme")
if [ -z "$block" ] || ! grep -q 'pkg-config' <<<"$block"; then
  echo "pkg_config_build.sh: no pkg-config commands found in $readme" >&2
  exit 1
fi

# Only the installed package, not whatever else the machine has: the README's PKG_CONFIG_PATH comes
# in front of an empty default path.
mkdir -p "$out/empty"
export PKG_CONFIG_LIBDIR="$out/empty"
unset LD_LIBRARY_PATH
cd "$out"
rm -f app app_static app_fortran vibrek_kernel.mod vibrek_kernel.o
cc() { command "$cc" "$@"; }
gfortran() { command "$fc" "$@"; }
while IFS= read -r line; do
  line=${line//PREFIX/$prefix}
  line=${line//app.c/$example}
  line=${line//app.f90/$fortran_example}
  echo "+ $line"
  eval "$line"
done <<<"$block"
for program in app app_static app_fortran; do
  "$cmake" -DEXAMPLE="$out/$program" -P "$check"
done
