#!/usr/bin/env bash
# The wheel of this clone in a new, empty venv for Python 3.X, as `scripts/build tool` installed it
# there (BUILD/fresh-venv/python3.X/, with NumPy as its one requirement): the command and the API
# run from it, outside the clone.
#   tests/tool/wheel_in_fresh_venv.sh 3.X BUILD
set -euo pipefail
minor=${1:?usage: wheel_in_fresh_venv.sh 3.X BUILD}
build=${2:?usage: wheel_in_fresh_venv.sh 3.X BUILD}
VIBREK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
venv="$build/fresh-venv/python$minor"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$VIBREK_ROOT/examples/data/elcentro_1940_ns.dat" "$VIBREK_ROOT/tests/data/rsn1044_rot2.at2" .
"$venv/bin/vibrek-spectrum" elcentro_1940_ns.dat rsn1044_rot2.at2 --count 3 \
  --damping 0.02,0.05 --out spectra.csv
test "$(grep -c '^elcentro_1940_ns.dat,0.0[25],' spectra.csv)" = 6
test "$(grep -c '^rsn1044_rot2.at2,0.0[25],' spectra.csv)" = 6
"$venv/bin/vibrek-spectrum" --rotd rsn1044_rot2.at2 elcentro_1940_ns.dat --count 3 \
  --percentiles 0,50,100 --out rotd.csv
test "$(grep -c '^rsn1044_rot2.at2,elcentro_1940_ns.dat,0.05,' rotd.csv)" = 9
grep -q '^# rsn1044_rot2.at2 extended with zeros from 2000 to 2688 samples' rotd.csv
"$venv/bin/python" - <<'PY'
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
assert sd.shape == sa.shape == (2, 3) and sd.dtype == numpy.float32
assert (abs(sa[1] / xsa - 2 ** 0.5) < 1e-6).all()
# One version: the installed distribution's, which the command shows too.
import importlib.metadata
import subprocess
version = importlib.metadata.version('vibrek')
assert vibrek_spectrum.__version__ == version
shown = subprocess.check_output([__import__('sys').prefix + '/bin/vibrek-spectrum', '--version'])
assert shown == ('vibrek-spectrum %s\n' % version).encode(), shown
PY
"$venv/bin/python" -m vibrek_spectrum --help >/dev/null
echo "wheel_in_fresh_venv: the wheel installs and runs under Python $minor"
