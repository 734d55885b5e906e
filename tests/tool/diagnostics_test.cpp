// What dulko3d tells on standard error besides the report: the failed verdict's located line,
// written before the save and the exports, and one line per feature that the regeneration left
// failed, blocked or warned and per relation it left failed, written last, each naming the script
// line that made it when there is one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/temp_folder.h"
#include "tool/cli.h"

namespace dulko::cli::diagnostics {
namespace {

namespace fs = std::filesystem;

// Refused at line 3, before any body exists.
const std::string kRefused = "dcmd 1\nparam a = \"1 mm\"\nextrude profile ($nothing, 0) distance \"a\"\n";
// A box, a fillet too large for it (named, with bidirectional controls in the name), a zero-length
// extrude, and a move of that extrude's body, which is then blocked.
const std::string kFeatures =
    "dcmd 1\n"
    "sketch on XY -> $s\n"
    "rect $s at (0, 0) width \"10\" height \"20\"\n"
    "extrude profile ($s, 0) distance \"30\" -> $b\n"
    "!pump\n"
    "fillet edge ($b, 0) radius \"50\" -> $f\n"
    "rename feature $f = \"R\xe2\x80\xae" "ound\xe2\x81\xa6\"\n"
    "extrude profile ($s, 0) distance \"0\" -> $z\n"
    "move $z offset \"0\" \"0\" \"5\" rotate \"0\" \"0\" \"0\"\n"
    "!pump\n";

// The lines for kFeatures as `shown` (the input path as the tool shows it); a run names the
// script line of each feature, a describe has none to name.
std::string featureLines(const std::string& shown, bool run = true) {
  auto at = [&](const char* line) { return shown + (run ? std::string(":") + line : std::string()) + ": "; };
  return at("6") + "feature 'R?ound?' (1047) failed: the kernel could not round those edges at that radius\n" +
         at("8") + "feature extrude (1050) failed: an extrude needs a non-zero distance\n" + at("9") +
         "feature move (1057) blocked: an upstream feature failed\n";
}

// A pad whose region is split and then joined again: it builds from the closest region left, so
// it is warned, not failed.
const std::string kWarned =
    "dcmd 1\n"
    "sketch on XY -> $s\n"
    "rect $s at (0, 0) width \"40\" height \"20\"\n"
    "point $s at (20, -5) -> $a\n"
    "point $s at (20, 25) -> $b\n"
    "line $s from $a to $b -> $split\n"
    "!pump\n"
    "\n"
    "extrude profile ($s, 0) distance \"5\" -> $pad\n"
    "!pump\n"
    "delete sketch $s $split\n"
    "!pump\n";

// A mate whose fixed face goes with the feature that made it.
const std::string kMate =
    "dcmd 1\n"
    "sketch on XY -> $s\n"
    "rect $s at (0, 0) width \"10\" height \"20\"\n"
    "extrude profile ($s, 0) distance \"30\" -> $b\n"
    "part -> $second $xy2\n"
    "activate part $second\n"
    "sketch on $xy2 -> $u\n"
    "rect $u at (0, 0) width \"5\" height \"5\"\n"
    "extrude profile ($u, 0) distance \"5\" -> $small\n"
    "!pump\n"
    "mate face ($small, facing (0, 0, -1)) to face ($b, 4) -> $m\n"
    "!pump\n"
    "activate part 4\n"
    "delete feature $b\n"
    "!pump\n";

class Diagnostics : public test_support::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (HasFatalFailure()) return;
    write("refused.dcmd", kRefused);
    write("features.dcmd", kFeatures);
    write("late.dcmd", kFeatures + "extrude profile ($nothing, 0) distance \"1\"\n");
    write("odd\x1b\xe2\x80\xad.dcmd", kFeatures);
    write("mate.dcmd", kMate);
    write("warned.dcmd", kWarned);
    fs::create_directories(root / "p");
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(root / name, std::ios::binary) << text;
  }
};

