#!/usr/bin/env bash
# The wheel of this clone (pip wheel .) in a new, empty venv for Python 3.X: it installs with its
# one requirement, NumPy (the NumPy of scripts/setup's venv for that interpreter, from the wheel it
# saved in .deps/wheels/), and the command and the API run from it, outside the clone.
#   tests/tool/wheel_in_fresh_venv.sh 3.X
# The wheel is built by the pinned build requirements of .deps/py3.X-build/ (no build isolation,
# which would fetch them again). Exit status 77 (a skip for CTest) when that venv was not set up.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
minor=${1:?usage: wheel_in_fresh_venv.sh 3.X}
build=$(vibrek_py3_build_venv "$minor")
wheels="$VIBREK_DEPS/wheels/py$minor"
if [ ! -f "$build/.vibrek-stamp" ] || ! ls "$wheels"/numpy-*.whl >/dev/null 2>&1; then
  echo "wheel_in_fresh_venv: no venvs for Python $minor (scripts/setup makes them)" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/python" -m pip wheel -q --disable-pip-version-check --no-build-isolation --no-deps \
  -w "$work/wheel" "$VIBREK_ROOT"
"$build/bin/python" -c 'import sys; print(sys.base_prefix)' >/dev/null
py=$(readlink -f "$build/bin/python")
"$py" -m venv "$work/venv"
"$work/venv/bin/python" -m pip install -q --disable-pip-version-check --no-index \
  --find-links "$wheels" --find-links "$work/wheel" vibrek
cd "$work"
cp "$VIBREK_ROOT/examples/data/elcentro_1940_ns.dat" "$VIBREK_ROOT/tests/data/rsn1044_rot2.at2" .
"$work/venv/bin/vibrek-spectrum" elcentro_1940_ns.dat rsn1044_rot2.at2 --count 3 \
  --damping 0.02,0.05 --out spectra.csv
test "$(grep -c '^elcentro_1940_ns.dat,0.0[25],' spectra.csv)" = 6
test "$(grep -c '^rsn1044_rot2.at2,0.0[25],' spectra.csv)" = 6
"$work/venv/bin/vibrek-spectrum" --rotd rsn1044_rot2.at2 elcentro_1940_ns.dat --count 3 \
  --percentiles 0,50,100 --out rotd.csv
test "$(grep -c '^rsn1044_rot2.at2,elcentro_1940_ns.dat,0.05,' rotd.csv)" = 9
grep -q '^# rsn1044_rot2.at2 extended with zeros from 2000 to 2688 samples' rotd.csv
"$work/venv/bin/python" - <<'PY'
import numpy
import vibrek
import vibrek_spectrum

print('numpy', numpy.__version__, 'in', vibrek_spectrum.__file__)
record = vibrek_spectrum.read_record('rsn1044_rot2.at2')
periods = numpy.array([0.1, 1.0, 3.0], numpy.float32)
sd, sa = vibrek_spectrum.peaks(record.acc, record.dt, periods, 0.05)
xsd, xsa, _, _ = vibrek.pcn05(record.acc.size, periods.size, record.dt, 0.05, periods, record.acc)
assert (sd.view(numpy.uint32) == xsd.view(numpy.uint32)).all()
assert (sa.view(numpy.uint32) == xsa.view(numpy.uint32)).all()
assert vibrek_spectrum.__file__.startswith(__import__('sys').prefix)
# RotD of the record with itself: the motion along 45 degrees, its RotD100 sqrt(2) times the peak.
sd, sa = vibrek_spectrum.rotd(record.acc, record.acc, record.dt, periods)
assert sd.shape == sa.shape == (3, 3) and sd.dtype == numpy.float32
assert (abs(sa[2] / xsa - 2 ** 0.5) < 1e-6).all()
PY
"$work/venv/bin/python" -m vibrek_spectrum --help >/dev/null
echo "wheel_in_fresh_venv: the wheel installs and runs under Python $minor"
