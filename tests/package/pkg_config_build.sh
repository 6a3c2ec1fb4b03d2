#!/usr/bin/env bash
# Builds the C example against an installed vibrek with nothing but what pkg-config says, and runs
# the example's check on it:
#   shared   cc native_spectrum.c $(pkg-config --cflags --libs vibrek), run through the rpath
#   static   cc -static native_spectrum.c $(pkg-config --static --cflags --libs vibrek)
#   pkg_config_build.sh shared|static PKG-CONFIG CC CMAKE PKGCONFIG-DIR EXAMPLES-DIR OUT-DIR
#                       CHECK-SCRIPT
set -euo pipefail
mode=$1 pkg_config=$2 cc=$3 cmake=$4 pc_dir=$5 examples=$6 out=$7 check=$8

# Only the installed package, not whatever else the machine has.
export PKG_CONFIG_LIBDIR=$pc_dir PKG_CONFIG_PATH=
mkdir -p "$out"
exe="$out/native_spectrum_$mode"
case "$mode" in
  shared)
    libdir=$("$pkg_config" --variable=libdir vibrek)
    # shellcheck disable=SC2046
    "$cc" -ffp-contract=off -o "$exe" "$examples/native_spectrum.c" \
      $("$pkg_config" --cflags --libs vibrek) -lm -Wl,-rpath,"$libdir"
    ;;
  static)
    # shellcheck disable=SC2046
    "$cc" -static -ffp-contract=off -o "$exe" "$examples/native_spectrum.c" \
      $("$pkg_config" --static --cflags --libs vibrek)
    ;;
  *) echo "usage: pkg_config_build.sh shared|static ..." >&2; exit 2 ;;
esac
"$cmake" -DEXAMPLE="$exe" -P "$check"
