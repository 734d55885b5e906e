// The command writer: the exact line of every kind, the lines that stand for commands lacking what
// their form needs, and the way back: every line read and turned into a command again gives the
// command that was written, except for the lossy forms, which are pinned as such.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dcmd_test_util.h"
#include "doc/commands/command_kinds.h"
#include "expr/expression.h"
#include "serial/script/dcmd_writer.h"
#include "serial/script/transcript.h"

namespace dulko::serial {
namespace {

using doc::Command;
using K = doc::CommandKind;

// Builds a command of the given kind and lets fill set the fields that matter for it. Whatever
// fill leaves alone keeps the default of Command, so a row also pins how defaults are written and
// read back.
Command make(K kind, const std::function<void(Command&)>& fill) {
  Command c(kind);
  fill(c);
  return c;
}

// References as the command constructors build them.
doc::Ref profileRef(Id sketch, std::uint32_t region) {
  // Starts from a reference to the whole sketch, so the anchor is already set, and then narrows it
  // to one region. The index counts from 0: region 0 of sketch 1030 is written profile(1030, 0).
  doc::Ref r = doc::wholeFeatureRef(sketch);
  r.selector = doc::Selector::profileIndex;
  r.selectorIndex = region;
  return r;
}

// Same pattern as profileRef, but with the face selector. The selector decides the written form:
// this gives face(body, index), while a reference with another selector on a plane side is written
// as its bare anchor id.
doc::Ref faceRef(Id body, std::uint32_t index) {
  doc::Ref r = doc::wholeFeatureRef(body);
  r.selector = doc::Selector::faceIndex;
  r.selectorIndex = index;
  return r;
}

// Order matters in both lists, since the writer places the expressions by position. In kSix the
// first three follow "offset" and the last three follow "rotate". In kCanvas they are the two
// position values, then angle, width and opacity.
const std::vector<std::string> kSix = {"0", "0", "5", "0", "0", "90"};
const std::vector<std::string> kCanvas = {"0", "0", "0", "100", "1"};

// One expected pairing of command and line. A false readsBack is not a skipped check:
// LossyFormsDoNotReadBackAsTheirCommand asserts that such a row really fails to come back, so the
// flag must be right in both directions.
struct Row {
  std::string line;
  Command command;
  bool readsBack = true;  // false for the pinned lossy forms
};

// A sketch 1030 with points 1031 to 1033 and lines 1034 to 1036; bodies 1040 and 1041; part 1050;
// relation 1060.
std::vector<Row> rows() {
  // The table is rebuilt on each call and shared by three tests: exact writing, reading back, and
  // the lossy forms. A new command kind needs a row here, because WritesEveryKindInItsForm looks
  // for each kind number below kCommandKindCount.
  return {
      {"param width = \"10 mm\"",
       make(K::CreateParameter, [](Command& c) { c.name = "width"; c.expression = "10 mm"; })},
      {"param a deg = \"30 deg\"",
       make(K::CreateParameter, [](Command& c) { c.name = "a"; c.expression = "30 deg"; c.unit = expr::Unit::Angle; })},
      {"param n num = \"3\"",
       make(K::CreateParameter, [](Command& c) { c.name = "n"; c.expression = "3"; c.unit = expr::Unit::Number; })},
      {"param r num = \"0.5\"",
       make(K::CreateParameter, [](Command& c) { c.name = "r"; c.expression = "0.5"; c.unit = expr::Unit::Ratio; }),
       false},
      {"set param 1024 = \"12\"",
       make(K::SetParameterExpression, [](Command& c) { c.subject = 1024; c.expression = "12"; })},
      {"rename param 1024 = w2", make(K::RenameParameter, [](Command& c) { c.subject = 1024; c.name = "w2"; })},
      {"delete param 1024", make(K::DeleteParameter, [](Command& c) { c.subject = 1024; })},
      {"dim = \"5\"", make(K::CreateDimension, [](Command& c) { c.expression = "5"; })},
      {"dim deg = \"45\"",
       make(K::CreateDimension, [](Command& c) { c.expression = "45"; c.unit = expr::Unit::Angle; })},
      {"dim num = \"0.5\"",
       make(K::CreateDimension, [](Command& c) { c.expression = "0.5"; c.unit = expr::Unit::Ratio; }), false},
      {"set dim 1025 = \"7\"",
       make(K::SetDimensionExpression, [](Command& c) { c.subject = 1025; c.expression = "7"; })},
      {"delete dim 1025", make(K::DeleteDimension, [](Command& c) { c.subject = 1025; })},
      {"sketch on XZ", make(K::CreateSketch, [](Command& c) { c.plane = 2; })},
      {"sketch on 5", make(K::CreateSketch, [](Command& c) { c.plane = 5; })},
      {"point 1030 at (0.1, 2)", make(K::SketchAddPoint, [](Command& c) { c.subject = 1030; c.x = 0.1; c.y = 2; })},
      {"point 1030 at (0.33333333333333331, -2.5)",
       make(K::SketchAddPoint, [](Command& c) { c.subject = 1030; c.x = 1.0 / 3; c.y = -2.5; })},
      {"line 1030 from 1031 to 1032",
       make(K::SketchAddLine, [](Command& c) { c.subject = 1030; c.entity = 1031; c.entity2 = 1032; })},
      {"arc 1030 centre 1033 from 1031 to 1032", make(K::SketchAddArc, [](Command& c) {
         // The centre lives in entity3 although it is written first. entity and entity2 hold the
         // start and the end, as they do for a line.
         c.subject = 1030;
         c.entity3 = 1033;
         c.entity = 1031;
         c.entity2 = 1032;
       })},
      {"circle 1030 at (1, 2) radius \"r\"", make(K::SketchAddCircle, [](Command& c) {
         c.subject = 1030;
         c.x = 1;
         c.y = 2;
         c.expression = "r";
       })},
      {"circle 1030 at (1, 2) radius 2.5", make(K::SketchAddCircleFree, [](Command& c) {
         // Shares its words with the row above; the radius alone tells the two kinds apart. A
         // quoted radius is an expression and gives SketchAddCircle, a bare number gives
         // SketchAddCircleFree.
         c.subject = 1030;
         c.x = 1;
         c.y = 2;
         c.number = 2.5;
       })},
      {"rect 1030 at (-3, 0) width \"w\" height \"h\"", make(K::SketchAddRectangle, [](Command& c) {
         c.subject = 1030;
         c.x = -3;
         c.expression = "w";
         c.expression2 = "h";
       })},
      {"constrain 1030 horizontal 1034",
       make(K::SketchAddConstraint, [](Command& c) { c.subject = 1030; c.entity = 1034; })},
      {"constrain 1030 parallel 1034 1035", make(K::SketchAddConstraint, [](Command& c) {
         // The horizontal row above leaves constraint unset, which shows that horizontal is the
         // default value. Here the kind must be set, and the second operand goes to entity2.
         c.subject = 1030;
         c.constraint = doc::ConstraintKind::parallel;
         c.entity = 1034;
         c.entity2 = 1035;
       })},
      {"constrain 1030 symmetric 1031 1032 1034", make(K::SketchAddConstraint, [](Command& c) {
         c.subject = 1030;
         c.constraint = doc::ConstraintKind::symmetric;
         c.entity = 1031;
         c.entity2 = 1032;
         c.entity3 = 1034;
       })},
      {"constrain 1030 fixed 1031 1032", make(K::SketchAddConstraint, [](Command& c) {
         // The extra entity does reach the line, yet the line does not give this command back, so
         // the form is pinned as lossy. The tangent row with three operands below behaves the same
         // way.
         c.subject = 1030;
         c.constraint = doc::ConstraintKind::fixed;
         c.entity = 1031;
         c.entity2 = 1032;
       }),
       false},
      {"constrain 1030 tangent 1034 1035 1036", make(K::SketchAddConstraint, [](Command& c) {
         c.subject = 1030;
         c.constraint = doc::ConstraintKind::tangent;
         c.entity = 1034;
         c.entity2 = 1035;
         c.entity3 = 1036;
       }),
       false},
      {"dim 1030 from 1031 to 1032 = \"10\"", make(K::SketchAddDimension, [](Command& c) {
         // Two entities select the "from ... to" form. The next row sets entity alone and gets the
         // "on" form instead.
         c.subject = 1030;
         c.entity = 1031;
         c.entity2 = 1032;
         c.expression = "10";
       })},
      {"dim 1030 on 1036 = \"5\"", make(K::SketchAddDimension, [](Command& c) {
         c.subject = 1030;
         c.entity = 1036;
         c.expression = "5";
       })},
      {"construction 1030 1034 on", make(K::SketchSetConstruction, [](Command& c) {
         c.subject = 1030;
         c.entity = 1034;
         c.flag = true;
       })},
      {"positions 1030 1031 (0.10000000000000001, 2) 1032 (-1, 3)", make(K::SketchSetPositions, [](Command& c) {
         // ids and coordinates run in parallel, two coordinates for each id: 1031 takes (0.1, 2)
         // and 1032 takes (-1, 3). Positions here use the exact number format, hence
         // 0.10000000000000001, where a new point would show 0.1.
         c.subject = 1030;
         c.ids = {1031, 1032};
         c.coordinates = {0.1, 2, -1, 3};
       })},
      {"positions 1030 1031 (5, 0) 1032 (0, 0)", make(K::SketchSetPositions, [](Command& c) {
         // Two ids need four coordinates but one is given. The writer fills the rest with 0, so
         // the line holds 5, 0, 0, 0 and can no longer stand for a command with a single
         // coordinate.
         c.subject = 1030;
         c.ids = {1031, 1032};
         c.coordinates = {5};
       }),
       false},
      {"delete sketch 1030 1034", make(K::SketchDelete, [](Command& c) { c.subject = 1030; c.entity = 1034; })},
      {"extrude profile(1030, 0) distance \"10\"",
       make(K::CreateExtrude, [](Command& c) { c.refs = {profileRef(1030, 0)}; c.expression = "10"; })},
      {"extrude profile(1030, 0) profile(1030, 2) both \"5\" all cut 1040 1041", make(K::CreateExtrude, [](Command& c) {
         // With two sides, extent and expression describe the first side and extent2 the second.
         // extent is left at its default, distance, so the first side is written as the quoted "5"
         // and the second as "all". The operation and its target bodies come last.
         c.refs = {profileRef(1030, 0), profileRef(1030, 2)};
         c.direction = doc::ExtrudeDirection::twoSides;
         c.expression = "5";
         c.extent2 = doc::ExtrudeExtent::all;
         c.op = doc::ExtrudeOp::cut;
         c.ids = {1040, 1041};
       })},
      {"extrude profile(1030, 1) both to XY to face(1040, 3)", make(K::CreateExtrude, [](Command& c) {
         // Each side has its own target: to belongs to extent and to2 to extent2. planeRef(1) is
         // written by name as XY, and the face target as a face clause.
         c.refs = {profileRef(1030, 1)};
         c.direction = doc::ExtrudeDirection::twoSides;
         c.extent = doc::ExtrudeExtent::toObject;
         c.to = doc::planeRef(1);
         c.extent2 = doc::ExtrudeExtent::toObject;
         c.to2 = faceRef(1040, 3);
       })},
      {"extrude profile(1030, 0) symmetric \"2 * w\" join 1040", make(K::CreateExtrude, [](Command& c) {
         c.refs = {profileRef(1030, 0)};
         c.direction = doc::ExtrudeDirection::symmetric;
         c.expression = "2 * w";
         c.op = doc::ExtrudeOp::join;
         c.ids = {1040};
       })},
      {"extrude profile(1030, 0) to 1045 intersect 1040", make(K::CreateExtrude, [](Command& c) {
         // A plane id that is not one of the three named planes is written as the bare number, so
         // planeRef(1045) becomes 1045.
         c.refs = {profileRef(1030, 0)};
         c.extent = doc::ExtrudeExtent::toObject;
         c.to = doc::planeRef(1045);
         c.op = doc::ExtrudeOp::intersect;
         c.ids = {1040};
       })},
      {"extrude profile(1030, 0) all reversed", make(K::CreateExtrude, [](Command& c) {
         c.refs = {profileRef(1030, 0)};
         c.extent = doc::ExtrudeExtent::all;
         c.reversed = true;
       })},
      {"extrude profile(1030, 0) to XZ reversed", make(K::CreateExtrude, [](Command& c) {
         // The word reversed is written for this extent too, but unlike the "all" row above, the
         // line does not read back as the same command.
         c.refs = {profileRef(1030, 0)};
         c.extent = doc::ExtrudeExtent::toObject;
         c.to = doc::planeRef(2);
         c.reversed = true;
       }),
       false},
      {"extrude profile(1030, 0) distance \"10\"", make(K::CreateExtrude, [](Command& c) {
         // A distance extent drops the reversed flag from the line. The result is identical to the
         // first extrude row, and one line cannot read back as two different commands, so the
         // flagged one is the lossy one.
         c.refs = {profileRef(1030, 0)};
         c.expression = "10";
         c.reversed = true;
       }),
       false},
      {"delete feature 1040", make(K::DeleteFeature, [](Command& c) { c.subject = 1040; })},
      {"plane on XY offset \"0\" \"0\" \"5\" rotate \"0\" \"0\" \"90\"",
       make(K::CreatePlane, [](Command& c) { c.plane = 1; c.expressions = kSix; })},
      {"plane on 1045 offset \"1\" \"2\" \"3\" rotate \"4\" \"5\"", make(K::CreatePlane, [](Command& c) {
         // Five expressions instead of six: the writer puts out what is there, leaving "rotate"
         // with two values, and the line does not give the command back.
         c.plane = 1045;
         c.expressions = {"1", "2", "3", "4", "5"};
       }),
       false},
      {"revolve profile(1030, 0) axis 1034 angle \"360\"", make(K::CreateRevolve, [](Command& c) {
         // No operation is set, so no operation word appears. The next row sets join and names its
         // target body after the word.
         c.refs = {profileRef(1030, 0)};
         c.axis = doc::sketchEntityRef(1034);
         c.expression = "360";
       })},
      {"revolve profile(1030, 0) axis 1034 angle \"90\" join 1040", make(K::CreateRevolve, [](Command& c) {
         c.refs = {profileRef(1030, 0)};
         c.axis = doc::sketchEntityRef(1034);
         c.expression = "90";
         c.op = doc::ExtrudeOp::join;
         c.ids = {1040};
       })},
      {"suppress 1040 on", make(K::SetFeatureSuppressed, [](Command& c) { c.subject = 1040; c.flag = true; })},
      {"accept profile 1040", make(K::AcceptProfile, [](Command& c) { c.subject = 1040; })},
      {"combine join 1040 1041",
       make(K::CreateCombine, [](Command& c) { c.op = doc::ExtrudeOp::join; c.ids = {1040, 1041}; })},
      {"combine  1040 1041", make(K::CreateCombine, [](Command& c) { c.ids = {1040, 1041}; }), false},
      {"fillet 1030 at 1031 radius \"2\"", make(K::SketchFillet, [](Command& c) {
         c.subject = 1030;
         c.entity = 1031;
         c.expression = "2";
       })},
      {"fillet 1030 at 1031 radius 1.5", make(K::SketchFilletFree, [](Command& c) {
         c.subject = 1030;
         c.entity = 1031;
         c.number = 1.5;
       })},
      {"reverse 1030 1036", make(K::SketchReverseArc, [](Command& c) { c.subject = 1030; c.entity = 1036; })},
      {"mirror 1030 over 1034 1035 1036", make(K::SketchMirror, [](Command& c) {
         // entity is the line mirrored over; ids are the entities to mirror, written after it in
         // their order.
         c.subject = 1030;
         c.entity = 1034;
         c.ids = {1035, 1036};
       })},
      {"trim 1030 1033 at (0.10000000000000001, 2)", make(K::SketchTrim, [](Command& c) {
         // A trim position is written in the exact format, so 0.1 appears with all its digits.
         // NumberFormats compares this with the shorter form a new point gets.
         c.subject = 1030;
         c.entity = 1033;
         c.x = 0.1;
         c.y = 2;
       })},
      {"part", Command(K::CreatePart)},
      {"rename part 4 = \"Bracket \\\"A\\\"\"",
       make(K::RenamePart, [](Command& c) { c.subject = 4; c.name = "Bracket \"A\""; })},
      {"delete part 1050", make(K::DeletePart, [](Command& c) { c.subject = 1050; })},
      {"activate part 1050", make(K::ActivatePart, [](Command& c) { c.subject = 1050; })},
      {"frame part 1050 offset \"0\" \"0\" \"5\" rotate \"0\" \"0\" \"90\"",
       make(K::SetPartFrame, [](Command& c) { c.subject = 1050; c.expressions = kSix; })},
      {"sketch on face(1040, 5)", make(K::CreateSketchOnFace, [](Command& c) { c.refs = {faceRef(1040, 5)}; })},
      {"sketch on face(0, 0)", Command(K::CreateSketchOnFace), false},
      {"accept face 1040", make(K::AcceptFace, [](Command& c) { c.subject = 1040; })},
      {"set sketch 1030 on YZ", make(K::SetSketchPlane, [](Command& c) { c.subject = 1030; c.plane = 3; })},
      {"set sketch 1030 on face(1040, 2)",
       make(K::SetSketchFace, [](Command& c) { c.subject = 1030; c.refs = {faceRef(1040, 2)}; })},
      {"fillet edge(1040, 3) radius \"1\" edge(1040, 7) radius \"2 mm\"", make(K::CreateFillet, [](Command& c) {
         // ids are edge indexes on the body in subject, not document ids, and expressions runs
         // parallel to them: edge 3 has radius "1", edge 7 has "2 mm". expression repeats the
         // first radius. It has no place of its own in the line, yet the row must compare equal
         // after reading, so both sides have to keep that copy.
         c.subject = 1040;
         c.ids = {3, 7};
         c.expressions = {"1", "2 mm"};
         c.expression = "1";
       })},
      {"chamfer edge(1040, 3) distance \"0.5\"", make(K::CreateChamfer, [](Command& c) {
         c.subject = 1040;
         c.ids = {3};
         c.expressions = {"0.5"};
         c.expression = "0.5";
       })},
      {"accept edge 1040", make(K::AcceptEdge, [](Command& c) { c.subject = 1040; })},
      {"rename body 1040 = \"Body\"", make(K::RenameBody, [](Command& c) { c.subject = 1040; c.name = "Body"; })},
      {"polygon 1030 sides 6 at (0, 0) corner (10, 0)", make(K::SketchAddPolygon, [](Command& c) {
         // flag chooses the word before the second point: true writes "corner", false writes
         // "flat" as in the next row. The centre is in x and y, the second point in x2 and y2.
         c.subject = 1030;
         c.count = 6;
         c.flag = true;
         c.x2 = 10;
       })},
      {"polygon 1030 sides 5 at (1, 1) flat (1, 0.5)", make(K::SketchAddPolygon, [](Command& c) {
         c.subject = 1030;
         c.count = 5;
         c.x = 1;
         c.y = 1;
         c.x2 = 1;
         c.y2 = 0.5;
       })},
      {"slot 1030 from (0, 0) to (20, 0) distance \"20\" width \"5\"", make(K::SketchAddSlot, [](Command& c) {
         // This kind carries two expressions, the distance in expression and the width in
         // expression2. The free kind in the next row has no distance clause and writes its width
         // as a bare number.
         c.subject = 1030;
         c.x2 = 20;
         c.expression = "20";
         c.expression2 = "5";
       })},
      {"slot 1030 from (0, 0) to (20, 0.5) width 5", make(K::SketchAddSlotFree, [](Command& c) {
         c.subject = 1030;
         c.x2 = 20;
         c.y2 = 0.5;
         c.number = 5;
       })},
      {"project 1030 face(1040, 1) face(1041, 2)",
       make(K::SketchProject, [](Command& c) { c.subject = 1030; c.refs = {faceRef(1040, 1), faceRef(1041, 2)}; })},
      {"pattern 1030 grid 3 step (10, 0) by 2 step (0, 5) 1034 1035", make(K::SketchPatternGrid, [](Command& c) {
         // The first step is (x, y) and the second is (x2, y2). Setting x to 10 and y2 to 5
         // therefore gives "step (10, 0)" and "step (0, 5)".
         c.subject = 1030;
         c.count = 3;
         c.count2 = 2;
         c.x = 10;
         c.y2 = 5;
         c.ids = {1034, 1035};
       })},
      {"pattern 1030 grid 4 step (2.5, 0) 1034", make(K::SketchPatternGrid, [](Command& c) {
         // A second count of 1 adds nothing to the grid, so the "by" clause is left out. The
         // reader restores 1 when the clause is absent, which is why count2 is set here
         // explicitly.
         c.subject = 1030;
         c.count = 4;
         c.count2 = 1;
         c.x = 2.5;
         c.ids = {1034};
       })},
      {"pattern 1030 grid 4 step (2.5, 0) 1034", make(K::SketchPatternGrid, [](Command& c) {
         // count2 stays at its default, so the "by" clause is omitted and the second step x2 = 7
         // is lost with it. The line equals that of the row above, which is what it reads back as.
         c.subject = 1030;
         c.count = 4;
         c.x = 2.5;
         c.x2 = 7;
         c.ids = {1034};
       }),
       false},
      {"pattern 1030 ring 6 about 1031 every 60 1034", make(K::SketchPatternRing, [](Command& c) {
         c.subject = 1030;
         c.count = 6;
         c.entity = 1031;
         c.number = 60;
         c.ids = {1034};
       })},
      {"shell face(1040, 0) face(1040, 5) thickness \"2\"", make(K::CreateShell, [](Command& c) {
         // As with edges, ids are face indexes on the body in subject. Index 0 is an ordinary
         // face, so it must not be treated as unset.
         c.subject = 1040;
         c.ids = {0, 5};
         c.expression = "2";
       })},
      {"offset 1030 at (0.5, -0.5) distance \"1\" 1034 1035", make(K::SketchOffset, [](Command& c) {
         c.subject = 1030;
         c.x = 0.5;
         c.y = -0.5;
         c.expression = "1";
         c.ids = {1034, 1035};
       })},
      {"move 1040 offset \"0\" \"0\" \"5\" rotate \"0\" \"0\" \"90\"", make(K::CreateMove, [](Command& c) {
         // The body stands both in subject and in ids, but the line names it once, from subject.
         // The reader has to fill both for the row to compare equal. In the row below, subject is
         // unset: the line says "move 0" and the ids 1040 and 1041 are lost.
         c.subject = 1040;
         c.ids = {1040};
         c.expressions = kSix;
       })},
      {"move 0 offset \"0\" \"0\" \"5\" rotate \"0\" \"0\" \"90\"",
       make(K::CreateMove, [](Command& c) { c.ids = {1040, 1041}; c.expressions = kSix; }), false},
      {"copy 1040 offset \"0\" \"0\" \"5\" rotate \"0\" \"0\" \"90\"", make(K::CreateCopy, [](Command& c) {
         c.subject = 1040;
         c.ids = {1040};
         c.expressions = kSix;
       })},
      {"pattern grid count \"3\" step \"10\" \"0\" \"0\" 1042", make(K::CreatePatternGrid, [](Command& c) {
         // The eight expressions are two groups of four: a count and three step components. A
         // second group of "1", "0", "0", "0" is left out of the line and supplied again on
         // reading. Fewer expressions, as in the later row with just "3", give the comment line
         // instead of a command.
         c.ids = {1042};
         c.expressions = {"3", "10", "0", "0", "1", "0", "0", "0"};
       })},
      {"pattern grid count \"3\" step \"10\" \"0\" \"0\" by \"2\" step \"0\" \"w\" \"0\" body 1040 1041",
       make(K::CreatePatternGrid, [](Command& c) {
         // flag marks the ids as bodies, and the word "body" before them carries it. Without that
         // word the ids read back with flag false.
         c.ids = {1040, 1041};
         c.flag = true;
         c.expressions = {"3", "10", "0", "0", "2", "0", "w", "0"};
       })},
      {"# unknown command", make(K::CreatePatternGrid, [](Command& c) { c.ids = {1042}; c.expressions = {"3"}; }),
       false},
      {"pattern circular count \"4\" axis 1034 every \"90\" 1042", make(K::CreatePatternCircular, [](Command& c) {
         c.ids = {1042};
         c.expressions = {"4", "90"};
         c.axis = doc::sketchEntityRef(1034);
       })},
      {"pattern circular count \"4\" axis 1034 every \"90\" body 1040", make(K::CreatePatternCircular, [](Command& c) {
         c.ids = {1040};
         c.flag = true;
         c.expressions = {"4", "90"};
         c.axis = doc::sketchEntityRef(1034);
       })},
      {"# unknown command", make(K::CreatePatternCircular, [](Command& c) { c.expressions = {"4"}; }), false},
      {"import asset \"abc\" \"def\" file \"part.step\"", make(K::CreateImport, [](Command& c) {
         // source and fileName are optional: the next row leaves both empty and the line ends
         // after the asset.
         c.asset = "abc";
         c.source = "def";
         c.fileName = "part.step";
       })},
      {"import asset \"abc\"", make(K::CreateImport, [](Command& c) { c.asset = "abc"; })},
      {"mate face(1040, 1) at (1, 2.5, -3) to face(1041, 0) flipped", make(K::CreateMate, [](Command& c) {
         // Order matters in refs: the first face is the one that movedAt belongs to, the second
         // the one for fixedAt. Each position is written next to its own face, and only when its
         // has flag is set. With a single face, as in the row two below, the line shrinks to the
         // bare word "mate".
         c.refs = {faceRef(1040, 1), faceRef(1041, 0)};
         c.hasMovedAt = true;
         c.movedAt[0] = 1;
         c.movedAt[1] = 2.5;
         c.movedAt[2] = -3;
         c.flag = true;
       })},
      {"mate face(1040, 1) to face(1041, 0) at (0.10000000000000001, 0, 0)", make(K::CreateMate, [](Command& c) {
         c.refs = {faceRef(1040, 1), faceRef(1041, 0)};
         c.hasFixedAt = true;
         c.fixedAt[0] = 0.1;
       })},
      {"mate", make(K::CreateMate, [](Command& c) { c.refs = {faceRef(1040, 1)}; }), false},
      {"delete relation 1060", make(K::DeleteRelation, [](Command& c) { c.subject = 1060; })},
      {"suppress relation 1060 off", make(K::SetRelationSuppressed, [](Command& c) { c.subject = 1060; })},
      {"material 1040 = \"Steel\" rgb ff8000", make(K::SetBodyMaterial, [](Command& c) {
         c.subject = 1040;
         c.name = "Steel";
         c.rgb = 0xff8000;
       })},
      {"material 1040 = \"Steel\" rgb 0a0b0c", make(K::SetBodyMaterial, [](Command& c) {
         // The colour is written as six hex digits, so bits above the low 24 are dropped:
         // 0x10a0b0c leaves 0a0b0c. The leading zero of the remaining value is kept.
         c.subject = 1040;
         c.name = "Steel";
         c.rgb = 0x10a0b0c;
       }),
       false},
      {"material 1040 = \"\"", make(K::SetBodyMaterial, [](Command& c) { c.subject = 1040; })},
      {"offset relation 1060 = \"2\"",
       make(K::SetRelationOffset, [](Command& c) { c.subject = 1060; c.expression = "2"; })},
      {"rename feature 1040 = \"Boss\"", make(K::RenameFeature, [](Command& c) { c.subject = 1040; c.name = "Boss"; })},
      {"duplicate part 1050", make(K::DuplicatePart, [](Command& c) { c.subject = 1050; })},
      {"sweep profile(1030, 0) path 1036 cut 1040", make(K::CreateSweep, [](Command& c) {
         c.refs = {profileRef(1030, 0)};
         c.path = doc::sketchEntityRef(1036);
         c.op = doc::ExtrudeOp::cut;
         c.ids = {1040};
       })},
      {"plane along 1036 reversed at \"0.5\"", make(K::CreatePlaneAlongPath, [](Command& c) {
         c.flag = true;
         c.expression = "0.5";
         c.path = doc::sketchEntityRef(1036);
       })},
      {"thread face(1040, 2) pitch \"1.5\" length \"10\" offset \"0\" left reversed",
       make(K::CreateThread, [](Command& c) {
         // The face comes from subject plus the one index in ids. Pitch, length and offset are
         // taken from expressions in that order. leftHanded and flag are separate switches,
         // written as "left" and "reversed".
         c.subject = 1040;
         c.ids = {2};
         c.expressions = {"1.5", "10", "0"};
         c.leftHanded = true;
         c.flag = true;
       })},
      {"thread face(1040, 2) pitch \"1\" length \"\" offset \"\"", make(K::CreateThread, [](Command& c) {
         // Missing expressions are written as empty quoted texts to keep the clauses in place, so
         // the line holds three expressions where the command had one.
         c.subject = 1040;
         c.ids = {2};
         c.expressions = {"1"};
       }),
       false},
      {"plane between XY and face(1040, 4)",
       make(K::CreatePlaneBetween, [](Command& c) { c.refs = {doc::planeRef(1), faceRef(1040, 4)}; })},
      {"plane between XZ", make(K::CreatePlaneBetween, [](Command& c) { c.refs = {doc::planeRef(2)}; }), false},
      {"plane between ", Command(K::CreatePlaneBetween), false},
      {"mirror body 1040 1041 about XZ join", make(K::CreateMirror, [](Command& c) {
         // flag again writes "body" before the ids. The mirror plane is the first entry of refs;
         // without one, as in the last mirror row, the comment line is written.
         c.ids = {1040, 1041};
         c.flag = true;
         c.refs = {doc::planeRef(2)};
         c.op = doc::ExtrudeOp::join;
       })},
      {"mirror 1042 about face(1040, 1)",
       make(K::CreateMirror, [](Command& c) { c.ids = {1042}; c.refs = {faceRef(1040, 1)}; })},
      {"mirror 1042 about XY", make(K::CreateMirror, [](Command& c) {
         // Without the body flag the operation is not written, so cut disappears from the line and
         // cannot be read back.
         c.ids = {1042};
         c.refs = {doc::planeRef(1)};
         c.op = doc::ExtrudeOp::cut;
       }),
       false},
      {"# unknown command", make(K::CreateMirror, [](Command& c) { c.ids = {1042}; }), false},
      {"canvas asset \"img\" file \"photo.png\" on XY at \"0\" \"0\" angle \"0\" width \"100\" opacity \"1\"",
       make(K::CreateCanvas, [](Command& c) {
         // An origin or offset plane goes into plane, while the next row puts a face into refs and
         // leaves plane alone. Both use the same five expressions after the support.
         c.asset = "img";
         c.fileName = "photo.png";
         c.plane = 1;
         c.expressions = kCanvas;
       })},
      {"canvas asset \"img\" on face(1040, 3) at \"1\" \"2\" angle \"3\" width \"4\" opacity \"0.5\"",
       make(K::CreateCanvas, [](Command& c) {
         c.asset = "img";
         c.refs = {faceRef(1040, 3)};
         c.expressions = {"1", "2", "3", "4", "0.5"};
       })},
      {"# unknown command", make(K::CreateCanvas, [](Command& c) { c.asset = "img"; c.plane = 1; }), false},
      {"remove body 1040 1041", make(K::CreateRemove, [](Command& c) { c.ids = {1040, 1041}; })},
      {"paste body 1040", make(K::PasteBody, [](Command& c) { c.subject = 1040; })},
      {"cubic 1030 from 1031 via 1033 1034 to 1032", make(K::SketchAddCubic, [](Command& c) {
         // The line follows the curve from start to end, the fields do not: entity and entity2 are
         // the ends, entity3 and entity4 the two points between them.
         c.subject = 1030;
         c.entity = 1031;
         c.entity3 = 1033;
         c.entity4 = 1034;
         c.entity2 = 1032;
       })},
      {"text 1030 \"Hi \\\"there\\\"\" at 1031 height \"5\" angle \"0\" font inter bold align centre",
       make(K::SketchAddText, [](Command& c) {
         c.subject = 1030;
         c.entity = 1031;
         c.textContent = "Hi \"there\"";
         c.font = "inter";
         c.bold = 1;
         c.expression = "5";
         c.expression2 = "0";
         c.align = 1;
       })},
      {"text 1030 \"\" at 1031 height \"h\" angle \"15\" font \"my font\" regular align right",
       make(K::SketchAddText, [](Command& c) {
         // Covers the other values of the style fields: bold stays at its default and is written
         // as "regular", align 2 as "right", and a font key with a space needs quotes. An empty
         // text is still written here, as an empty quoted word.
         c.subject = 1030;
         c.entity = 1031;
         c.font = "my font";
         c.expression = "h";
         c.expression2 = "15";
         c.align = 2;
       })},
      {"set text 1030 1037 \"new\" font mono bold align left", make(K::SketchSetText, [](Command& c) {
         c.subject = 1030;
         c.entity = 1037;
         c.textContent = "new";
         c.font = "mono";
         c.bold = 1;
       })},
      {"set text 1030 1037 regular", make(K::SketchSetText, [](Command& c) {
         // For a text change, a value of -1 means the property is not part of the change and is
         // left out. align is set to -1 here, while bold keeps its default 0 and so appears as
         // "regular". Empty text and font are left out too, and the next row omits everything.
         c.subject = 1030;
         c.entity = 1037;
         c.align = -1;
       })},
      {"set text 1030 1037", make(K::SketchSetText, [](Command& c) {
         c.subject = 1030;
         c.entity = 1037;
         c.bold = -1;
         c.align = -1;
       })},
      {"# unknown command", Command(static_cast<K>(75)), false},
      {"# unknown command", Command(static_cast<K>(255)), false},
  };
}

// The names of the members in which two commands differ, to show in a failure.
std::string differences(const Command& a, const Command& b) {
  std::string out;
// Uses the parameter names a and b of the enclosing function and appends the member name by
// stringizing m. The list serves the failure message alone; the verdict comes from comparing the
// commands. A member missing here would leave its name out of the message.
#define DULKO_DIFF(m) \
  if (!(a.m == b.m)) out += " " #m;
  DULKO_DIFF(kind) DULKO_DIFF(subject) DULKO_DIFF(plane) DULKO_DIFF(name) DULKO_DIFF(expression)
  DULKO_DIFF(expression2) DULKO_DIFF(x) DULKO_DIFF(y) DULKO_DIFF(x2) DULKO_DIFF(y2) DULKO_DIFF(number)
  DULKO_DIFF(count) DULKO_DIFF(count2) DULKO_DIFF(rgb) DULKO_DIFF(hasMovedAt) DULKO_DIFF(hasFixedAt)
  DULKO_DIFF(entity) DULKO_DIFF(entity2) DULKO_DIFF(entity3) DULKO_DIFF(entity4) DULKO_DIFF(constraint)
  DULKO_DIFF(flag) DULKO_DIFF(leftHanded) DULKO_DIFF(refs) DULKO_DIFF(axis) DULKO_DIFF(path) DULKO_DIFF(op)
  DULKO_DIFF(direction) DULKO_DIFF(extent) DULKO_DIFF(extent2) DULKO_DIFF(to) DULKO_DIFF(to2)
  DULKO_DIFF(reversed) DULKO_DIFF(unit) DULKO_DIFF(ids) DULKO_DIFF(coordinates) DULKO_DIFF(expressions)
  DULKO_DIFF(source) DULKO_DIFF(asset) DULKO_DIFF(textContent) DULKO_DIFF(font) DULKO_DIFF(bold)
  DULKO_DIFF(align) DULKO_DIFF(fileName)
#undef DULKO_DIFF
  if (!std::equal(a.movedAt, a.movedAt + 3, b.movedAt)) out += " movedAt";
  // The positions are plain arrays, on which == would compare addresses, so both are compared
  // element by element and not through the macro.
  if (!std::equal(a.fixedAt, a.fixedAt + 3, b.fixedAt)) out += " fixedAt";
  return out;
}

TEST(CommandWriter, WritesEveryKindInItsForm) {
  std::set<int> kinds;
  for (const Row& row : rows()) {
    EXPECT_EQ(write(row.command), row.line) << "kind " << int(row.command.kind);
    // A written line starts with the word the kind table gives its kind, the reader's dispatch word.
    const std::string_view line = row.line;
    // Lines that start with '#' are comments for the reader and have no dispatch word to check.
    if (!line.starts_with('#')) {
      const doc::CommandKindInfo* info = doc::commandKindInfo(row.command.kind);
      // Asserted, not expected, because the next line reads through the pointer.
      ASSERT_NE(info, nullptr) << row.line;
      // When the line has no space, find returns npos and substr yields the whole line, which is
      // what "part" and "mate" need. Kinds may share a word: "delete param" and "delete dim" both
      // dispatch on "delete".
      EXPECT_EQ(line.substr(0, line.find(' ')), info->word) << row.line;
    }
    // Stands outside the branch above, so rows that expect the comment line count towards coverage
    // as well.
    kinds.insert(int(row.command.kind));
  }
  // Catches a kind added to the enumeration without a row. Kind numbers are expected to run
  // without gaps from 0 up to the count.
  for (int k = 0; k < doc::kCommandKindCount; ++k) EXPECT_TRUE(kinds.count(k)) << "no row for kind " << k;
}

// An extent number the reader never gives spoils the statement instead of reading as a distance.
TEST(CommandWriter, AnUnknownExtentIsNoCommand) {
  Statement oneSide = testing::readOne("extrude profile(1030, 0) distance \"10\"");
  // The unchanged statement must convert first; otherwise the refusal below could come from
  // something other than the altered extent.
  ASSERT_TRUE(commandOf(oneSide.command).has_value());
  oneSide.command.extent = 3;
  EXPECT_FALSE(commandOf(oneSide.command).has_value());

  Statement twoSides = testing::readOne("extrude profile(1030, 0) both \"5\" all cut 1040");
  ASSERT_TRUE(commandOf(twoSides.command).has_value());
  // Alters the second side alone and leaves the first valid, so the refusal has to come from the
  // check on extent2.
  twoSides.command.extent2 = 255;
  EXPECT_FALSE(commandOf(twoSides.command).has_value());
}

// Command, line, reader, the command the script builder makes of it without an engine: the same
// command on every field, for every form that is not lossy.
TEST(CommandWriter, LinesReadBackAsTheCommandWritten) {
  for (const Row& row : rows()) {
    if (!row.readsBack) continue;
    // readOne adds the header and returns a default statement after recording a failure, so a line
    // that cannot be read is reported there first.
    const Statement statement = testing::readOne(row.line);
    const auto read = commandOf(statement.command);
    ASSERT_TRUE(read.has_value()) << row.line;
    EXPECT_EQ(*read, row.command) << row.line << " differs in" << differences(*read, row.command);
    // readsBackAs does the same round trip in one call and must agree with the step-by-step
    // comparison above.
    EXPECT_TRUE(readsBackAs(row.line, row.command)) << row.line;
  }
}

TEST(CommandWriter, LossyFormsDoNotReadBackAsTheirCommand) {
  for (const Row& row : rows()) {
    if (row.readsBack) continue;
    // Goes through readsBackAs and not readOne, because some of these lines yield no statement at
    // all and readOne would report that as a failure. If a form becomes lossless, this fails and
    // its row has to change to readsBack true.
    EXPECT_FALSE(readsBackAs(row.line, row.command)) << row.line;
  }
  // What a ratio and a wide colour turn into.
  auto readBack = [](const std::string& line) { return *commandOf(testing::readOne(line).command); };
  // The word "num" is written for both Number and Ratio, and the reader settles on Number.
  EXPECT_EQ(readBack("param r num = \"0.5\"").unit, expr::Unit::Number);
  EXPECT_EQ(readBack("material 1040 = \"Steel\" rgb 0a0b0c").rgb, 0x0a0b0cu);
  EXPECT_EQ(readBack("pattern 1030 grid 4 step (2.5, 0) 1034").count2, 1u);
}

TEST(CommandWriter, HeaderIsTheFirstLineOfEveryScript) {
  // The header comes without a line end, so callers append it themselves. A script made of the
  // header alone is valid.
  EXPECT_EQ(header(), "dcmd 1");
  EXPECT_TRUE(parse(header() + "\n").ok());
}

TEST(CommandWriter, NumberFormats) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* precise;
    const char* expression;
    const char* position;  // the first position of a drawing command
  };
  // The precise column goes up to 17 significant digits, the expression column up to 10, except
  // that whole numbers below 1e15 keep all their digits. The position column takes the short form
  // if it reads back to the same double: 1e-7 stays 1e-07, but 1e15 + 0.5 would shorten to 1e+15
  // and lose the half, so it is written in full. Values that are not finite become 0 in the
  // precise format and keep their names in the others.
  const Case cases[] = {
      {0.1, "0.10000000000000001", "0.1", "0.1"},
      {1.0 / 3, "0.33333333333333331", "0.3333333333", "0.33333333333333331"},
      {12.3456789012345, "12.3456789012345", "12.3456789", "12.3456789012345"},
      {1e-263 / 3, "3.3333333333333332e-264", "3.333333333e-264", "3.3333333333333332e-264"},
      {2.5, "2.5", "2.5", "2.5"},
      {-3, "-3", "-3", "-3"},
      {-0.0, "0", "0", "0"},
      {1e15, "1000000000000000", "1e+15", "1e+15"},
      {-1e15, "-1000000000000000", "-1e+15", "-1e+15"},
      {1e15 + 0.5, "1000000000000000.5", "1e+15", "1000000000000000.5"},
      {999999999999999, "999999999999999", "999999999999999", "999999999999999"},
      {1e-7, "9.9999999999999995e-08", "1e-07", "1e-07"},
      {nan, "0", "nan", "nan"},
      {inf, "0", "inf", "inf"},
      {-inf, "0", "-inf", "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(preciseNumber(c.value), c.precise) << c.precise;
    EXPECT_EQ(expr::formatNumber(c.value), c.expression) << c.precise;
    // The first position of a new point keeps the expression format where it reads back to the
    // same double and takes the exact one where it would not; a trim pick is always exact.
    const std::string point = write(make(K::SketchAddPoint, [&](Command& m) { m.subject = 1030; m.x = c.value; }));
    EXPECT_EQ(point, "point 1030 at (" + std::string(c.position) + ", 0)");
    // NaN does not equal itself, so the comparison below could never hold for it. Values that are
    // not finite are checked by their text alone. Negative zero passes, since it compares equal to
    // the 0 that is read.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(testing::readOne(point).command.x, c.value) << point;
    }
    const std::string trim =
        write(make(K::SketchTrim, [&](Command& m) { m.subject = 1030; m.entity = 1033; m.x = c.value; }));
    EXPECT_EQ(trim, "trim 1030 1033 at (" + std::string(c.precise) + ", 0)");
  }
  // Every finite exact number reads back as the same double.
  for (const double v : {0.1, 1.0 / 3, 1e-7, 123456.789e200, -4.9e-324, 1e15 + 0.5}) {
    // Uses a bare radius because it lands unchanged in number. The values include a negative and a
    // subnormal one: the reader takes them as they are and does not judge whether a radius makes
    // sense.
    EXPECT_EQ(testing::readOne("circle 1030 at (0, 0) radius " + preciseNumber(v)).command.number, v) << v;
  }
}

