/*
 * Gathers named scripts into one list that parameterised tests can run over. Scripts come from two
 * folders on disk, read afresh at each call of allModels(), and from a table built into the code,
 * which follows them in the list. Each entry carries its full text and, for a file, the folder it
 * came from, so a test needs no further lookup to run it. Names are free text here and are turned
 * into valid test names separately.
 */
#pragma once
// The models the harness tests build: the example scripts, the scripts of the stored reports and
// a table of models that between them use every family of commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tool/cli.h"

namespace dulko::harness::testing::model_table {

namespace fs = std::filesystem;

// The build must define DULKO_TOOL_TESTS as the path of the tool tests' folder; both script
// folders are found relative to it.
inline const fs::path kToolTests = DULKO_TOOL_TESTS;

struct Model {
  // For a file this is the file name with its extension. It carries meaning: the round-trip test
  // lets a script stop early when its name contains "refused" or "assert_failed".
  std::string name;
  std::string script;    // the whole text, header included
  fs::path folder = {};  // where the files it imports lie; the stored reports' folder when empty

  // GoogleTest finds this by argument-dependent lookup and prints a parameter as its name, not as
  // its raw contents.
  friend void PrintTo(const Model& model, std::ostream* out) { *out << model.name; }
};

// A model's name as a test's: letters and digits, every other character an underscore.
inline std::string testName(const std::string& name) {
  // "combine, copy and cut" becomes "combine__copy_and_cut", the comma and the space giving one
  // underscore each. Names that differ only in such characters would collide, and GoogleTest needs
  // them unique within a suite.
  std::string out;
  // The cast matters because isalnum is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

// An unreadable file is recorded as a test failure but does not stop the caller, which still gets
// a string back.
inline std::string fileText(const fs::path& path) {
  std::string text;
  EXPECT_TRUE(cli::readFile(path.string(), text)) << path;
  return text;
}

// Models that between them use every family of commands the tests build with.
inline const std::vector<Model>& tableModels() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Each script starts with its own header and ends in a pump. A pump also comes before the
  // picks of faces and edges, which need built geometry to refer to. The undo and redo in the last
  // model cancel out, so its join is still in force at the final pump.
  static const std::vector<Model> models = {
      {"sketch tools",
       "dcmd 1\n"
       "param r = \"3 mm\" -> $r\n"
       "sketch on XY -> $s\n"
       "point $s at (0, 0) -> $a\n"
       "point $s at (30, 0) -> $b\n"
       "point $s at (30, 20) -> $c\n"
       "line $s from $a to $b -> $ab\n"
       "line $s from $b to $c -> $bc\n"
       "constrain $s horizontal $ab\n"
       "constrain $s vertical $bc\n"
       "fillet $s at $b radius \"r\"\n"
       "point $s at (60, 0) -> $o\n"
       "point $s at (70, 0) -> $p\n"
       "point $s at (60, 10) -> $q\n"
       "arc $s centre $o from $p to $q -> $arc\n"
       "reverse $s $arc\n"
       "circle $s at (-20, -20) radius \"4\" -> $ring $ringc\n"
       "circle $s at (-40, -20) radius 2.5\n"
       "rect $s at (40, 40) width \"10\" height \"5\"\n"
       "polygon $s sides 6 at (0, 50) corner (5, 50)\n"
       "slot $s from (0, 80) to (10, 80) distance \"10\" width \"2\"\n"
       "slot $s from (0, 90) to (10, 90) width 2\n"
       "point $s at (100, 0) -> $m1\n"
       "point $s at (100, 10) -> $m2\n"
       "line $s from $m1 to $m2 -> $axis\n"
       "construction $s $axis on\n"
       "mirror $s over $axis $ab\n"
       "pattern $s grid 2 step (0, -10) by 2 step (-10, 0) $ring\n"
       "dim $s $a $c = \"40\"\n"
       "positions $s $p (71, 0)\n"
       "point $s at (120, 0) -> $k1\n"
       "point $s at (125, 5) -> $k2\n"
       "point $s at (130, 5) -> $k3\n"
       "point $s at (135, 0) -> $k4\n"
       "cubic $s from $k1 via $k2 $k3 to $k4\n"
       "point $s at (0, -60) -> $t\n"
       "text $s \"Dulko\" at $t height \"5\" angle \"0\" font inter\n"
       "!pump\n"},
      {"solids",
       "dcmd 1\n"
       "dim = \"4\" -> $d\n"
       "set dim $d = \"5\"\n"
       "sketch on XY -> $s\n"
       "rect $s at (0, 0) width \"40\" height \"30\"\n"
       "extrude profile ($s, 0) distance \"10\" -> $b\n"
       "!pump\n"
       "chamfer edge ($b, 2) distance \"1\"\n"
       "shell face ($b, facing (0, 0, 1)) thickness \"1\"\n"
       "rename body $b = Tray\n"
       "material $b = steel rgb a0b1c2\n"
       "sketch on XZ -> $r\n"
       "point $r at (60, 0) -> $r1\n"
       "point $r at (60, 10) -> $r2\n"
       "line $r from $r1 to $r2 -> $rax\n"
       "rect $r at (65, 0) width \"5\" height \"5\"\n"
       "revolve profile ($r, 0) axis $rax angle \"180\" -> $rev\n"
       "sketch on XY -> $c\n"
       "circle $c at (-30, 0) radius \"4\"\n"
       "extrude profile ($c, 0) symmetric \"20\" -> $rod\n"
       "!pump\n"
       "thread face ($rod, 0) pitch \"1.5\" length \"10\" offset \"0\"\n"
       "pattern circular count \"3\" axis $rax every \"30\" $rev\n"
       "pattern grid count \"2\" step \"0\" \"50\" \"0\" body $rod\n"
       "mirror body $b about YZ\n"
       "suppress $rod on\n"
       "suppress $rod off\n"
       "!pump\n"},
      {"sweep and planes",
       "dcmd 1\n"
       "sketch on XZ -> $path\n"
       "point $path at (0, 0) -> $p0\n"
       "point $path at (0, 40) -> $p1\n"
       "line $path from $p0 to $p1 -> $rail\n"
       "sketch on XY -> $s\n"
       "circle $s at (0, 0) radius \"3\"\n"
       "sweep profile ($s, 0) path $rail -> $tube\n"
       "plane along $rail at \"0.5\" -> $mid\n"
       "plane on XY offset \"0\" \"0\" \"5\" rotate \"10\" \"0\" \"0\" -> $tilted\n"
       "sketch on $tilted -> $t\n"
       "rect $t at (10, 10) width \"5\" height \"5\"\n"
       "extrude profile ($t, 0) distance \"2\" -> $tab\n"
       "!pump\n"
       "set sketch $t on XY\n"
       "!pump\n"},
      {"parts and a mate",
       "dcmd 1\n"
       "begin_group\n"
       "sketch on XY -> $s\n"
       "rect $s at (0, 0) width \"40\" height \"20\"\n"
       "extrude profile ($s, 0) distance \"10\" -> $base\n"
       "part -> $p2 $xy2\n"
       "rename part $p2 = \"Lid part\"\n"
       "activate part $p2\n"
       "sketch on $xy2 -> $s2\n"
       "rect $s2 at (0, 0) width \"6\" height \"4\"\n"
       "extrude profile ($s2, 0) distance \"2\" -> $lid\n"
       "end_group\n"
       "!pump\n"
       "mate face ($lid, facing (0, 0, -1)) to face ($base, facing (0, 0, 1)) -> $m\n"
       "!pump\n"
       "offset relation $m = \"1 mm\"\n"
       "part -> $p3\n"
       "frame part $p3 offset \"100\" \"0\" \"0\" rotate \"0\" \"0\" \"90\"\n"
       "duplicate part $p2 -> $p4\n"
       "activate part 4\n"
       "!pump\n"},
      {"combine, copy and cut",
       "dcmd 1\n"
       "sketch on XY -> $s\n"
       "rect $s at (0, 0) width \"20\" height \"20\"\n"
       "circle $s at (40, 10) radius \"5\"\n"
       "extrude profile ($s, 0) distance \"10\" -> $a\n"
       "extrude profile ($s, 1) distance \"10\" -> $b\n"
       "!pump\n"
       "copy $a offset \"0\" \"30\" \"0\" rotate \"0\" \"0\" \"0\" -> $c\n"
       "move $c offset \"5\" \"0\" \"0\" rotate \"0\" \"0\" \"15\"\n"
       "sketch on face ($a, facing (0, 0, 1)) -> $top\n"
       "circle $top at (10, 10) radius \"3\"\n"
       "extrude profile ($top, 0) all cut $a\n"
       "combine join $a $b\n"
       "!undo\n"
       "!redo\n"
       "!pump\n"},
  };
  return models;
}

// Returns a fresh list by value, so a caller may change it without touching the table.
inline std::vector<Model> allModels() {
  std::vector<Model> models;
  std::vector<fs::path> files;
  // The examples lie two levels above the tests' folder. Subfolders are not searched, and a folder
  // that does not exist makes the iterator throw.
  for (const fs::path& folder : {kToolTests / "reports", kToolTests / ".." / ".." / "examples"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".dcmd") files.push_back(entry.path());
    }
  }
  // A directory is listed in no specified order; sorting by path keeps the order of the tests the
  // same from run to run.
  std::sort(files.begin(), files.end());
  // The parent folder is kept so that an import in the script can be resolved beside the script
  // itself.
  for (const fs::path& file : files) models.push_back({file.filename().string(), fileText(file), file.parent_path()});
  // Table models keep an empty folder, as they come from no file.
  for (const Model& m : tableModels()) models.push_back(m);
  return models;
}

}  // namespace dulko::harness::testing::model_table
