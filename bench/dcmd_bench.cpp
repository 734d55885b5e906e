// Reading command scripts of 10,000 and 100,000 lines that mix every command kind with
// directives, comments and blank lines. The reader makes one pass, so the larger script should cost
// about ten times the smaller. The baseline is the bare pass over the same text: splitting it
// into lines and copying each line, which every reader has to do at least.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>

#include "bench/linear_growth.h"
#include "serial/script/dcmd_parser.h"

namespace {

// One line of every command kind and a few of the other statements.
constexpr const char* kLines[] = {
    R"(param "wall thickness" deg = "2 * pi" -> $p)",
    R"(set param $p = "3 mm")",
    R"(rename param $p = width)",
    R"(delete param 1025.9)",
    R"(dim num = "4" -> $d)",
    R"(set dim $d = "5")",
    R"(delete dim $d)",
    R"(sketch on XZ -> $s)",
    R"(point $s at (1.5, -2) -> $p)",
    R"(line $s from $a to 1030 -> $l)",
    R"(arc $s centre $c from $a to $b)",
    R"(circle $s at (0, 0) radius "r" -> $c, $ctr)",
    R"(circle $s at (1, 2) radius 3.5)",
    R"(rect $s at (0, 0) width "w" height "h" -> $r)",
    R"(constrain $s symmetric $a $b $l)",
    R"(dim $s angle $l1 $l2 = "30 deg" -> $d)",
    R"(construction $s $l on)",
    R"(positions $s $a (1, 2) 1030 (3, 4))",
    R"(delete sketch $s $l)",
    R"(extrude profile($s, 0) profile ($s, 1) distance "10" cut $b1 $b2 -> $e)",
    R"(delete feature $e)",
    R"(plane on XY offset "0" "0" "5" rotate "0" "0" "0" -> $pl)",
    R"(revolve profile ($s, 0) axis $l angle "360" join $b)",
    R"(suppress $e on)",
    R"(accept profile $e)",
    R"(combine intersect $a $b -> $c)",
    R"(fillet $s at $p radius "2")",
    R"(fillet $s at $p radius 2)",
    R"(reverse $s $arc)",
    R"(mirror $s over $l $a $b -> $m1, $m2)",
    R"(trim $s $l at (1, 1))",
    R"(part -> $part)",
    R"(rename part $part = "Part two")",
    R"(delete part $part)",
    R"(activate part 4)",
    R"(frame part $part offset "1" "2" "3" rotate "0" "0" "90")",
    R"(sketch on face ($b, facing (0, 0, 1)) -> $s2)",
    R"(accept face $e)",
    R"(set sketch $s on $pl)",
    R"(set sketch $s on face ($b, 3))",
    R"(fillet edge ($b, 1) radius "1" edge ($b, 2) radius "2 mm" -> $f)",
    R"(chamfer edge ($b, 4) distance "0.5")",
    R"(accept edge $e)",
    R"(rename body $b = Body)",
    R"(polygon $s sides 6 at (0, 0) corner (5, 0))",
    R"(slot $s from (0, 0) to (10, 0) distance "d" width "w")",
    R"(slot $s from (0, 0) to (10, 0) width 2)",
    R"(project $s face ($b, 1) face ($b, 2))",
    R"(pattern $s grid 3 step (5, 0) by 2 step (0, 5) $a $b)",
    R"(pattern $s ring 6 about $c every 60 $a)",
    R"(shell face ($b, 0) face ($b, 5) thickness "1")",
    R"(offset $s at (1, 1) distance "2" $l1 $l2)",
    R"(move $b offset "1" "0" "0" rotate "0" "0" "45")",
    R"(copy $b offset "1" "0" "0" rotate "0" "0" "0" -> $b2)",
    R"(pattern grid count "3" step "10" "0" "0" body $b)",
    R"(pattern circular count "4" axis $ax every "90" $e)",
    R"(import asset "dig" "src" file "part.step" -> $i)",
    R"(mate face ($a, 1) to face ($b, 2) at (0, 0, 1) flipped -> $m)",
    R"(delete relation $m)",
    R"(suppress relation $m off)",
    R"(material $b = steel rgb a0B1c2)",
    R"(offset relation $m = "2 mm")",
    R"(rename feature $e = "My extrude")",
    R"(duplicate part $part -> $p2)",
    R"(sweep profile ($s, 0) path $path cut $b)",
    R"(plane along $path reversed at "0.5")",
    R"(thread face ($b, 3) pitch "1.5" length "10" offset "0" left reversed)",
    R"(plane between XY and face ($b, 2))",
    R"(mirror body $b1 $b2 about XZ join)",
    R"(canvas asset "dig" file "img.png" on face ($b, 0) width "50" at "1" "2" opacity "0.5" angle "9")",
    R"(remove body $b $c)",
    R"(paste body $b -> $copy)",
    R"(cubic $s from $a via $c1 $c2 to $b)",
    R"(text $s "Hello" at $p height "5" angle "15" font jetbrainsmono bold align centre)",
    R"(set text $s $t "New" regular align right)",
    R"(extrude profile ($s, 0) both to face ($b, 2) to XZ)",
    R"(extrude profile ($s, 0) symmetric "8" intersect $b)",
    R"(extrude profile ($s, 0) all reversed)",
    R"(import "parts/bracket.step" -> $i)",
    R"(canvas "logo.png" on XY)",
    R"(!pump)",
    R"(!assert bbox $b ~= (10, 20, 30.5) tol 0.01)",
    R"(!assert face $b facing (0, 0, -1) area ~= 100)",
    R"(begin_group)",
    R"(end_group)",
    R"(input body $base)",
    R"(# a comment line)",
    R"()",
};

std::string makeScript(std::int64_t lines) {
  std::string text = "dcmd 1\n";
  const std::size_t n = sizeof kLines / sizeof kLines[0];
  for (std::int64_t i = 1; i < lines; ++i) {
    text += kLines[static_cast<std::size_t>(i) % n];
    text += '\n';
  }
  return text;
}

// The bare pass: every line found and copied once.
std::size_t splitLines(std::string_view text) {
  std::size_t bytes = 0;
  std::string line;
  std::size_t start = 0;
  while (start <= text.size()) {
    const void* feed = std::memchr(text.data() + start, '\n', text.size() - start);
    const std::size_t end = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) : text.size();
    line.assign(text.substr(start, end - start));
    bytes += line.size();
    start = end + 1;
  }
  return bytes;
}

void BM_DcmdBaselineSplit(benchmark::State& state) {
  const std::string text = makeScript(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(splitLines(text));
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DcmdBaselineSplit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DcmdParse(benchmark::State& state) {
  const std::string text = makeScript(state.range(0));
  for (auto _ : state) {
    auto script = dulko::serial::parse(text);
    if (!script.ok()) state.SkipWithError(script.error->message.c_str());
    benchmark::DoNotOptimize(script);
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DcmdParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Both sizes timed in the same iteration: "growth" is the cost of 100,000 lines over the cost of
// 10,000 (at most 11 for a linear reader), "overBaseline" the cost of the larger parse over the
// bare pass on the same text.
void BM_DcmdGrowth(benchmark::State& state) {
  // The records of the smaller script take some 15 MiB, those of the larger some 150 MiB.
  const std::string small = makeScript(10000);
  const std::string large = makeScript(100000);
  dulko::bench::reportGrowth(
      state, [&] { benchmark::DoNotOptimize(dulko::serial::parse(small)); },
      [&] { benchmark::DoNotOptimize(dulko::serial::parse(large)); },
      [&] { benchmark::DoNotOptimize(splitLines(large)); });
}
BENCHMARK(BM_DcmdGrowth)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
