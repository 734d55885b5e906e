// Directive and assertion lines and the records they give, one or more per kind.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dcmd_test_util.h"

namespace dulko::serial {
namespace {

using testing::id;
using testing::named;
using D = DirectiveKind;

// Checks that one-line directives read into the right record. A table pairs a script line with a
// function that edits a default-constructed Directive, so a row spells out just the fields that
// differ from the defaults. The first test reads the lines through readOne and compares whole
// records, which also catches a field set by mistake. The second walks the same table to see that
// no directive kind lacks a line, and the last compares two spellings of one list with each other.
struct DirectiveCase {
  std::string line;
  std::function<void(Directive&)> expect;  // applied to a fresh record
};

// Builds the table on the first call and returns the same object afterwards. Two tests loop over
// it, so a row added here is checked for its record and also counted for its kind.
const std::vector<DirectiveCase>& directiveCases() {
  // The general slots change meaning with the kind. In the stl rows value is the number after
  // "at", 0.05 when that is left out, and value2 is the body index, -1 when no body is named; 1.7
  // is cut to 1. The step rows keep the body index in value instead. A colour goes into count as a
  // hex number, and a dof of -1 wraps there to 18446744073709551615.
  static const std::vector<DirectiveCase> kCases = {
      {"!pump", [](auto& d) { d.kind = D::Pump; }},
      {"!undo", [](auto& d) { d.kind = D::Undo; }},
      {"!redo", [](auto& d) { d.kind = D::Redo; }},
      {"!deflection 0.25", [](auto& d) { d.kind = D::Deflection; d.value = 0.25; }},
      {"!expect \"not-found\"", [](auto& d) { d.kind = D::Expect; d.word = "not-found"; }},
      {"!rollback $part before $e", [](auto& d) { d.kind = D::Rollback; d.subject = named("part"); d.object = named("e"); }},
      {"!rollback 4 off", [](auto& d) { d.kind = D::Rollback; d.subject = id(4); }},
      {"!sketch_scope $s", [](auto& d) { d.kind = D::SketchScope; d.subject = named("s"); }},
      {"!sketch_scope off", [](auto& d) { d.kind = D::SketchScope; }},
      {"!assert bbox $b ~= (10, 20, 30.5) tol 0.01",
       [](auto& d) {
         // The three numbers fill value, value2 and value3 in the order written; the one after
         // "tol" has a field of its own.
         d.kind = D::AssertBbox; d.subject = named("b"); d.value = 10; d.value2 = 20; d.value3 = 30.5;
         d.tolerance = 0.01;
       }},
      {"!assert triangles $b == 12", [](auto& d) { d.kind = D::AssertTriangles; d.subject = named("b"); d.count = 12; }},
      {"!assert vertices $b == 8", [](auto& d) { d.kind = D::AssertVertices; d.subject = named("b"); d.count = 8; }},
      {"!assert feature $e == failed",
       [](auto& d) { d.kind = D::AssertFeatureState; d.subject = named("e"); d.word = "failed"; }},
      {"!assert value $p == 2.5 tol 1e-9",
       [](auto& d) { d.kind = D::AssertValue; d.subject = named("p"); d.value = 2.5; d.tolerance = 1e-9; }},
      {"!assert value $p == 2.5", [](auto& d) { d.kind = D::AssertValue; d.subject = named("p"); d.value = 2.5; }},
      {"!assert features == 3", [](auto& d) { d.kind = D::AssertFeatures; d.count = 3; }},
      {"!assert point $s $p ~= (1, -2)",
       [](auto& d) { d.kind = D::AssertPoint; d.subject = named("s"); d.object = named("p"); d.value = 1; d.value2 = -2; }},
      {"!assert dof $s == 0", [](auto& d) { d.kind = D::AssertDof; d.subject = named("s"); }},
      {"!assert dof $s == -1",
       [](auto& d) { d.kind = D::AssertDof; d.subject = named("s"); d.count = 18446744073709551615ull; }},
      {"!assert conflicts $s == 2", [](auto& d) { d.kind = D::AssertConflicts; d.subject = named("s"); d.count = 2; }},
      {"!assert free $s $p == true",
       [](auto& d) { d.kind = D::AssertFree; d.subject = named("s"); d.object = named("p"); d.word = "true"; }},
      {"!assert regions $s == 2", [](auto& d) { d.kind = D::AssertRegions; d.subject = named("s"); d.count = 2; }},
      {"!assert region $s 1 entities == ($a, $b $c)",
       [](auto& d) {
         // Here count is the region index 1 from the line, not the length of the list, which is 3.
         // The list mixes a comma and a blank as separators.
         d.kind = D::AssertRegion; d.subject = named("s"); d.count = 1; d.entities = {named("a"), named("b"), named("c")};
       }},
      {"!assert bodies == 2", [](auto& d) { d.kind = D::AssertBodies; d.count = 2; }},
      {"!assert parts == 1", [](auto& d) { d.kind = D::AssertParts; d.count = 1; }},
      {"!assert body $b name == \"Body 1\"",
       [](auto& d) { d.kind = D::AssertBodyName; d.subject = named("b"); d.word = "Body 1"; }},
      {"!assert feature $e name == Extrude1",
       [](auto& d) { d.kind = D::AssertFeatureName; d.subject = named("e"); d.word = "Extrude1"; }},
      {"!assert body $b material == steel rgb FF8000",
       [](auto& d) { d.kind = D::AssertBodyMaterial; d.subject = named("b"); d.word = "steel"; d.count = 0xFF8000; }},
      {"!assert body $b material == \"\"", [](auto& d) { d.kind = D::AssertBodyMaterial; d.subject = named("b"); }},
      {"!assert plane $pl normal ~= (0, 0, 1)",
       [](auto& d) { d.kind = D::AssertPlane; d.subject = named("pl"); d.word = "normal"; d.value3 = 1; }},
      {"!assert edges $b == 12", [](auto& d) { d.kind = D::AssertEdges; d.subject = named("b"); d.count = 12; }},
      {"!assert edge $b 3 named", [](auto& d) { d.kind = D::AssertEdge; d.subject = named("b"); d.count = 3; d.word = "named"; }},
      {"!assert edge $b 3 length ~= 10 tol 0.5",
       [](auto& d) {
         d.kind = D::AssertEdge; d.subject = named("b"); d.count = 3; d.word = "length"; d.value = 10;
         d.tolerance = 0.5;
       }},
      {"!assert edge $b 0 midpoint ~= (1, 2, 3)",
       [](auto& d) {
         // The line names edge 0 and the row sets no count, so it relies on 0 being the default.
         d.kind = D::AssertEdge; d.subject = named("b"); d.word = "midpoint"; d.value = 1; d.value2 = 2; d.value3 = 3;
       }},
      {"!assert faces $b == 6", [](auto& d) { d.kind = D::AssertFaces; d.subject = named("b"); d.count = 6; }},
      {"!assert face $b 2 planar", [](auto& d) { d.kind = D::AssertFace; d.subject = named("b"); d.count = 2; d.word = "planar"; }},
      {"!assert face $b facing (0, 0, -1) area ~= 100",
       [](auto& d) {
         // A direction stands in for the face index: byFacing marks that form, and count stays at
         // its default.
         d.kind = D::AssertFace; d.subject = named("b"); d.byFacing = true; d.facing = {0, 0, -1}; d.word = "area";
         d.value = 100;
       }},
      {"!assert face $b 1 origin ~= (0, 0, 5) tol 0.1",
       [](auto& d) {
         d.kind = D::AssertFace; d.subject = named("b"); d.count = 1; d.word = "origin"; d.value3 = 5;
         d.tolerance = 0.1;
       }},
      {"!assert frame $s u ~= (1, 0, 0)",
       [](auto& d) { d.kind = D::AssertFrame; d.subject = named("s"); d.word = "u"; d.value = 1; }},
      {"!assert part $p origin ~= (0, 0, 10)",
       [](auto& d) { d.kind = D::AssertPart; d.subject = named("p"); d.word = "origin"; d.value3 = 10; }},
      {"!assert stl triangles == 12", [](auto& d) { d.kind = D::AssertStlTriangles; d.count = 12; d.value = 0.05; d.value2 = -1; }},
      {"!assert stl body 1.7 triangles == 12 at 0.2",
       [](auto& d) { d.kind = D::AssertStlTriangles; d.count = 12; d.value = 0.2; d.value2 = 1; }},
      {"!assert stl closed", [](auto& d) { d.kind = D::AssertStlClosed; d.value = 0.05; d.value2 = -1; }},
      {"!assert stl body 0 closed at 0.01", [](auto& d) { d.kind = D::AssertStlClosed; d.value = 0.01; }},
      {"!assert step solids == 1", [](auto& d) { d.kind = D::AssertStepSolids; d.value = -1; d.count = 1; }},
      {"!assert step body 2 solids == 1", [](auto& d) { d.kind = D::AssertStepSolids; d.value = 2; d.count = 1; }},
      {"!assert relation $m == \"satisfied\"",
       [](auto& d) { d.kind = D::AssertRelation; d.subject = named("m"); d.word = "satisfied"; }},
      {"!select body $b", [](auto& d) { d.kind = D::Select; d.word = "body"; d.subject = named("b"); }},
      {"!select sketch $s", [](auto& d) { d.kind = D::Select; d.word = "sketch"; d.subject = named("s"); }},
      {"!select plane 2", [](auto& d) { d.kind = D::Select; d.word = "plane"; d.subject = id(2); }},
      {"!select face $b 4", [](auto& d) { d.kind = D::Select; d.word = "face"; d.subject = named("b"); d.count = 4; }},
  };
  return kCases;
}

TEST(DcmdDirectives, LinesGiveTheirRecords) {
  for (const DirectiveCase& test : directiveCases()) {
    const Statement s = testing::readOne(test.line);
    // Starting from a default record means that a field the row does not mention must still hold
    // its default after the read.
    Directive expected;
    test.expect(expected);
    EXPECT_EQ(s.directive, expected) << test.line << "\n differs in:" << testing::differences(s.directive, expected);
    EXPECT_TRUE(s.isDirective);
    // A Statement has room for a directive and a command; reading a directive has to leave the
    // command half as constructed.
    EXPECT_EQ(s.command, CommandStatement{});
  }
}

TEST(DcmdDirectives, EveryKindHasALineForm) {
  // A load needs lines after its first, which a one-line row cannot hold, so its kind is entered
  // by hand to make the total come out.
  std::set<int> seen = {static_cast<int>(D::Load)};  // the block form has tests of its own
  // The kind comes from what was read, not from the row's function, so it counts when the reader
  // really gives it.
  for (const DirectiveCase& test : directiveCases()) seen.insert(static_cast<int>(testing::readOne(test.line).directive.kind));
  // The set drops repeats, such as the two AssertValue rows. A kind added to the enum and its
  // count but given no row leaves the set one short.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kDirectiveKindCount));
}

TEST(DcmdDirectives, RegionListsWithAndWithoutCommasAgree) {
  const auto commas = testing::readOne("!assert region $s 0 entities == ($a, $b, $c)").directive;
  const auto blanks = testing::readOne("!assert region $s 0 entities == ( $a $b $c )").directive;
  // This shows just that the separators leave no trace in the record; the region row of the table
  // pins the actual fields.
  EXPECT_EQ(commas, blanks);
}

}  // namespace
}  // namespace dulko::serial
