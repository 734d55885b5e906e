#!/bin/sh
# Runs dulko3d on generated scripts of about 10 MB and a quarter of that: one of `point` lines
# into one sketch, one of parameters in chains of 1,000. Prints wall time and peak memory of each
# run and the growth of the time from the quarter to the whole (4 for linear work).
# Usage: script_run.sh <dulko3d> <work folder>
set -eu
tool=$1
work=$2
mkdir -p "$work"
gen() {  # gen <kind> <bytes> <file>
  awk -v kind="$1" -v bytes="$2" 'BEGIN {
    print "dcmd 1"; size = 0; n = 0
    if (kind == "point") print "sketch on XY -> $s"
    while (size < bytes) {
      if (kind == "point") line = sprintf("point $s at (%d, %d)", n % 1000, int(n / 1000))
      else if (n % 1000 == 0) line = sprintf("param p%d = \"1 mm\"", n)
      else line = sprintf("param p%d = \"p%d + 1 mm\"", n, n - 1)
      print line; size += length(line) + 1; n++
    }
  }' > "$3"
}
for kind in point param; do
  for bytes in 2500000 10000000; do
    file="$work/$kind-$bytes.dcmd"
    [ -f "$file" ] || gen "$kind" "$bytes" "$file"
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$tool" run "$file" > /dev/null
    read -r seconds kb < "$work/time.txt"
    echo "$kind $bytes bytes, $(wc -l < "$file") lines: $seconds s, peak $((kb / 1024)) MB"
    eval "t_$bytes=$seconds"
  done
  awk -v a="$t_2500000" -v b="$t_10000000" 'BEGIN { printf "%s growth (4x the lines): %.2f\n", "'"$kind"'", b / a }'
done
