// Command lines and the records they give: every kind, the look-ahead choices of the dispatch and
// the optional clauses. Each case compares the whole record, so a member filled by mistake fails.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dcmd_test_util.h"
#include "tests/common/script_clauses.h"

namespace dulko::serial {
namespace {

using doc::CommandKind;
using testing::id;
using testing::named;
using test_support::clause;
using test_support::faceSide;
using test_support::facing;
using test_support::planeSide;
using K = CommandKind;

// The expectation writes just the members the line should set. A member it leaves out is thereby
// expected to keep its default, since the whole record is compared.
struct CommandCase {
  std::string line;
  std::function<void(CommandStatement&)> expect;  // applied to a fresh record
};

// Built once, on first use, and shared by the test of the records and the test that each kind is
// covered. Raw strings keep the quotes of the command language readable.
const std::vector<CommandCase>& commandCases() {
  static const std::vector<CommandCase> kCases = {
      // Parameters and dimensions.
      {R"(param "wall thickness" deg = "2 * pi" -> $p)",
       [](auto& c) {
         // The unit word deg becomes 3 and num becomes 0; with no unit word the record's default
         // stays. A capture is stored without its "$".
         c.kind = K::CreateParameter; c.name = "wall thickness"; c.unit = 3; c.expression = "2 * pi";
         c.captures = {"p"};
       }},
      {R"(param width = "3")", [](auto& c) { c.kind = K::CreateParameter; c.name = "width"; c.expression = "3"; }},
      {R"(param n num = "4")",
       [](auto& c) { c.kind = K::CreateParameter; c.name = "n"; c.unit = 0; c.expression = "4"; }},
      {R"(set param $p = "3 mm")",
       [](auto& c) { c.kind = K::SetParameterExpression; c.subject = named("p"); c.expression = "3 mm"; }},
      {R"(rename param $p = width)",
       [](auto& c) { c.kind = K::RenameParameter; c.subject = named("p"); c.name = "width"; }},
      {R"(delete param 1025.9)", [](auto& c) { c.kind = K::DeleteParameter; c.subject = id(1025); }},
      {R"(dim num = "4" -> $d)",
       [](auto& c) { c.kind = K::CreateDimension; c.unit = 0; c.expression = "4"; c.captures = {"d"}; }},
      {R"(dim deg = "4")", [](auto& c) { c.kind = K::CreateDimension; c.unit = 3; c.expression = "4"; }},
      {R"(dim = "4")", [](auto& c) { c.kind = K::CreateDimension; c.expression = "4"; }},
      {R"(set dim $d = "5")",
       [](auto& c) { c.kind = K::SetDimensionExpression; c.subject = named("d"); c.expression = "5"; }},
      {R"(delete dim $d)", [](auto& c) { c.kind = K::DeleteDimension; c.subject = named("d"); }},
      // Sketch commands.
      {R"(sketch on XZ -> $s)", [](auto& c) { c.kind = K::CreateSketch; c.plane = id(2); c.captures = {"s"}; }},
      {R"(sketch on $pl)", [](auto& c) { c.kind = K::CreateSketch; c.plane = named("pl"); }},
      {R"(point $s at (1.5, -2) -> $p)",
       [](auto& c) { c.kind = K::SketchAddPoint; c.subject = named("s"); c.x = 1.5; c.y = -2; c.captures = {"p"}; }},
      {R"(line $s from $a to 1030 -> $l)",
       [](auto& c) {
         // The start goes to entity and the end to entity2. Names and plain ids may be mixed in
         // one line, as $a and 1030 are here.
         c.kind = K::SketchAddLine; c.subject = named("s"); c.entity = named("a"); c.entity2 = id(1030);
         c.captures = {"l"};
       }},
      {R"(arc $s centre $c from $a to $b)",
       [](auto& c) {
         // The centre is written first but stored in entity3, so that entity and entity2 hold
         // start and end just as they do for a line.
         c.kind = K::SketchAddArc; c.subject = named("s"); c.entity3 = named("c"); c.entity = named("a");
         c.entity2 = named("b");
       }},
      {R"(circle $s at (0, 0) radius "r" -> $c, $ctr)",
       [](auto& c) {
         // A quoted radius is an expression and gives SketchAddCircle. A bare number, as in the
         // next case, gives SketchAddCircleFree with the value in number. The two captures keep
         // the order in which they are written.
         c.kind = K::SketchAddCircle; c.subject = named("s"); c.expression = "r"; c.captures = {"c", "ctr"};
       }},
      {R"(circle $s at (1, 2) radius 3.5)",
       [](auto& c) { c.kind = K::SketchAddCircleFree; c.subject = named("s"); c.x = 1; c.y = 2; c.number = 3.5; }},
      {R"(rect $s at (0, 0) width "w" height "h" -> $r)",
       [](auto& c) {
         // Width goes to expression and height to expression2; swapping them would still parse, so
         // the two differ here.
         c.kind = K::SketchAddRectangle; c.subject = named("s"); c.expression = "w"; c.expression2 = "h";
         c.captures = {"r"};
       }},
      {R"(constrain $s symmetric $a $b $l)",
       [](auto& c) {
         // The constraint word becomes a number, 9 for symmetric, and the third operand goes to
         // entity3. The horizontal case below sets no constraint, so its number is the record's
         // default.
         c.kind = K::SketchAddConstraint; c.subject = named("s"); c.constraint = 9; c.entity = named("a");
         c.entity2 = named("b"); c.entity3 = named("l");
       }},
      {R"(constrain $s horizontal $l)",
       [](auto& c) { c.kind = K::SketchAddConstraint; c.subject = named("s"); c.entity = named("l"); }},
      {R"(constrain $s "coincident" $a $b -> $k)",
       [](auto& c) {
         // The quoted word is accepted just like the bare one, so "coincident" gives constraint 4
         // rather than being taken for a name.
         c.kind = K::SketchAddConstraint; c.subject = named("s"); c.constraint = 4; c.entity = named("a");
         c.entity2 = named("b"); c.captures = {"k"};
       }},
      {R"(dim $s angle $l1 $l2 = "30 deg" -> $d)",
       [](auto& c) {
         // An operand after dim makes it a sketch dimension; with a unit word or "=" in that place
         // it is a free-standing one, as in the cases near the top.
         c.kind = K::SketchAddDimension; c.subject = named("s"); c.entity = named("l1"); c.entity2 = named("l2");
         c.expression = "30 deg"; c.captures = {"d"};
       }},
      {R"(dim $s from $a to $b = "10")",
       [](auto& c) {
         // This record has the same layout as the one for angle: the words angle, from, radius,
         // sweep and on leave no trace, and what remains is one or two entities and the
         // expression.
         c.kind = K::SketchAddDimension; c.subject = named("s"); c.entity = named("a"); c.entity2 = named("b");
         c.expression = "10";
       }},
      {R"(dim $s radius $c = "5")",
       [](auto& c) { c.kind = K::SketchAddDimension; c.subject = named("s"); c.entity = named("c"); c.expression = "5"; }},
      {R"(dim $s sweep $c = "5")",
       [](auto& c) { c.kind = K::SketchAddDimension; c.subject = named("s"); c.entity = named("c"); c.expression = "5"; }},
      {R"(dim $s on $c = "5")",
       [](auto& c) { c.kind = K::SketchAddDimension; c.subject = named("s"); c.entity = named("c"); c.expression = "5"; }},
      {R"(construction $s $l on)",
       [](auto& c) { c.kind = K::SketchSetConstruction; c.subject = named("s"); c.entity = named("l"); c.flag = true; }},
      {R"(construction $s $l off)",
       [](auto& c) { c.kind = K::SketchSetConstruction; c.subject = named("s"); c.entity = named("l"); }},
      {R"(positions $s $a (1, 2) 1030 (3, 4))",
       [](auto& c) {
         // Points and coordinates are parallel lists, with two numbers per point. Point 0 takes
         // coordinates 0 and 1, which are 1 and 2; point 1 takes coordinates 2 and 3, which are 3
         // and 4.
         c.kind = K::SketchSetPositions; c.subject = named("s"); c.points = {named("a"), id(1030)};
         c.coordinates = {1, 2, 3, 4};
       }},
      {R"(delete sketch $s $l)", [](auto& c) { c.kind = K::SketchDelete; c.subject = named("s"); c.entity = named("l"); }},
      {R"(fillet $s at $p radius "2")",
       [](auto& c) { c.kind = K::SketchFillet; c.subject = named("s"); c.entity = named("p"); c.expression = "2"; }},
      {R"(fillet $s at $p radius 2)",
       [](auto& c) { c.kind = K::SketchFilletFree; c.subject = named("s"); c.entity = named("p"); c.number = 2; }},
      {R"(reverse $s $arc)", [](auto& c) { c.kind = K::SketchReverseArc; c.subject = named("s"); c.entity = named("arc"); }},
      {R"(mirror $s over $l $a $b -> $m1, $m2)",
       [](auto& c) {
         // The mirror line goes to entity and the things to mirror go to seeds, so the line itself
         // is not among the seeds.
         c.kind = K::SketchMirror; c.subject = named("s"); c.entity = named("l"); c.seeds = {named("a"), named("b")};
         c.captures = {"m1", "m2"};
       }},
      {R"(trim $s $l at (1, 1))",
       [](auto& c) { c.kind = K::SketchTrim; c.subject = named("s"); c.entity = named("l"); c.x = 1; c.y = 1; }},
      {R"(sketch on face ($b, facing (0, 0, 1)) -> $s2)",
       [](auto& c) { c.kind = K::CreateSketchOnFace; c.faces = {facing(named("b"), 0, 0, 1)}; c.captures = {"s2"}; }},
      {R"(set sketch $s on $pl)", [](auto& c) { c.kind = K::SetSketchPlane; c.subject = named("s"); c.plane = named("pl"); }},
      {R"(set sketch $s on YZ)", [](auto& c) { c.kind = K::SetSketchPlane; c.subject = named("s"); c.plane = id(3); }},
      {R"(set sketch $s on face ($b, 3))",
       [](auto& c) { c.kind = K::SetSketchFace; c.subject = named("s"); c.faces = {clause(named("b"), 3)}; }},
      {R"(polygon $s sides 6 at (0, 0) corner (5, 0))",
       [](auto& c) { c.kind = K::SketchAddPolygon; c.subject = named("s"); c.sideCount = 6; c.flag = true; c.x2 = 5; }},
      {R"(polygon $s sides 4294967301 at (1, 1) flat (0, 2))",
       [](auto& c) {
         // 4294967301 is 2^32 + 5, and the side count keeps the low 32 bits, so 5 is left. The
         // word flat leaves the flag unset, while corner in the case above sets it.
         c.kind = K::SketchAddPolygon; c.subject = named("s"); c.sideCount = 5; c.x = 1; c.y = 1; c.y2 = 2;
       }},
      {R"(slot $s from (0, 0) to (10, 0) distance "d" width "w")",
       [](auto& c) {
         // With quoted values the distance goes to expression and the width to expression2. The
         // next case has a bare width and no distance, and becomes SketchAddSlotFree with the
         // width in number.
         c.kind = K::SketchAddSlot; c.subject = named("s"); c.x2 = 10; c.expression = "d"; c.expression2 = "w";
       }},
      {R"(slot $s from (0, 0) to (10, 0) width 2)",
       [](auto& c) { c.kind = K::SketchAddSlotFree; c.subject = named("s"); c.x2 = 10; c.number = 2; }},
      {R"(project $s face ($b, 1) face ($b, 2))",
       [](auto& c) {
         // Face clauses repeat without a separator and are kept in written order.
         c.kind = K::SketchProject; c.subject = named("s"); c.faces = {clause(named("b"), 1), clause(named("b"), 2)};
       }},
      {R"(pattern $s grid 3 step (5, 0) by 2 step (0, 5) $a $b)",
       [](auto& c) {
         // The first count and step fill count, x and y; the part after "by" fills count2, x2 and
         // y2. Here that is 3 copies along (5, 0) and 2 along (0, 5).
         c.kind = K::SketchPatternGrid; c.subject = named("s"); c.count = 3; c.x = 5; c.count2 = 2; c.y2 = 5;
         c.seeds = {named("a"), named("b")};
       }},
      {R"(pattern $s grid 3 step (5, 0) $a -> $x)",
       [](auto& c) {
         // Without "by" the second count is 1, not 0, and the second step keeps its default.
         c.kind = K::SketchPatternGrid; c.subject = named("s"); c.count = 3; c.x = 5; c.count2 = 1;
         c.seeds = {named("a")}; c.captures = {"x"};
       }},
      {R"(pattern $s ring 6 about $c every 60 $a)",
       [](auto& c) {
         // The centre goes to entity and the bare angle to number. A ring has no second direction,
         // yet count2 is still 1, as for a grid without "by".
         c.kind = K::SketchPatternRing; c.subject = named("s"); c.count = 6; c.entity = named("c"); c.number = 60;
         c.count2 = 1; c.seeds = {named("a")};
       }},
      {R"(offset $s at (1, 1) distance "2" $l1 $l2)",
       [](auto& c) {
         // The point after "at" fills x and y, the quoted distance is an expression, and the
         // remaining operands become seeds up to the end of the line.
         c.kind = K::SketchOffset; c.subject = named("s"); c.x = 1; c.y = 1; c.expression = "2";
         c.seeds = {named("l1"), named("l2")};
       }},
      {R"(cubic $s from $a via $c1 $c2 to $b)",
       [](auto& c) {
         // The operands are not stored in written order: the ends go to entity and entity2, as for
         // a line, and the two control points to entity3 and entity4.
         c.kind = K::SketchAddCubic; c.subject = named("s"); c.entity = named("a"); c.entity3 = named("c1");
         c.entity4 = named("c2"); c.entity2 = named("b");
       }},
      {R"(text $s "Hello" at $p height "5" angle "15" font jetbrainsmono bold align centre)",
       [](auto& c) {
         // Height goes to expression and angle to expression2. The words bold and centre become
         // the numbers 1 and 1.
         c.kind = K::SketchAddText; c.subject = named("s"); c.textContent = "Hello"; c.entity = named("p");
         c.expression = "5"; c.expression2 = "15"; c.font = "jetbrainsmono"; c.bold = 1; c.align = 1;
       }},
      {R"(text $s "Hi" at $p height "5" -> $t)",
       [](auto& c) {
         // Left-out clauses still give values here: the angle becomes the expression "0" and the
         // font "inter".
         c.kind = K::SketchAddText; c.subject = named("s"); c.textContent = "Hi"; c.entity = named("p");
         c.expression = "5"; c.expression2 = "0"; c.font = "inter"; c.captures = {"t"};
       }},
      {R"(text $s "Hi" at $p height "5" bold regular align right align center font "nunito")",
       [](auto& c) {
         // Options may come in any order and may repeat, and the last one counts: right and then
         // center gives align 1, and bold and then regular leaves the text not bold. Both
         // spellings of centre are accepted, and the font may be quoted.
         c.kind = K::SketchAddText; c.subject = named("s"); c.textContent = "Hi"; c.entity = named("p");
         c.expression = "5"; c.expression2 = "0"; c.font = "nunito"; c.align = 1;
       }},
      {R"(set text $s $t "New" regular align right)",
       [](auto& c) {
         // An explicit regular gives bold 0. In the next case both options are left out and become
         // -1, which keeps "not mentioned" apart from "regular" and from align 0.
         c.kind = K::SketchSetText; c.subject = named("s"); c.entity = named("t"); c.textContent = "New";
         c.bold = 0; c.align = 2;
       }},
      {R"(set text $s $t)",
       [](auto& c) { c.kind = K::SketchSetText; c.subject = named("s"); c.entity = named("t"); c.bold = -1; c.align = -1; }},
      // Feature commands.
      {R"(extrude profile($s, 0) profile ($s, 1) distance "10" cut $b1 $b2 -> $e)",
       [](auto& c) {
         // The blank before the bracket is optional, as the two profile clauses show. The
         // operation words become numbers: join 1, cut 2, intersect 3; the operands after them are
         // the bodies they act on.
         c.kind = K::CreateExtrude; c.profiles = {clause(named("s"), 0), clause(named("s"), 1)};
         c.expression = "10"; c.op = 2; c.bodies = {named("b1"), named("b2")}; c.captures = {"e"};
       }},
      {R"(extrude profile ($s, 0) both "5" all)",
       [](auto& c) {
         // After "both" come two extents, one for each side. The first is the distance "5" and the
         // second is "all", so extent keeps its default and extent2 is 2.
         c.kind = K::CreateExtrude; c.profiles = {clause(named("s"), 0)}; c.direction = 1; c.expression = "5";
         c.extent2 = 2;
       }},
      {R"(extrude profile ($s, 0) both to face ($b, 2) to XZ)",
       [](auto& c) {
         // Each side may have its own target. The face goes to "to" and the plane to to2, and both
         // extents are 1; XZ is the plane with id 2.
         c.kind = K::CreateExtrude; c.profiles = {clause(named("s"), 0)}; c.direction = 1; c.extent = 1;
         c.to = faceSide(clause(named("b"), 2)); c.extent2 = 1; c.to2 = planeSide(id(2));
       }},
      {R"(extrude profile ($s, 0) symmetric "8" intersect $b)",
       [](auto& c) {
         // Symmetric is direction 2 and takes a single distance, so the members of the second side
         // stay at their defaults.
         c.kind = K::CreateExtrude; c.profiles = {clause(named("s"), 0)}; c.direction = 2; c.expression = "8";
         c.op = 3; c.bodies = {named("b")};
       }},
      {R"(extrude profile ($s, 0) to face ($b, facing (1, 0, 0)))",
       [](auto& c) {
         // A face may be picked by the direction it faces instead of by index, and this also holds
         // for a target.
         c.kind = K::CreateExtrude; c.profiles = {clause(named("s"), 0)}; c.extent = 1;
         c.to = faceSide(facing(named("b"), 1, 0, 0));
       }},
      {R"(extrude profile ($s, 0) to XZ join $b)",
       [](auto& c) {
         // The target ends after the plane word, so join is read as the operation and not as part
         // of the target.
         c.kind = K::CreateExtrude; c.profiles = {clause(named("s"), 0)}; c.extent = 1; c.to = planeSide(id(2));
         c.op = 1; c.bodies = {named("b")};
       }},
      {R"(extrude profile ($s, 0) all reversed)",
       [](auto& c) { c.kind = K::CreateExtrude; c.profiles = {clause(named("s"), 0)}; c.extent = 2; c.reversed = true; }},
      {R"(delete feature $e)", [](auto& c) { c.kind = K::DeleteFeature; c.subject = named("e"); }},
      {R"(plane on XY offset "0" "0" "5" rotate "0" "0" "0" -> $pl)",
       [](auto& c) {
         // Six expressions in a fixed order: the offset in x, y, z and then the rotation in x, y,
         // z. They stay text even when they look like numbers.
         c.kind = K::CreatePlane; c.plane = id(1); c.expressions = {"0", "0", "5", "0", "0", "0"};
         c.captures = {"pl"};
       }},
      {R"(revolve profile ($s, 0) axis $l angle "360" join $b)",
       [](auto& c) {
         // The angle shares the member expression with the distance of an extrude; the kind tells
         // which of the two it is.
         c.kind = K::CreateRevolve; c.profiles = {clause(named("s"), 0)}; c.axis = named("l"); c.expression = "360";
         c.op = 1; c.bodies = {named("b")};
       }},
      {R"(suppress $e on)", [](auto& c) { c.kind = K::SetFeatureSuppressed; c.subject = named("e"); c.flag = true; }},
      {R"(accept profile $e)", [](auto& c) { c.kind = K::AcceptProfile; c.subject = named("e"); }},
      {R"(accept "face" $e)", [](auto& c) { c.kind = K::AcceptFace; c.subject = named("e"); }},
      {R"(accept edge $e)", [](auto& c) { c.kind = K::AcceptEdge; c.subject = named("e"); }},
      {R"(combine intersect $a $b -> $c)",
       [](auto& c) { c.kind = K::CreateCombine; c.op = 3; c.bodies = {named("a"), named("b")}; c.captures = {"c"}; }},
      {R"(fillet edge ($b, 1) radius "1" edge ($b, 2) radius "2 mm" -> $f)",
       [](auto& c) {
         // Each edge carries its own radius, so the values sit in the edge entries and the
         // record's expression stays unset.
         c.kind = K::CreateFillet; c.edges = {{named("b"), 1, "1"}, {named("b"), 2, "2 mm"}}; c.captures = {"f"};
       }},
      {R"(chamfer edge ($b, 4) distance "0.5")",
       [](auto& c) { c.kind = K::CreateChamfer; c.edges = {{named("b"), 4, "0.5"}}; }},
      {R"(shell face ($b, 0) face ($b, 5) thickness "1")",
       [](auto& c) {
         // The faces are gathered first and the one thickness applies to the whole command, unlike
         // the radius of a fillet, which is given per edge.
         c.kind = K::CreateShell; c.faces = {clause(named("b"), 0), clause(named("b"), 5)}; c.expression = "1";
       }},
      {R"(thread face ($b, 3) pitch "1.5" length "10" offset "0" left reversed)",
       [](auto& c) {
         // The expressions are pitch, length and offset, in that order. Here reversed sets flag,
         // whereas for an extrude the same word sets the member reversed.
         c.kind = K::CreateThread; c.faces = {clause(named("b"), 3)}; c.expressions = {"1.5", "10", "0"};
         c.leftHanded = true; c.flag = true;
       }},
      {R"(move $b offset "1" "0" "0" rotate "0" "0" "45")",
       [](auto& c) { c.kind = K::CreateMove; c.subject = named("b"); c.expressions = {"1", "0", "0", "0", "0", "45"}; }},
      {R"(copy $b offset "1" "0" "0" rotate "0" "0" "0" -> $b2)",
       [](auto& c) {
         // Offset and rotation fill the same six places as for a move; the kind is what makes it a
         // copy.
         c.kind = K::CreateCopy; c.subject = named("b"); c.expressions = {"1", "0", "0", "0", "0", "0"};
         c.captures = {"b2"};
       }},
      {R"(pattern grid count "3" step "10" "0" "0" body $b)",
       [](auto& c) {
         // The list has eight places: count and step for the first direction, then the same for
         // the second. Without "by" the second four become "1", "0", "0", "0". The word body sets
         // flag, which tells body seeds from feature seeds.
         c.kind = K::CreatePatternGrid; c.expressions = {"3", "10", "0", "0", "1", "0", "0", "0"}; c.flag = true;
         c.seeds = {named("b")};
       }},
      {R"(pattern linear count "3" step "10" "0" "0" by "2" step "0" "5" "0" $e $f)",
       [](auto& c) {
         // The word linear gives the same kind as grid, and with "by" present the last four places
         // hold 2 and (0, 5, 0). The seeds are features, so flag stays unset.
         c.kind = K::CreatePatternGrid; c.expressions = {"3", "10", "0", "0", "2", "0", "5", "0"};
         c.seeds = {named("e"), named("f")};
       }},
      {R"(pattern circular count "4" axis $ax every "90" $e)",
       [](auto& c) {
         // Two expressions are enough here, the count and then the angle between copies; the axis
         // has a member of its own.
         c.kind = K::CreatePatternCircular; c.expressions = {"4", "90"}; c.axis = named("ax"); c.seeds = {named("e")};
       }},
      {R"(mirror body $b1 $b2 about XZ join)",
       [](auto& c) {
         // The mirror plane is stored as a side, which can hold a plane or a face. The body list
         // ends at "about", and the operation follows after it.
         c.kind = K::CreateMirror; c.flag = true; c.seeds = {named("b1"), named("b2")}; c.sides = {planeSide(id(2))};
         c.op = 1;
       }},
      {R"(mirror $e1 $e2 about face ($b, 0) -> $m)",
       [](auto& c) {
         // This line opens with an operand just as the sketch mirror does, so the dispatch has to
         // look further: "over" right after the first operand means a sketch, while a list up to
         // "about" means features.
         c.kind = K::CreateMirror; c.seeds = {named("e1"), named("e2")}; c.sides = {faceSide(clause(named("b"), 0))};
         c.captures = {"m"};
       }},
      {R"(remove body $b $c)", [](auto& c) { c.kind = K::CreateRemove; c.bodies = {named("b"), named("c")}; }},
      {R"(paste body $b -> $copy)", [](auto& c) { c.kind = K::PasteBody; c.subject = named("b"); c.captures = {"copy"}; }},
      {R"(import "parts/bracket.step" -> $i)",
       [](auto& c) { c.kind = K::CreateImport; c.file = "parts/bracket.step"; c.captures = {"i"}; }},
      {R"(import asset "dig" "src" file "part.step" -> $i)",
       [](auto& c) {
         // The name after "file" goes to fileName. The member file is for the form that gives a
         // path directly, as in the case above, and stays empty here.
         c.kind = K::CreateImport; c.asset = "dig"; c.source = "src"; c.fileName = "part.step"; c.captures = {"i"};
       }},
      {R"(import asset "dig" -> $i)", [](auto& c) { c.kind = K::CreateImport; c.asset = "dig"; c.captures = {"i"}; }},
      {R"(canvas "logo.png" on XY)",
       [](auto& c) {
         // With no options given, the five expressions still get values. Their order is x, y,
         // angle, width, opacity, so the width is "100" and the opacity "1".
         c.kind = K::CreateCanvas; c.file = "logo.png"; c.plane = id(1); c.expressions = {"0", "0", "0", "100", "1"};
       }},
      {R"(canvas asset "dig" file "img.png" on face ($b, 0) width "50" at "1" "2" width "60" opacity "0.5" angle "9")",
       [](auto& c) {
         // The places in the list are fixed however the options are ordered: angle comes last on
         // the line but third in the list. Width is given twice and the later "60" counts.
         c.kind = K::CreateCanvas; c.asset = "dig"; c.fileName = "img.png"; c.faces = {clause(named("b"), 0)};
         c.expressions = {"1", "2", "9", "60", "0.5"};
       }},
      {R"(sweep profile ($s, 0) path $path cut $b)",
       [](auto& c) {
         // The first "path" is the keyword and $path is an operand that happens to have the same
         // name; the "$" keeps them apart.
         c.kind = K::CreateSweep; c.profiles = {clause(named("s"), 0)}; c.path = named("path"); c.op = 2;
         c.bodies = {named("b")};
       }},
      {R"(plane along $path reversed at "0.5")",
       [](auto& c) { c.kind = K::CreatePlaneAlongPath; c.path = named("path"); c.flag = true; c.expressions = {"0.5"}; }},
      {R"(plane along $path at "0.5" -> $p)",
       [](auto& c) { c.kind = K::CreatePlaneAlongPath; c.path = named("path"); c.expressions = {"0.5"}; c.captures = {"p"}; }},
      {R"(plane between XY and face ($b, 2))",
       [](auto& c) { c.kind = K::CreatePlaneBetween; c.sides = {planeSide(id(1)), faceSide(clause(named("b"), 2))}; }},
      // Parts, bodies and relations.
      {R"(part -> $part)", [](auto& c) { c.kind = K::CreatePart; c.captures = {"part"}; }},
      {R"(rename part $part = "Part two")",
       [](auto& c) { c.kind = K::RenamePart; c.subject = named("part"); c.name = "Part two"; }},
      {R"(delete part $part)", [](auto& c) { c.kind = K::DeletePart; c.subject = named("part"); }},
      {R"(activate part 4)", [](auto& c) { c.kind = K::ActivatePart; c.subject = id(4); }},
      {R"(frame part $part offset "1" "2" "3" rotate "0" "0" "90")",
       [](auto& c) {
         // The same six places as for a plane or a move: the offset first, then the rotation.
         c.kind = K::SetPartFrame; c.subject = named("part"); c.expressions = {"1", "2", "3", "0", "0", "90"};
       }},
      {R"(duplicate part $part -> $p2)",
       [](auto& c) { c.kind = K::DuplicatePart; c.subject = named("part"); c.captures = {"p2"}; }},
      {R"(rename body $b = Body)", [](auto& c) { c.kind = K::RenameBody; c.subject = named("b"); c.name = "Body"; }},
      {R"(rename feature $e = "My extrude")",
       [](auto& c) { c.kind = K::RenameFeature; c.subject = named("e"); c.name = "My extrude"; }},
      {R"(material $b = steel rgb a0B1c2)",
       [](auto& c) { c.kind = K::SetBodyMaterial; c.subject = named("b"); c.name = "steel"; c.rgb = 0xA0B1C2; }},
      {R"(material $b = "")", [](auto& c) { c.kind = K::SetBodyMaterial; c.subject = named("b"); }},
      {R"(mate face ($a, 1) to face ($b, 2) at (0, 0, 1) flipped -> $m)",
       [](auto& c) {
         // The point after "at" belongs to the face clause just before it, so it is stored in the
         // second clause and not in the record's own coordinates.
         ProfileClause fixed = clause(named("b"), 2);
         // Needed beside the coordinates, because a point at (0, 0, 0) could not otherwise be told
         // from no point at all.
         fixed.hasAt = true;
         fixed.at = {0, 0, 1};
         // The order of the faces matters: the one before "to" comes first. The word flipped sets
         // flag.
         c.kind = K::CreateMate; c.faces = {clause(named("a"), 1), fixed}; c.flag = true; c.captures = {"m"};
       }},
      {R"(delete relation $m)", [](auto& c) { c.kind = K::DeleteRelation; c.subject = named("m"); }},
      {R"(suppress relation $m off)", [](auto& c) { c.kind = K::SetRelationSuppressed; c.subject = named("m"); }},
      {R"(offset relation $m = "2 mm")",
       [](auto& c) { c.kind = K::SetRelationOffset; c.subject = named("m"); c.expression = "2 mm"; }},
  };
  return kCases;
}

// Parses each line and compares it with a fresh record to which the expectation was applied. On a
// mismatch the message gives the line and the members that differ.
TEST(DcmdCommands, LinesGiveTheirRecords) {
  for (const CommandCase& test : commandCases()) {
    const Statement s = testing::readOne(test.line);
    CommandStatement expected;
    test.expect(expected);
    EXPECT_EQ(s.command, expected) << test.line << "\n differs in:" << testing::differences(s.command, expected);
    // The rest of the statement must stay at its defaults, so that a command line is not also
    // taken for a directive, a group marker or an input.
    EXPECT_FALSE(s.isDirective);
    EXPECT_EQ(s.groupMarker, 0);
    EXPECT_EQ(s.input.kind, InputKind::None);
    EXPECT_EQ(s.directive, Directive{});
  }
}

// Collects the kinds the parser really returned, not the expected ones. Lines of the same kind
// count once in the set, so adding a kind to the enum and its count without adding a case here
// makes this fail.
TEST(DcmdCommands, EveryKindHasALineForm) {
  std::set<int> seen;
  for (const CommandCase& test : commandCases()) seen.insert(static_cast<int>(testing::readOne(test.line).command.kind));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(doc::kCommandKindCount));
}

TEST(DcmdCommands, CaptureSeparatorsAndQuotedNamesAreOneAndTheSame) {
  const auto blanks = testing::readOne(R"(circle $s at (0, 0) radius "r" -> $c $ctr)").command;
  // The comma after the last capture is allowed and does not add an empty name.
  const auto commas = testing::readOne(R"(circle $s at (0, 0) radius "r" -> $c, $ctr,)").command;
  // Quoting changes nothing for the command word or for a capture, and blanks around the comma are
  // skipped.
  const auto quoted = testing::readOne(R"("circle" $s at (0, 0) radius "r" -> "$c" , $ctr)").command;
  EXPECT_EQ(blanks, commas);
  EXPECT_EQ(blanks, quoted);
  // A lone "$" captures the empty name.
  EXPECT_EQ(testing::readOne("part -> $").command.captures, std::vector<std::string>{""});
}

// An operand is either a name, marked by "$", or a number that is cut down to a whole id. The
// cases go through the borders between the two.
TEST(DcmdCommands, OperandsKeepNamesAndTruncateIds) {
  // Twelve point nine is the id 12; the same digits after "$" are a name.
  EXPECT_EQ(testing::readOne("delete feature 12.9").command.subject, id(12));
  EXPECT_EQ(testing::readOne("delete feature $12").command.subject, named("12"));
  // Quotes let a name contain a blank; the "$" inside them still marks it as a name.
  EXPECT_EQ(testing::readOne("delete feature \"$a b\"").command.subject, named("a b"));
  // A lone "$" is a name with no characters, not an error and not an id.
  EXPECT_EQ(testing::readOne("delete feature $").command.subject, named(""));
  // Ids are read with the general number syntax, so hexadecimal gives 16 here and an exponent
  // gives 1000 in the next line.
  EXPECT_EQ(testing::readOne("delete feature 0x10").command.subject, id(16));
  EXPECT_EQ(testing::readOne("delete feature 1e3").command.subject, id(1000));
  // Origin plane words are plane terms only where a plane may stand; quoted they are symbols.
  EXPECT_EQ(testing::readOne("sketch on YZ").command.plane, id(3));
  // The "$" makes this a symbol called XY, whereas the bare word would give the plane id 1.
  EXPECT_EQ(testing::readOne("sketch on $XY").command.plane, named("XY"));
}

}  // namespace
}  // namespace dulko::serial
