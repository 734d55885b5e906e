// The dulko3d command line: arguments and exit statuses, stored reports, checking and updating,
// the project folder written by --save and read by describe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/temp_folder.h"
#include "tool/cli.h"

namespace dulko::cli {
namespace {

namespace fs = std::filesystem;

// Holds the stored scripts, each .dcmd with its expected .report of the same stem beside it.
// StoredReportsMatch walks the whole folder, so a script added here needs a report too.
const fs::path kReports = fs::path(DULKO_TOOL_TESTS) / "reports";

// What one command line gave back. The status starts at -1, which no case here expects, so a
// status that was never set cannot pass for a result.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the tool's main inside the test process, with its two outputs collected in strings. State
// the process keeps therefore carries over from one call to the next, which
// StepBytesDoNotDependOnEarlierExports relies on.
Outcome call(const std::vector<std::string>& args) {
  Outcome o;
  o.status = main(args, o.out, o.err);
  return o;
}

// Uses EXPECT because a fatal ASSERT can only stand in a function that returns void. After a
// failed read the caller goes on with whatever text holds, and the test is already marked as
// failed.
std::string slurp(const fs::path& path) {
  std::string text;
  EXPECT_TRUE(readFile(path.string(), text)) << path;
  return text;
}

// Binary mode keeps line ends exactly as given, which the "\r\n" case of --check needs. The
// temporary stream closes at the end of the statement, so the bytes are written before the next
// call reads them. The folder must already exist.
void spill(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The full usage text, character for character. A new or renamed option has to be changed here as
// well, since every refusal of an argument ends with this text.
const std::string kUsage =
    "usage: dulko3d run <script.dcmd> [--save <document.json>]\n"
    "                               [--stl <out.stl>] [--step <out.step>]\n"
    "                               [--body <index>]\n"
    "                               [--check <file>] [--update <file>]\n"
    "       dulko3d describe <project.dulko|document.json> [--check <file>] [--update <file>]\n"
    "       dulko3d --version\n";

// Gives each test its own temporary folder, root, with a copy of box.dcmd in it, so that scripts,
// exports and projects of one test are not seen by another.
class Tool : public test_support::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, not this one. Without this
    // check the copy below would be written under a root that was not set up.
    if (HasFatalFailure()) return;
    spill(root / "box.dcmd", slurp(kReports / "box.dcmd"));
  }
};

// Status 2 stands for a command line that cannot be carried out: bad arguments, or a file that
// cannot be opened or written. Each case pairs the arguments with the status and the start of the
// error text.
TEST_F(Tool, CommandLinesGiveTheirExitStatusAndDiagnostics) {
  const std::string box = at("box.dcmd");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // A refused argument is named, and what to write instead, before the usage.
  auto refused = [](const std::string& why) { return "dulko3d: " + why + "\n" + kUsage; };
  // Starts with the closing quote, so that a case puts the opening quote and the refused value
  // before it: "'abc" + notIndex reads 'abc' is not a body index. For an empty value only the
  // opening quote is added, which gives ''.
  const std::string notIndex = "' is not a body index for --body — write a whole number from 0, as the report numbers "
                               "the bodies";
  const std::string onlyRun = "' belongs to run — describe takes only --check and --update";
  const std::string bodyAlone = refused("'--body' picks the body that --stl or --step writes — give one of them too");
  // Several cases fix which complaint wins. "--colour" as the last word is called unknown, not
  // short of a value, and "--body -1" without an export is refused for its index before it is
  // refused for standing alone. 4294967296 is 2^32, which would become body 0 if it were cut to 32
  // bits. A sign alone does not decide: "+0" is accepted as body 0, while "-0" is refused.
  const std::vector<Case> cases = {
      {{}, 2, kUsage},
      {{"--version"}, 0, ""},
      {{"--help"}, 2, kUsage},
      {{"--version", "run"}, 2, kUsage},
      {{"run"}, 2, kUsage},
      {{"build", box}, 2, kUsage},
      {{"run", box, "--save"}, 2, refused("'--save' needs a value after it")},
      {{"run", box, "--colour", "red"}, 2, refused("'--colour' is not an option — the options are listed below")},
      {{"run", box, "--colour"}, 2, refused("'--colour' is not an option — the options are listed below")},
      {{"describe", box, "--save", at("d.json")}, 2, refused("'--save" + onlyRun)},
      {{"describe", box, "--stl", at("d.stl")}, 2, refused("'--stl" + onlyRun)},
      {{"run", box, "--body", "0"}, 2, bodyAlone},
      {{"run", box, "--body", "abc", "--stl", at("x.stl")}, 2, refused("'abc" + notIndex)},
      {{"run", box, "--body", "1e3", "--stl", at("x.stl")}, 2, refused("'1e3" + notIndex)},
      {{"run", box, "--body", "1x", "--stl", at("x.stl")}, 2, refused("'1x" + notIndex)},
      {{"run", box, "--body", "", "--stl", at("x.stl")}, 2, refused("'" + notIndex)},
      {{"run", box, "--body", "4294967296", "--stl", at("x.stl")}, 2, refused("'4294967296" + notIndex)},
      {{"run", box, "--body", "-1"}, 2, refused("'-1" + notIndex)},
      {{"run", box, "--body", "-1", "--step", at("negative.step")}, 2, refused("'-1" + notIndex)},
      {{"run", box, "--body", "-0", "--stl", at("negative.stl")}, 2, refused("'-0" + notIndex)},
      {{"run", box, "--body", "+0", "--stl", at("x.stl")}, 0, ""},
      {{"run", at("missing.dcmd")}, 2, "cannot open " + at("missing.dcmd") + "\n"},
      {{"describe", root.string()}, 2, "cannot open " + at("document.json") + "\n"},

      {{"run", box, "--save", at("no/such/d.json")}, 2,
       "cannot write " + at("no/such/d.json") + ": the folder " + at("no/such") +
           " does not exist; make it first (the tool makes no folders)\n"},
      {{"run", box, "--update", at("no/such/r.report")}, 2, "cannot write " + at("no/such/r.report") + "\n"},
  };
  for (const Case& c : cases) {
    Outcome o = call(c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(o.status, c.status) << shown << "\n" << o.err;
    // An expected text is compared as a prefix, so what follows it may vary. For an empty
    // expectation the whole error text is taken, so any output at all fails the case.
    EXPECT_EQ(o.err.substr(0, c.err.empty() ? o.err.size() : c.err.size()), c.err) << shown;
    if (c.err.empty()) {
      EXPECT_EQ(o.err, "") << shown;
    }
  }
  // Both the tool version and the schema number are fixed here, so this line has to change
  // together with either of them.
  EXPECT_EQ(call({"--version"}).out, "dulko3d 0.11.4\ndocument schema v45\n");
  // A refused "--body" writes nothing.
  EXPECT_FALSE(fs::exists(root / "negative.step"));
  // The refused cases with "-1" and "-0" have file names of their own because x.stl cannot prove
  // anything here: the accepted "+0" case exports to it.
  EXPECT_FALSE(fs::exists(root / "negative.stl"));
}

// The refusals of "--stl" and "--step" say what is wrong and what to do, and write nothing.
TEST_F(Tool, ExportRefusalsSayWhy) {
  const std::string box = at("box.dcmd");
  // Two squares that do not touch, at x 0 and x 30, are extruded separately, so the script leaves
  // bodies 0 and 1 and index 5 is out of range.
  spill(root / "two.dcmd", "dcmd 1\nsketch on XY -> $s\nrect $s at (0, 0) width \"10\" height \"10\"\n"
                           "rect $s at (30, 0) width \"10\" height \"10\"\nextrude profile ($s, 0) distance \"5\"\n"
                           "extrude profile ($s, 1) distance \"5\"\n!pump\n");
  // A script that only sets a parameter runs without error but leaves no body to export.
  spill(root / "none.dcmd", "dcmd 1\nparam w = \"1\"\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Status 1 means the script ran but does not have the body asked for; status 2 means the target
  // folder is missing. The number of bodies also changes the wording: "2 bodies, numbered 0 to 1"
  // against "1 body, numbered 0".
  const std::vector<Case> cases = {
      {{"run", at("two.dcmd"), "--body", "5", "--stl", at("x.stl")}, 1,
       "cannot export: there is no body 5; the script left 2 bodies, numbered 0 to 1 as the report's bodies "
       "section lists them\n"},
      {{"run", box, "--body", "1", "--step", at("x.step")}, 1,
       "cannot export: there is no body 1; the script left 1 body, numbered 0 as the report's bodies section "
       "lists them\n"},
      {{"run", at("none.dcmd"), "--step", at("x.step")}, 1,
       "cannot export: the script left no bodies, so there is nothing to write; build a body before the script "
       "ends\n"},
      {{"run", box, "--stl", at("nodir/x.stl")}, 2,
       "cannot write " + at("nodir/x.stl") + ": the folder " + at("nodir") +
           " does not exist; make it first (the tool makes no folders)\n"},
      {{"run", box, "--step", at("no/such/x.step")}, 2,
       "cannot write " + at("no/such/x.step") + ": the folder " + at("no/such") +
           " does not exist; make it first (the tool makes no folders)\n"},
  };
  for (const Case& c : cases) {
    Outcome o = call(c.args);
    EXPECT_EQ(o.status, c.status) << c.args.back();
    EXPECT_EQ(o.err, c.err) << c.args.back();
    // A refused export also keeps the report back, so the output stays empty and the reason stands
    // alone in the error text.
    EXPECT_EQ(o.out, "") << c.args.back();
  }
  EXPECT_FALSE(fs::exists(root / "x.stl"));
  EXPECT_FALSE(fs::exists(root / "x.step"));
  EXPECT_FALSE(fs::exists(root / "nodir"));
}

// A body whose finest deflection lies above the 0.05 mm of "--stl" (a 6 m beam: 0.061 mm) is
// exported at its floor, said in one line, and its STEP is written too.
TEST_F(Tool, ALargeBodyIsExportedAtItsFloor) {
  spill(root / "beam.dcmd", "dcmd 1\nsketch on XY -> $s\nrect $s at (0, 0) width \"6000\" height \"20\"\n"
                            "extrude profile ($s, 0) distance \"10\"\n!pump\n");
  Outcome o = call({"run", at("beam.dcmd"), "--stl", at("beam.stl"), "--step", at("beam.step")});
  EXPECT_EQ(o.status, 0) << o.err;
  // The coarser mesh is a notice and not a failure: it goes to the error text while the status
  // stays 0. The whole text is compared, so this one line must be all there is.
  EXPECT_EQ(o.err, "body 0 (1045) is exported to STL at deflection 0.061 mm, the finest it can be meshed at "
                   "(0.05 mm is finer)\n");
  std::string stl, step;
  ASSERT_TRUE(readFile(at("beam.stl"), stl));
  ASSERT_TRUE(readFile(at("beam.step"), step));
  // A binary STL has an 80-byte header, a 4-byte triangle count and 50 bytes for each triangle. A
  // shorter file has to stop the test here, because the next lines read the byte at index 80.
  ASSERT_GE(stl.size(), 84u);
  // Only the lowest byte of the little-endian count is read, which is enough below 256 triangles.
  // The cast keeps a count above 127 from turning negative where char is signed. Twelve triangles
  // give 84 + 50 * 12 = 684 bytes.
  EXPECT_EQ(stl.size(), 84 + 50 * std::size_t{static_cast<unsigned char>(stl[80])});
  EXPECT_EQ(stl[80], 12);  // a box meshes as two triangles a side
  EXPECT_NE(step.find("MANIFOLD_SOLID_BREP"), std::string::npos);

  // With a body that meshes at 0.05 mm beside it, each body keeps its own deflection in one file.
  spill(root / "both.dcmd", "dcmd 1\nsketch on XY -> $s\nrect $s at (0, 0) width \"6000\" height \"20\"\n"
                            "rect $s at (0, 100) width \"10\" height \"10\"\nextrude profile ($s, 0) distance \"10\"\n"
                            "extrude profile ($s, 1) distance \"10\"\n!pump\n");
  o = call({"run", at("both.dcmd"), "--stl", at("both.stl")});
  EXPECT_EQ(o.status, 0) << o.err;
  // Only the body that misses 0.05 mm is told about. The small box, body 1, meshes finely enough
  // and must not be mentioned.
  EXPECT_EQ(o.err.find("body 1"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("body 0 ("), std::string::npos) << o.err;
  ASSERT_TRUE(readFile(at("both.stl"), stl));
  // Two boxes of 12 triangles each share one file with a single header and count: 84 + 50 * 24 =
  // 1284 bytes.
  EXPECT_EQ(stl.size(), 84u + 50u * 24u);
  EXPECT_EQ(static_cast<unsigned char>(stl[80]), 24);
}

// The STEP of "--step" does not depend on what was exported before in the process: the example
// of patterns checks a STEP of one body before the end, and gives the bytes it gives without.
TEST_F(Tool, StepBytesDoNotDependOnEarlierExports) {
  std::string script;
  ASSERT_TRUE(readFile((fs::path(DULKO_TOOL_TESTS) / "../../examples/patterns.dcmd").string(), script));
  // Guards the test itself. If the example lost this line, both scripts would be the same and
  // equal bytes would prove nothing.
  ASSERT_NE(script.find("!assert step body 2"), std::string::npos);
  std::string without;
  std::size_t from = 0;
  // Cuts the script into lines that keep their newline: for "a\nb\n" the pieces are "a\n" and
  // "b\n". Text after the last newline is not copied, so the two scripts differ in nothing but the
  // dropped lines only while the example ends with a newline.
  for (std::size_t end = script.find('\n'); end != std::string::npos; from = end + 1, end = script.find('\n', from)) {
    const std::string line = script.substr(from, end + 1 - from);
    // With a start position of 0, rfind can match only at the beginning of the line, so this tests
    // for a prefix.
    if (line.rfind("!assert step", 0) != 0) without += line;
  }
  spill(root / "without.dcmd", without);
  spill(root / "with.dcmd", script);
  Outcome plain = call({"run", at("without.dcmd"), "--step", at("without.step")});
  Outcome checked = call({"run", at("with.dcmd"), "--step", at("with.step")});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(checked.status, 0) << checked.err;
  // The two runs have different script and output paths, so equal bytes also mean that neither
  // path finds its way into the STEP.
  EXPECT_EQ(slurp(root / "with.step"), slurp(root / "without.step"));
}

// With --check the status tells whether the report matches, not how the script ended. The stored
// scripts that fail an assert or do not parse therefore give 0 here, although a plain run of them
// gives 1.
TEST_F(Tool, StoredReportsMatch) {
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(kReports)) {
    if (entry.path().extension() != ".dcmd") continue;
    // The path is copied first because replace_extension changes the path it is called on.
    fs::path stored = fs::path(entry.path()).replace_extension(".report");
    Outcome o = call({"run", entry.path().string(), "--check", stored.string()});
    EXPECT_EQ(o.status, 0) << entry.path() << "\n" << o.err;
    EXPECT_EQ(o.out, stored.filename().string() + ": report matches\n");
    ++checked;
  }
  // Keeps the test from passing on an empty or wrongly placed folder, where the loop would check
  // nothing.
  EXPECT_GE(checked, 6);
}

// A project saved by run and read back by describe reports the same document, bodies and
// meshes: the meshes a run made edit after edit equal those made at once after a load.
TEST_F(Tool, RunAndDescribeOfTheSameScriptReportAlike) {
  // The plate example is added to the stored scripts, so the round trip also covers a script from
  // outside the reports folder.
  std::vector<fs::path> scripts{fs::path(DULKO_TOOL_TESTS) / "../../examples/plate.dcmd"};
  for (const auto& entry : fs::directory_iterator(kReports)) {
    if (entry.path().extension() == ".dcmd") scripts.push_back(entry.path());
  }
  // From the document section on; run alone lists what each line minted.
  auto body = [](const std::string& report) {
    // Cuts out the part both commands share. The header is left off because it names the command
    // and the file, and the list of minted things because describe has none. A report without a
    // document section gives an empty string, which the loop takes as a reason to skip the script.
    const std::size_t from = report.find("\ndocument:");
    const std::size_t to = report.find("\nminted:");
    return from == std::string::npos ? std::string() : report.substr(from, to == std::string::npos ? to : to - from);
  };
  int compared = 0;
  for (const fs::path& script : scripts) {
    const std::string name = script.stem().string();
    // The folder has to be there before the run, since --save refuses a path whose folder does not
    // exist.
    fs::create_directories(root / (name + ".dulko"));
    const std::string saved = at(name + ".dulko/document.json");
    Outcome ran = call({"run", script.string(), "--save", saved});
    if (!fs::exists(saved) || body(ran.out).empty()) continue;  // a script that does not parse
    Outcome described = call({"describe", at(name + ".dulko")});
    EXPECT_EQ(described.status, 0) << name << "\n" << described.err;
    EXPECT_EQ(body(described.out), body(ran.out)) << name;
    ++compared;
  }
  // Scripts may be skipped above, so a minimum is set; otherwise a --save that wrote nothing would
  // skip them all and still pass.
  EXPECT_GE(compared, 4);
}

// Without --check or --update the report is printed as it is, and a failed verdict also gives
// status 1 and one line that starts with the script's path and the place in it.
TEST_F(Tool, PrintModeAddsOneLocatedLineForAFailedVerdict) {
  struct Case {
    std::string script, err;
  };
  // The refusal is given without a newline because more text may follow it on the line; the other
  // two are complete lines. A parse error has line and column, as in ":3:25:", the others only the
  // line.
  for (const Case& c : {Case{"refused.dcmd", ":6: refused: lost-reference: no profile 3 in this sketch"},
                        Case{"assert_failed.dcmd",
                             ":7: assert failed: bbox axis 2: expected 31 (tol 0.0001), got 30\n"},
                        Case{"parse_error.dcmd", ":3:25: parse error: expected a quoted expression\n"}}) {
    std::string path = (kReports / c.script).string();
    Outcome o = call({"run", path});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, slurp(fs::path(path).replace_extension(".report")));
    EXPECT_EQ(o.err.substr(0, path.size() + c.err.size()), path + c.err);
    // The first newline is the last character, so there is exactly one line. An empty text would
    // pass this too, since npos equals 0 - 1, but the comparison above has already failed it.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
  }
}

TEST_F(Tool, UpdateWritesTheReportWhateverTheVerdictAndCheckReadsItBack) {
  std::string script = (kReports / "assert_failed.dcmd").string();
  // When both options are given, --update wins: the file named by --check does not exist, and
  // nothing complains about it. The status is 0 although the script's assert fails, because
  // writing the report is what was asked for.
  Outcome written = call({"run", script, "--check", at("ignored"), "--update", at("a.report")});
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.out, "wrote " + at("a.report") + "\n");
  EXPECT_EQ(slurp(root / "a.report"), slurp(kReports / "assert_failed.report"));
  // A stored report with other line ends and final newlines still matches; the last --check holds.
  spill(root / "crlf.report", slurp(root / "a.report") + "\r\n\n\r");
  // The file of the first --check does not exist. If it were used, the call would end with status
  // 1, as the missing report below does.
  Outcome checked = call({"run", script, "--check", at("nothing"), "--check", at("crlf.report")});
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.out, "crlf.report: report matches\n");