// Texts that the writer quotes, and the two operands it writes bare when it can.
TEST(CommandWriter, QuotesTextsAndWritesBareWordsOnlyWhenTheyReadBack) {
  struct Case {
    std::string text;
    std::string quoted;
    bool bare;  // written bare as a parameter name or font key
  };
  const Case cases[] = {
      {"", "\"\"", false},
      {" ", "\" \"", false},
      {"two words", "\"two words\"", false},
      {"#", "\"#\"", false},
      {"a#b", "\"a#b\"", false},
      {"->", "\"->\"", true},
      {"x=1", "\"x=1\"", false},
      {"f(x)", "\"f(x)\"", false},
      {"say \"hi\"", "\"say \\\"hi\\\"\"", false},
      {"back\\slash", "\"back\\\\slash\"", true},
      {"end\\", "\"end\\\\\"", true},
      {"line\nfeed", "\"line\\nfeed\"", false},
      {"tab\there", "\"tab\there\"", false},
      {"cr\r", "\"cr\r\"", false},
      {"Größe_µ", "\"Größe_µ\"", true},
      {"$name", "\"$name\"", true},
      {"\"", "\"\\\"\"", false},
  };
  for (const Case& c : cases) {
    const Command rename = make(K::RenamePart, [&](Command& m) { m.subject = 4; m.name = c.text; });
    const std::string line = write(rename);
    EXPECT_EQ(line, "rename part 4 = " + c.quoted);
    // The reader takes one statement per line, so a raw line feed in a name would split the
    // command in two.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(testing::readOne(line).command.name, c.text) << line;

    // Puts the same text in both operands: the name may go bare, while the expression is quoted in
    // each case.
    const Command param = make(K::CreateParameter, [&](Command& m) { m.name = c.text; m.expression = c.text; });
    const std::string paramLine = write(param);
    EXPECT_EQ(paramLine, "param " + (c.bare ? c.text : c.quoted) + " = " + c.quoted);
    EXPECT_TRUE(readsBackAs(paramLine, param)) << paramLine;

    const Command text = make(K::SketchAddText, [&](Command& m) {
      m.subject = 1030;
      m.entity = 1031;
      m.textContent = c.text;
      // An empty font is replaced by a real key, so the empty case tests empty content and an
      // empty height, not an empty font.
      m.font = c.text.empty() ? "inter" : c.text;
      m.expression = c.text;
      m.expression2 = "0";
    });
    EXPECT_TRUE(readsBackAs(write(text), text)) << write(text);
    // With bold and align at -1, the empty case leaves nothing to change and writes no clauses,
    // yet must still read back as the same command.
    const Command setText = make(K::SketchSetText, [&](Command& m) {
      m.subject = 1030;
      m.entity = 1037;
      m.textContent = c.text;
      m.font = c.text;
      m.bold = -1;
      m.align = -1;
    });
    EXPECT_TRUE(readsBackAs(write(setText), setText)) << write(setText);
  }
}

