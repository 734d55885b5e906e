// What dulko3d tells when a script line is refused, cannot be read or fails its assertion: what
// is wrong and, where there is one, the way out, in the script's own words.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/utf8_text.h"
#include "tests/common/temp_folder.h"
#include "tool/cli.h"

namespace dulko::cli::messages {
namespace {

// A 10 x 20 x 30 box as the last pump left it: 6 faces, 12 edges, the top face 200 mm².
const std::string kBox =
    "dcmd 1\n"
    "sketch on XY -> $s\n"
    "rect $s at (0, 0) width \"10\" height \"20\"\n"
    "extrude profile ($s, 0) distance \"30\" -> $b\n"
    "!pump\n";

class Messages : public test_support::TempFolderTest {};

TEST_F(Messages, EachSaysWhatIsWrongAndTheWayOut) {
  struct Case {
    std::string lines;  // after the box
    std::string says;   // a part of standard error
  };
  const std::vector<Case> cases = {
      // Face and edge numbers past the body's last, in assertions and in picks of commands.
      {"!assert face $b 42 area ~= 1", "assert failed: body $b has no face 42 — it has 6 faces, numbered 0 to 5\n"},
      {"!assert edge $b 12 named", "assert failed: body $b has no edge 12 — it has 12 edges, numbered 0 to 11\n"},
      {"!assert faces 999 == 6", "assert failed: body 999 has no geometry as of the last `!pump`"},
      {"fillet edge ($b, 99) radius \"1\"",
       "refused: not-found: body 1045 has no edge 99 — it has 12 edges, numbered 0 to 11\n"},
      {"sketch on face ($b, 6) -> $t",
       "refused: not-found: body 1045 has no face 6 — it has 6 faces, numbered 0 to 5\n"},
      // A tolerance that decides at the fourth decimal shows the values there, and itself.
      {"!assert face $b facing (0, 0, 1) area ~= 200.0004 tol 0.0001", " area 200.0004 (tol 0.0001), got 200\n"},
      {"!assert bbox $b ~= (10, 20, 30.02) tol 0.01", "bbox axis 2: expected 30.02 (tol 0.01), got 30\n"},
      // Deflections the engine refuses without a word.
      {"!deflection 0", "refused: invalid-argument: a deflection must be finite and above 0 mm, not 0 — "},
      {"!deflection -1", "must be finite and above 0 mm, not -1 — "},
      {"!deflection nan", "must be finite and above 0 mm, not nan — "},
      {"!deflection inf", "must be finite and above 0 mm, not inf — "},
      // Undo and redo refused say why.
      {"!redo", "refused: nothing-to-redo: there is nothing to redo: every step undone has been redone, or an edit since dropped them\n"},
      {"begin_group\n!undo", "refused: invalid-argument: cannot undo while a group is open\n"},
      // A pick by direction right after an undo reshaped the body waits for the pump.
      {"sketch on face ($b, facing (0, 0, 1)) -> $t\n"
       "circle $t at (0, 0) radius \"2\"\n"
       "extrude profile ($t, 0) distance \"5\" join $b\n"
       "!pump\n"
       "!undo\n"
       "!select face $b facing (0, 0, 1)",
       "refused: not-found: body 1045 is not built as it stands — an undo or redo changed it since the last pump; "
       "pump first, then pick again\n"},
      // Words the script or an expression does not have.
      {"!expect name-in_use",
       "parse error: 'name-in_use' is not a status: !expect takes one of ok, invalid-argument, not-found, "},
      {"sketch on Xy", "parse error: 'Xy' is not a plane: write XY, XZ or YZ, a $name or a plane id\n"},
      {"extrude profile ($s, 0) distance \"1 in\"",
       "unexpected trailing input: 'in' is not a unit — the units are mm and deg, and a product is written with *"},
      {"param w = \"2 mm\"\nparam w2 = \"w * 2 mm\"",
       "cannot combine length and length — a product of two lengths has no unit here; write one factor as a plain "
       "number (w * 2, not w * 2 mm)"},
      {"sketch on 999", "refused: invalid-plane: there is no datum plane 999 — a sketch attaches to a part's origin "
                        "plane (XY, XZ or YZ) or to a plane feature\n"},
      {"sketch on $b", "refused: invalid-plane: a sketch attaches to a datum plane\n"},
      // What the user wrote, named as written, and the way out.
      {"text $s \"A\" at (0, 0) height \"5\"",
       "parse error: a text is anchored at a point of the sketch, not at coordinates — add a point there and write "
       "'at $p'\n"},
      {"rect $s at (0, 0) width \"40 deg\" height \"20\"",
       "refused: expr-unit-mismatch: the width \"40 deg\" is an angle, but 'd4' is a length — write a length; a plain "
       "number is read in mm\n"},
      {"rect $s at (0, 0) width \"4\" height \"1 deg\"", "the height \"1 deg\" is an angle, but 'd5' is a length"},
      {"param h = \"1e400\"", "refused: expr-domain: result is not a finite number\n"},
      {"import \"nosuch.step\"",
       "refused: not-found: cannot open nosuch.step: there is no such file in the script's folder "},
      // Bytes that are not UTF-8 refuse the script before anything runs, shown escaped.
      {"rename body $b = \"pl\xC3\"",
       "parse error: a script line must be UTF-8 text: byte \\xC3 begins no character — save the script as UTF-8\n"},
      {"material $b = \"St\xE4hl\" rgb 808080", "a script line must be UTF-8 text: byte \\xE4 begins no character"},
      {"point $s at (50, 50) -> $p\ntext $s \"A\xFF\xFE" "B\" at $p height \"5\"",
       "a script line must be UTF-8 text: byte \\xFF begins no character"},
  };
  const std::string script = at("s.dcmd");
  for (const Case& c : cases) {
    std::ofstream(script, std::ios::binary | std::ios::trunc) << kBox << c.lines << "\n";
    std::string out, err;
    EXPECT_EQ(main({"run", script}, out, err), 1) << c.lines;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.lines << "\n" << err;
    // No byte of the script that is not UTF-8 reaches the report either.
    EXPECT_TRUE(isUtf8(out)) << out;
  }
}

TEST_F(Messages, AScriptThatBeginsWithAByteOrderMarkSaysSo) {
  const std::string script = at("bom.dcmd");
  std::ofstream(script, std::ios::binary | std::ios::trunc) << "\xEF\xBB\xBF" << kBox;
  std::string out, err;
  EXPECT_EQ(main({"run", script}, out, err), 1);
  EXPECT_NE(err.find(":1:1: parse error: the script begins with a byte-order mark before 'dcmd' — save it as UTF-8 "
                     "without one\n"),
            std::string::npos)
      << err;
}

// A comment reaches nothing the engine keeps, so it may stay in the encoding it was written in.
TEST_F(Messages, ACommentInAnotherEncodingIsLeftAlone) {
  const std::string script = at("latin1.dcmd");
  std::ofstream(script, std::ios::binary | std::ios::trunc) << "dcmd 1\n# Gr\xF6\xDF" "e des Blocks\n" << kBox.substr(7)
                                                            << "!pump  # fertig f\xFCr heute\n";
  std::string out, err;
  EXPECT_EQ(main({"run", script}, out, err), 0) << err;
}

}  // namespace
}  // namespace dulko::cli::messages