  // A missing report is a failed check, status 1, and the text gives the full command that would
  // create it, with the paths as they were typed.
  Outcome missing = call({"run", at("box.dcmd"), "--check", at("none.report")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, at("none.report") + ": no such report to check against.\n  Write it with:\n    dulko3d run " +
                             at("box.dcmd") + " --update " + at("none.report") + "\n");
}

// The difference text for stored reports that differ in one place or several.
TEST(ToolCheck, DifferencesShowAWindowAroundTheFirstChange) {
  // Thirteen short lines leave room for a change at the start, in the middle and at the end, with
  // lines outside the window of two before and two after.
  const std::string fresh = "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\nl11\nl12\nl13\n";
  const std::string tail = "\n  Rewrite with:\n    dulko3d run in.dcmd --update dir/r.report\n";
  struct Case {
    std::string stored, err;
  };
  const std::vector<Case> cases = {
      {"x1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\nl11\nl12\nl13\n",
       "r.report: the report changed\n\n  - x1\n  + l1\n    l2\n    l3\n" + tail},
      {"l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nx10\nl11\nl12\nl13\n",
       "r.report: the report changed\n\n    l8\n    l9\n  - x10\n  + l10\n    l11\n    l12\n" + tail},
      {"l1\nl2\nl3\nl4\nx5\nl6\nl7\nl8\nl9\nl10\nl11\nl12\nx13\n",
       "r.report: the report changed\n\n    l3\n    l4\n  - x5\n  + l5\n    l6\n    l7\n\n  1 more line(s) differ "
       "elsewhere." + tail},
      {"l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\nl11\n",
       "r.report: the report changed\n\n    l10\n    l11\n  + l12\n  + l13\n" + tail},
      {"l1\nl2\n\nl4\nx5\n", "r.report: the report changed\n\n    l1\n    l2\n  - \n  + l3\n    l4\n  - x5\n  + l5\n\n"
                             "  8 more line(s) differ elsewhere." + tail},
  };
  // This test has no fixture, so it makes its own folder. The process id in the name keeps test
  // processes running at the same time apart.
  const fs::path dir = fs::temp_directory_path() / ("dulko-check-" + std::to_string(::getpid()));
  fs::create_directories(dir / "dir");
  for (const Case& c : cases) {
    spill(dir / "dir" / "r.report", c.stored);
    std::string out, err;
    std::string check = (dir / "dir" / "r.report").string();
    Verdict ok;
    // Calls the comparison directly with a made-up report, so no script is run and "in.dcmd" only
    // appears in the rewrite hint. The default verdict is passed in, and the difference alone
    // makes the status 1.
    int status = emit(fresh, "in.dcmd", check, "", Mode::run, ok, out, err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "");
    std::string expected = c.err;
    // The expected texts hold the short "dir/r.report", 12 characters, where the message gives the
    // full path. The first line names only "r.report", so the search finds the one in the hint.
    std::size_t cut = expected.find("dir/r.report");
    expected.replace(cut, 12, check);
    EXPECT_EQ(err, expected) << c.stored;
  }
  fs::remove_all(dir);
}

TEST_F(Tool, SavedProjectWithAnImportDescribesItselfAgain) {
  // A STEP file of one box, then a script that imports it beside a box of its own.
  ASSERT_EQ(call({"run", at("box.dcmd"), "--step", at("box.step")}).status, 0);
  spill(root / "import.dcmd", "dcmd 1\nimport \"box.step\" -> $i\n!pump\n!assert bodies == 1\n");
  // The project folder must exist before --save, but the assets folder inside it is made by the
  // save itself.
  fs::create_directories(root / "p.dulko");
  Outcome saved = call({"run", at("import.dcmd"), "--save", at("p.dulko/document.json")});
  ASSERT_EQ(saved.status, 0) << saved.err << saved.out;

  std::vector<std::string> extensions;
  for (const auto& entry : fs::directory_iterator(root / "p.dulko" / "assets")) {
    extensions.push_back(entry.path().extension().string());
  }
  // A directory is listed in no fixed order, so the extensions are sorted before they are
  // compared. The one import leaves two assets, a .brep and a .step.
  std::sort(extensions.begin(), extensions.end());
  EXPECT_EQ(extensions, (std::vector<std::string>{".brep", ".step"}));

  // Entries that cannot name an asset are skipped: a link, a folder, a name that is no digest.
  fs::create_symlink(root / "box.step", root / "p.dulko" / "assets" / (std::string(64, 'a') + ".step"));
  // The name has the length and letters of a digest and the right extension, so only its being a
  // folder can rule it out.
  fs::create_directories(root / "p.dulko" / "assets" / (std::string(64, 'b') + ".brep"));
  spill(root / "p.dulko" / "assets" / "../../notes.txt", "x");
  spill(root / "p.dulko" / "assets" / "readme", "not an asset");

  Outcome described = call({"describe", at("p.dulko")});
  EXPECT_EQ(described.status, 0) << described.err;
  // These 33 characters are the header with the last part of the path, the verdict "ok", an empty
  // line and the first two letters of the document section.
  EXPECT_EQ(described.out.substr(0, 33), "dreport 1 describe p.dulko\nok\n\ndo");
  EXPECT_NE(described.out.find("\n  import "), std::string::npos);
  EXPECT_NE(described.out.find("    file: box.step\n"), std::string::npos);
  EXPECT_NE(described.out.find("    source: "), std::string::npos);
  EXPECT_NE(described.out.find("\nbodies 1:\n"), std::string::npos) << described.out;
  EXPECT_EQ(described.out.find("minted:"), std::string::npos);
  // Named by its document, the project reads the same assets, beside it.
  Outcome direct = call({"describe", at("p.dulko/document.json")});
  EXPECT_EQ(direct.status, 0) << direct.err;
  EXPECT_EQ(direct.err, "");
  // The header lines differ, since one names p.dulko and the other document.json, so both reports
  // are compared from their first newline on.
  EXPECT_EQ(direct.out.substr(direct.out.find('\n')), described.out.substr(described.out.find('\n')));

  // Without its assets the document still loads, but the import has nothing to build from.
  fs::remove_all(root / "p.dulko" / "assets");
  // Nor can it be saved again: an asset it names has no bytes, and no file is written.
  spill(root / "reload.dcmd", "dcmd 1\n!load\n" + slurp(root / "p.dulko" / "document.json") + "\n!end_load\n");
  // The target folder exists, so the save cannot be refused for a missing folder, and it can be
  // checked for emptiness afterwards.
  fs::create_directories(root / "again");
  Outcome resaved = call({"run", at("reload.dcmd"), "--save", at("again/document.json")});
  EXPECT_EQ(resaved.status, 2);
  EXPECT_EQ(resaved.err.substr(0, 38), "cannot save: the document names asset ");
  EXPECT_NE(resaved.err.find(", whose bytes the engine does not hold\n"), std::string::npos) << resaved.err;
  EXPECT_TRUE(fs::is_empty(root / "again"));
  // With --update, status 0 says only that the report was written. What the missing assets did has
  // to be read from the error text and from the report.
  Outcome bare = call({"describe", at("p.dulko"), "--update", at("bare.report")});
  EXPECT_EQ(bare.status, 0);
  // Each missing asset is told with the place it was looked for.
  EXPECT_EQ(bare.err.substr(0, at("p.dulko").size() + 27), at("p.dulko") + ": the document names asset ") << bare.err;
  EXPECT_NE(bare.err.find(", but no file " + at("p.dulko/assets") + "/"), std::string::npos) << bare.err;
  EXPECT_EQ(slurp(root / "bare.report").find("\nbodies 1:\n"), std::string::npos);

  // A trailing separator keeps the path as typed: the header names no file.
  Outcome slash = call({"describe", at("p.dulko") + "/"});
  EXPECT_EQ(slash.out.substr(0, 20), "dreport 1 describe \n");
}

// A project gets an assets folder only when its document names assets, and box.dcmd imports
// nothing. The same call also writes an STL, so both outputs of one run are checked together.
TEST_F(Tool, ADocumentWithoutAssetsGetsNoAssetsFolder) {
  fs::create_directories(root / "q");
  ASSERT_EQ(call({"run", at("box.dcmd"), "--save", at("q/document.json"), "--stl", at("q/box.stl")}).status, 0);
  EXPECT_TRUE(fs::exists(root / "q" / "document.json"));
  EXPECT_FALSE(fs::exists(root / "q" / "assets"));
  // The box is again 12 triangles, so the file has 684 bytes.
  EXPECT_EQ(fs::file_size(root / "q" / "box.stl"), 84u + 50u * 12u);
  Outcome described = call({"describe", at("q/document.json")});
  EXPECT_EQ(described.status, 0);
  EXPECT_EQ(described.out.substr(0, 34), "dreport 1 describe document.json\no");
  spill(root / "bad.json", "{ not a document");
  Outcome bad = call({"describe", at("bad.json")});
  // A document that opens but cannot be read gives status 1 and still prints a report with the
  // verdict "error"; one that cannot be opened gives status 2.
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out.substr(0, 36), "dreport 1 describe bad.json\nerror\n  ");
  EXPECT_EQ(bad.out.find("stopped:"), std::string::npos);
}

}  // namespace
}  // namespace dulko::cli