TEST(CommandWriter, PlaneTermsAndSides) {
  // Plane ids 1 to 3 are written by name; others, 0 included, as plain numbers.
  auto sketchOn = [](Id plane) { return write(make(K::CreateSketch, [&](Command& c) { c.plane = plane; })); };
  EXPECT_EQ(sketchOn(1), "sketch on XY");
  EXPECT_EQ(sketchOn(2), "sketch on XZ");
  EXPECT_EQ(sketchOn(3), "sketch on YZ");
  EXPECT_EQ(sketchOn(0), "sketch on 0");
  EXPECT_EQ(sketchOn(1051), "sketch on 1051");  // an origin plane of another part stays an id

  auto between = [](doc::Ref a, doc::Ref b) {
    return write(make(K::CreatePlaneBetween, [&](Command& c) { c.refs = {a, b}; }));
  };
  // Only a face selector makes a face clause; any other reference is the plane term of its anchor.
  EXPECT_EQ(between(faceRef(1040, 4), doc::planeRef(3)), "plane between face(1040, 4) and YZ");
  // The profile index 4 does not appear in the line: for a plane side, a reference that is not a
  // face is reduced to its anchor.
  EXPECT_EQ(between(profileRef(1040, 4), doc::wholeFeatureRef(1045)), "plane between 1040 and 1045");
  doc::Ref edge = faceRef(1040, 9);
  // Changes nothing but the selector, so the anchor 1040 and index 9 are still set. The index is
  // then dropped from the line, which shows that the selector and not the index decides the form.
  edge.selector = doc::Selector::edgeIndex;
  EXPECT_EQ(between(doc::planeRef(2), edge), "plane between XZ and 1040");
  // Three sides: the third is not written.
  EXPECT_EQ(write(make(K::CreatePlaneBetween, [&](Command& c) { c.refs = {faceRef(1, 2), faceRef(3, 4), faceRef(5, 6)}; })),
            "plane between face(1, 2) and face(3, 4)");
}

