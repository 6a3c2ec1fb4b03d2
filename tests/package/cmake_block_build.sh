#!/usr/bin/env bash
# Builds a project made of the README's CMake lines (every cmake block under "From C, C++ and
# Fortran", exactly as written) after the lines that make its executable app from the C example,
# against an installed vibrek (-DCMAKE_PREFIX_PATH=PREFIX, as the README's comment says); then runs
# the example's check on app, started with nothing added to the loader's path.
#   cmake_block_build.sh README PREFIX C-EXAMPLE CMAKE GENERATOR C-COMPILER OUT-DIR CHECK-SCRIPT
set -euo pipefail
readme=$1 prefix=$2 example=$3 cmake=$4 generator=$5 cc=$6 out=$7 check=$8

block=$(awk '/^## / { section = ($0 == "## From C, C++ and Fortran") }
             section && /^```cmake$/ { inside = 1; next }
             inside && /^```$/ { inside = 0; next }
             inside { print }' "$readme")
if [ -z "$block" ] || ! grep -q 'find_package(vibrek' <<<"$block"; then
  echo "cmake_block_build.sh: no CMake lines with find_package(vibrek ...) found in $readme" >&2
  exit 1
fi

unset LD_LIBRARY_PATH
rm -rf "$out"
mkdir -p "$out/source"
{
  echo 'cmake_minimum_required(VERSION 3.18)'
  echo 'project(readme_app LANGUAGES C)'
  echo "add_executable(app \"$example\")"
  echo 'target_link_libraries(app PRIVATE m)  # the example calls the math library itself'
  printf '%s\n' "$block"
} >"$out/source/CMakeLists.txt"
echo "+ the project:" && cat "$out/source/CMakeLists.txt"
"$cmake" -S "$out/source" -B "$out/build" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release
"$cmake" --build "$out/build"
"$cmake" -DEXAMPLE="$out/build/app" -P "$check"
