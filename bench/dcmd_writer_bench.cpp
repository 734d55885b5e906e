// Writing 10,000 and 100,000 commands of every kind into a transcript, and the text of such
// transcripts. The writer makes each line from its command alone, so the larger run should cost
// about ten times the smaller. The baseline is the bare cost of the same output: copying the
// finished lines into a list and joining them into one text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/linear_growth.h"
#include "serial/script/dcmd_parser.h"
#include "serial/script/dcmd_writer.h"
#include "serial/script/transcript.h"

namespace {

using dulko::doc::Command;

// One line of every command kind, read back into the commands the benchmark writes.
constexpr const char* kLines[] = {
    R"(param width = "10 mm")",
    R"(set param 1024 = "12")",
    R"(rename param 1024 = w2)",
    R"(delete param 1024)",
    R"(dim deg = "45")",
    R"(set dim 1025 = "7")",
    R"(delete dim 1025)",
    R"(sketch on XZ)",
    R"(point 1030 at (0.1, 2))",
    R"(line 1030 from 1031 to 1032)",
    R"(arc 1030 centre 1033 from 1031 to 1032)",
    R"(circle 1030 at (1, 2) radius "r")",
    R"(circle 1030 at (1, 2) radius 2.5)",
    R"(rect 1030 at (-3, 0) width "w" height "h")",
    R"(constrain 1030 symmetric 1031 1032 1034)",
    R"(dim 1030 from 1031 to 1032 = "10")",
    R"(construction 1030 1034 on)",
    R"(positions 1030 1031 (0.10000000000000001, 2) 1032 (-1, 3))",
    R"(delete sketch 1030 1034)",
    R"(extrude profile(1030, 0) profile(1030, 2) both "5" all cut 1040 1041)",
    R"(delete feature 1040)",
    R"(plane on XY offset "0" "0" "5" rotate "0" "0" "90")",
    R"(revolve profile(1030, 0) axis 1034 angle "90" join 1040)",
    R"(suppress 1040 on)",
    R"(accept profile 1040)",
    R"(combine join 1040 1041)",
    R"(fillet 1030 at 1031 radius "2")",
    R"(fillet 1030 at 1031 radius 1.5)",
    R"(reverse 1030 1036)",
    R"(mirror 1030 over 1034 1035 1036)",
    R"(trim 1030 1033 at (0.10000000000000001, 2))",
    R"(part)",
    R"(rename part 4 = "Bracket \"A\"")",
    R"(delete part 1050)",
    R"(activate part 1050)",
    R"(frame part 1050 offset "0" "0" "5" rotate "0" "0" "90")",
    R"(sketch on face(1040, 5))",
    R"(accept face 1040)",
    R"(set sketch 1030 on YZ)",
    R"(set sketch 1030 on face(1040, 2))",
    R"(fillet edge(1040, 3) radius "1" edge(1040, 7) radius "2 mm")",
    R"(chamfer edge(1040, 3) distance "0.5")",
    R"(accept edge 1040)",
    R"(rename body 1040 = "Body")",
    R"(polygon 1030 sides 6 at (0, 0) corner (10, 0))",
    R"(slot 1030 from (0, 0) to (20, 0) distance "20" width "5")",
    R"(slot 1030 from (0, 0) to (20, 0.5) width 5)",
    R"(project 1030 face(1040, 1) face(1041, 2))",
    R"(pattern 1030 grid 3 step (10, 0) by 2 step (0, 5) 1034 1035)",
    R"(pattern 1030 ring 6 about 1031 every 60 1034)",
    R"(shell face(1040, 0) face(1040, 5) thickness "2")",
    R"(offset 1030 at (0.5, -0.5) distance "1" 1034 1035)",
    R"(move 1040 offset "0" "0" "5" rotate "0" "0" "90")",
    R"(copy 1040 offset "0" "0" "5" rotate "0" "0" "90")",
    R"(pattern grid count "3" step "10" "0" "0" by "2" step "0" "w" "0" body 1040 1041)",
    R"(pattern circular count "4" axis 1034 every "90" 1042)",
    R"(import asset "abc" "def" file "part.step")",
    R"(mate face(1040, 1) at (1, 2.5, -3) to face(1041, 0) flipped)",
    R"(delete relation 1060)",
    R"(suppress relation 1060 off)",
    R"(material 1040 = "Steel" rgb ff8000)",
    R"(offset relation 1060 = "2")",
    R"(rename feature 1040 = "Boss")",
    R"(duplicate part 1050)",
    R"(sweep profile(1030, 0) path 1036 cut 1040)",
    R"(plane along 1036 reversed at "0.5")",
    R"(thread face(1040, 2) pitch "1.5" length "10" offset "0" left reversed)",
    R"(plane between XY and face(1040, 4))",
    R"(mirror body 1040 1041 about XZ join)",
    R"(canvas asset "img" file "photo.png" on XY at "0" "0" angle "0" width "100" opacity "1")",
    R"(remove body 1040 1041)",
    R"(paste body 1040)",
    R"(cubic 1030 from 1031 via 1033 1034 to 1032)",
    R"(text 1030 "Hi \"there\"" at 1031 height "5" angle "0" font inter bold align centre)",
    R"(set text 1030 1037 "new" font mono bold align left)",
};

