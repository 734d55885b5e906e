#!/usr/bin/env bash
# The demo: examples/plate.dcmd through dulko3d, with its STL, STEP, project folder and report
# written into one folder. Prints the report, then one closing line with the verdict and the
# paths of what it wrote; exits with the tool's status.
#   usage: scripts/demo.sh <dulko3d> <output folder>
set -u
if (($# != 2)); then
  echo "usage: scripts/demo.sh <dulko3d> <output folder>" >&2
  exit 2
fi
tool=$1
out=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The tool writes the document into the folder it is given; it makes only the assets folder.
mkdir -p "$out/plate.dulko" || exit 2
"$tool" run "$root/examples/plate.dcmd" --save "$out/plate.dulko/document.json" \
  --stl "$out/plate.stl" --step "$out/plate.step" > "$out/plate.report"
status=$?
cat "$out/plate.report"
# The report's second line is the verdict; a failed save or export prints no report at all.
verdict=$(sed -n 2p "$out/plate.report")
if ((status == 0)); then
  echo "demo: $verdict; STL $out/plate.stl, STEP $out/plate.step, project $out/plate.dulko, report $out/plate.report"
else
  echo "demo: failed with exit status $status${verdict:+ ($verdict)}; the lines above say why"
fi
exit $status