TEST(CommandWriter, IdsAndCountsKeepTheirBits) {
  const Id big = std::numeric_limits<Id>::max();
  // Ids are written unsigned over their full 64-bit range, so the largest one must not turn into
  // -1, unlike the counts below.
  EXPECT_EQ(write(make(K::DeleteFeature, [&](Command& c) { c.subject = big; })), "delete feature 18446744073709551615");
  // Counts above the signed range are written negative and read back to the same bits.
  const Command grid = make(K::SketchPatternGrid, [](Command& c) {
    c.subject = 1030;
    c.count = 0xffffffffu;
    c.count2 = 0x80000000u;
    c.ids = {1034};
  });
  // 0xffffffff has the same 32 bits as -1, and 0x80000000 the same as -2147483648. The second
  // count is not 1, so its "by" clause is written even though both of its steps are zero.
  EXPECT_EQ(write(grid), "pattern 1030 grid -1 step (0, 0) by -2147483648 step (0, 0) 1034");
  EXPECT_TRUE(readsBackAs(write(grid), grid));
}

TEST(CommandWriter, UnknownCommandIsACommentForTheReader) {
  // A command of unknown kind takes up a line without stopping the script from loading: the reader
  // skips it as a comment and no statement results.
  auto script = parse(header() + "\n" + write(Command(static_cast<K>(80))) + "\n");
  ASSERT_TRUE(script.ok());
  EXPECT_TRUE(script->statements.empty());
}

}  // namespace
}  // namespace dulko::serial