// Parses kLines once, on the first call, and keeps the commands in a function-local static, so
// later calls cost a reference. The benchmarks below rely on this: each one that times record()
// calls commands() before its loop, directly or through record(), which keeps the parsing out of
// the timings. The ids in the lines need not exist anywhere, because the commands are only written
// out and not applied to a document.
const std::vector<Command>& commands() {
  static const std::vector<Command> list = [] {
    std::string text = dulko::serial::header() + "\n";
    for (const char* line : kLines) text += std::string(line) + "\n";
    std::vector<Command> out;
    auto script = dulko::serial::parse(text);
    // A failed parse gives an empty list rather than an abort; BM_DcmdWrite notices it by
    // comparing the list's size with that of kLines.
    if (!script) return out;
    for (const auto& statement : script->statements) {
      // A statement that yields no command is left out, so the list can be shorter than kLines but
      // keeps its order.
      if (auto command = dulko::serial::commandOf(statement.command)) out.push_back(std::move(*command));
    }
    return out;
  }();
  return list;
}

// Builds a transcript of count commands by going round the list in order. With all 75 lines read,
// 10,000 commands are 133 full rounds and the first 25 lines again, and 100,000 are 1,333 rounds
// and the same 25, so both sizes have nearly the same mix and compare fairly. The index is taken
// modulo the list's size, so a positive count needs a list that is not empty.
dulko::serial::Transcript record(std::int64_t count) {
  const auto& list = commands();
  dulko::serial::Transcript t;
  for (std::int64_t i = 0; i < count; ++i)
    t.recordCommand(list[static_cast<std::size_t>(i) % list.size()], std::nullopt);
  return t;
}

// The bare output: the finished lines copied into a list, then joined into one text.
std::size_t copyLines(const std::vector<std::string>& lines) {
  std::vector<std::string> copy;
  for (const std::string& line : lines) copy.push_back(line);
  // The exact length is summed first, one byte more per line for its newline, so the joining below
  // does not reallocate: "part" and "accept edge 1040" need 5 + 17 = 22 bytes.
  std::size_t size = 0;
  for (const std::string& line : copy) size += line.size() + 1;
  std::string text;
  text.reserve(size);
  for (const std::string& line : copy) {
    text += line;
    text += '\n';
  }
  // The size depends on the joined text and gives the caller a result to hand to DoNotOptimize.
  return text.size();
}

// Reports lines per second. The counter holds the lines of one iteration, and the library
// multiplies it by the iterations and divides by the time: 50 iterations of 10,000 lines in one
// second give 500,000. It reads range(0), so it suits only benchmarks registered with an Arg.
void setRate(benchmark::State& state) {
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DcmdWriteBaseline(benchmark::State& state) {
  // The lines are made ahead of the loop, so only the copying and joining is timed.
  const auto lines = record(state.range(0)).lines;
  for (auto _ : state) benchmark::DoNotOptimize(copyLines(lines));
  setRate(state);
}
BENCHMARK(BM_DcmdWriteBaseline)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DcmdWrite(benchmark::State& state) {
  // A skip raised before the loop keeps its body from running, so a shortened mix of commands is
  // not timed.
  if (commands().size() != sizeof kLines / sizeof kLines[0]) state.SkipWithError("a command line did not read");
  // The transcript is a temporary, so freeing it counts in the time along with recording it.
  for (auto _ : state) benchmark::DoNotOptimize(record(state.range(0)));
  setRate(state);
}
BENCHMARK(BM_DcmdWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Times text() alone, on a transcript recorded once before the loop; BM_DcmdWrite covers the
// recording.
void BM_DcmdTranscriptText(benchmark::State& state) {
  const auto transcript = record(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(transcript.text());
  setRate(state);
  // This further text() call comes after the loop and is not timed.
  state.counters["bytes"] = static_cast<double>(transcript.text().size());
}
BENCHMARK(BM_DcmdTranscriptText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Both sizes timed in the same iteration, each writing its commands and making the text:
// "growth" is the cost of 100,000 over 10,000 (at most 11 for a linear writer), "overBaseline" the
// cost of the larger over the bare copy of its lines.
void BM_DcmdWriteGrowth(benchmark::State& state) {
  // Besides giving the baseline its lines, this call makes commands() parse its list before
  // anything is timed; otherwise the first small run would bear that cost and lower the growth.
  const auto largeLines = record(100000).lines;
  dulko::bench::reportGrowth(
      state, [] { benchmark::DoNotOptimize(record(10000).text()); },
      [] { benchmark::DoNotOptimize(record(100000).text()); },
      [&] { benchmark::DoNotOptimize(copyLines(largeLines)); });
}
// The iteration count is fixed instead of being left to the library, since one iteration already
// covers both sizes and the baseline.
BENCHMARK(BM_DcmdWriteGrowth)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