TEST_F(Diagnostics, CommandLinesTellTheVerdictFirstAndEveryFailedFeatureLast) {
  const std::string refused = at("refused.dcmd") + ":3: refused: $nothing is not bound\n";
  const std::string features = featureLines(at("features.dcmd"));
  const std::string kNoBodies =
      "cannot export: the script left no bodies, so there is nothing to write; build a body before the script ends\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // the start of standard output; empty: standard output stays empty
    std::string err;
  };
  const std::vector<Case> cases = {
      // The save succeeds and the report follows; a refused export ends the run, the line stays.
      {{"run", at("refused.dcmd"), "--save", at("p/document.json")}, 1,
       "dreport 1 run refused.dcmd\nrefused at line 3\n", refused},
      {{"run", at("refused.dcmd"), "--stl", at("r.stl")}, 1, "", refused + kNoBodies},
      {{"run", at("refused.dcmd"), "--step", at("r.step")}, 1, "", refused + kNoBodies},
      {{"run", at("refused.dcmd"), "--update", at("r.report")}, 0, "wrote " + at("r.report") + "\n", refused},
      // Failed and blocked features leave the verdict and the exit status as they are.
      {{"run", at("features.dcmd"), "--save", at("p/document.json")}, 0,
       "dreport 1 run features.dcmd\nok: 9 statements, 0 asserts passed\n", features},
      {{"describe", at("p")}, 0, "dreport 1 describe p\nok\n", featureLines(at("p"), false)},
      {{"run", at("features.dcmd"), "--check", at("none.report")}, 1, "",
       at("none.report") + ": no such report to check against.\n  Write it with:\n    dulko3d run " +
           at("features.dcmd") + " --update " + at("none.report") + "\n" + features},
      {{"run", at("late.dcmd"), "--stl", at("late.stl")}, 1, "dreport 1 run late.dcmd\nrefused at line 11\n",
       at("late.dcmd") + ":11: refused: $nothing is not bound\n" + featureLines(at("late.dcmd"))},
      {{"run", at("mate.dcmd")}, 0, "dreport 1 run mate.dcmd\nok: 14 statements, 0 asserts passed\n",
       at("mate.dcmd") + ":11: relation mate (1072) failed: the feature that made this face is gone\n"},
      // A warned feature built, so the run is ok; the line says what was guessed.
      {{"run", at("warned.dcmd")}, 0, "dreport 1 run warned.dcmd\nok: 10 statements, 0 asserts passed\n",
       at("warned.dcmd") +
           ":9: feature extrude (1048) warned: the sketch changed under this profile; the closest remaining region "
           "was used\n"},
      // The path is shown through the report's filter like the names.
      {{"run", at("odd\x1b\xe2\x80\xad.dcmd")}, 0, "dreport 1 run odd??.dcmd\nok: ", featureLines(at("odd??.dcmd"))},
  };
  for (const Case& c : cases) {
    std::string out, err;
    int status = main(c.args, out, err);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(status, c.status) << shown << "\n" << err;
    EXPECT_EQ(err, c.err) << shown;
    if (c.out.empty()) {
      EXPECT_EQ(out, "") << shown;
    } else {
      EXPECT_EQ(out.substr(0, c.out.size()), c.out) << shown;
    }
  }
}

// A "!load" replaces the document, and its features may reuse ids that lines above minted: those
// lines did not make them, so their failures name no line.
TEST_F(Diagnostics, FeaturesOfALoadedDocumentNameNoLine) {
  std::string out, err;
  ASSERT_EQ(main({"run", at("features.dcmd"), "--save", at("p/document.json")}, out, err), 0) << err;
  std::string document;
  ASSERT_TRUE(readFile(at("p/document.json"), document));
  write("reload.dcmd", kFeatures + "!load\n" + document + "\n!end_load\n");
  out.clear();
  err.clear();
  EXPECT_EQ(main({"run", at("reload.dcmd")}, out, err), 0) << err;
  EXPECT_EQ(err, featureLines(at("reload.dcmd"), false));
}

// The located line is handed on before the export is written, so it reaches the user first
// however long the export takes.
TEST_F(Diagnostics, TheVerdictIsFlushedBeforeTheExports) {
  std::vector<std::string> flushed;
  std::vector<bool> exported;
  Flush flush = [&](std::string& err) {
    flushed.push_back(err);
    exported.push_back(fs::exists(root / "late.stl"));
    err.clear();
  };
  std::string out, err;
  EXPECT_EQ(main({"run", at("late.dcmd"), "--stl", at("late.stl")}, out, err, flush), 1);
  EXPECT_EQ(flushed, std::vector<std::string>{at("late.dcmd") + ":11: refused: $nothing is not bound\n"});
  EXPECT_EQ(exported, std::vector<bool>{false});
  EXPECT_TRUE(fs::exists(root / "late.stl"));
  EXPECT_EQ(err, featureLines(at("late.dcmd")));

  // A run that goes well has nothing to hand on early.
  flushed.clear();
  out.clear();
  err.clear();
  EXPECT_EQ(main({"run", at("mate.dcmd")}, out, err, flush), 0);
  EXPECT_TRUE(flushed.empty());
}

}  // namespace
}  // namespace dulko::cli::diagnostics
