/*
 * Runs hand-made features through the Feature queries and compares the answers with lists written
 * out in full. cases() builds one row per situation, and one test asks each row for its body
 * operation, references, touched bodies and owned dimensions. The other tests check what such a
 * table can't: that the operation points into the payload's own list, that a plane reference
 * carries nothing extra, and that a payload emptied by an exception yields nothing. The queries
 * need no document, so the ids can be made up.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "doc/model/feature.h"

namespace dulko::doc {
namespace {

// The id make() gives each feature. Where 5000 shows up in an expected touched list, the feature
// counts its own body: the extrude expects {5000, 1030}, the move only {1030}.
constexpr Id kSelf = 5000;

Ref faceRef(Id body, std::uint32_t ordinal) {
  Ref r = wholeFeatureRef(body);
  r.selector = Selector::faceIndex;
  r.selectorIndex = ordinal;
  return r;
}

Ref edgeRef(Id body, std::uint32_t ordinal) {
  Ref r = wholeFeatureRef(body);
  r.selector = Selector::edgeIndex;
  r.selectorIndex = ordinal;
  return r;
}

Ref profileRef(Id sketch, std::uint32_t ordinal) {
  Ref r = wholeFeatureRef(sketch);
  r.selector = Selector::profileIndex;
  r.selectorIndex = ordinal;
  // Entities depend on the sketch alone, so profileRef(2000, 0) and profileRef(2000, 1) both carry
  // 2001 and 2002 and differ only in selectorIndex.
  r.profileEntities = {sketch + 1, sketch + 2};
  return r;
}

// Nothing here checks that the payload suits the kind; the caller must pair them. Some payloads
// serve two kinds, such as BevelPayload for fillet and chamfer.
Feature make(FeatureKind kind, Payload payload) {
  Feature f;
  f.id = kSelf;
  f.kind = kind;
  f.payload = std::move(payload);
  return f;
}

// One row of the table. The lists are compared as whole vectors, so order and repeats matter;
// targets is looked at only when op is set.
struct Case {
  std::string name;
  Feature feature;
  std::optional<ExtrudeOp> op;  // the body operation, none when absent
  std::vector<Ref> targets;     // what the body operation lends
  std::vector<Ref> refs;
  std::vector<Id> touched;
  std::vector<Id> dimensions;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  const Ref body30 = wholeFeatureRef(1030), body40 = wholeFeatureRef(1040);
  {
    Sketch s;
    s.plane = kOriginPlaneXZ;
    s.distances = {{6001, 1, 2}, {0, 1, 3}};  // an unset distance is still listed
    s.angles = {{6002, 4, 5}};
    // A circle or text without a dimension adds nothing, unlike the unset distance above: 6003 is
    // followed directly by 6004, and 6006 ends the expected list.
    s.circles = {{7, 8, 6003, 5, false}, {9, 10, kNoId, 2, false}};
    s.texts = {{11, 12, "A", "inter", false, 6004, 6005, text::TextAlign::Left, {13}, false},
               {14, 12, "B", "inter", false, 6006, kNoId, text::TextAlign::Left, {15}, false}};
    out.push_back({"sketch on a plane", make(FeatureKind::sketch, s), {}, {}, {planeRef(kOriginPlaneXZ)}, {},
                   {6001, 0, 6002, 6003, 6004, 6005, 6006}});
    s = Sketch{};
    s.plane = kOriginPlaneXY;  // the face wins over a stale plane
    s.face = faceRef(1030, 4);
    out.push_back({"sketch on a face", make(FeatureKind::sketch, s), {}, {}, {faceRef(1030, 4)}, {}, {}});
  }
  {
    ExtrudePayload p;
    p.profiles = {profileRef(2000, 0), profileRef(2000, 1)};
    p.distance = 6010;
    p.direction = ExtrudeDirection::twoSides;
    p.extent = ExtrudeExtent::distance;
    p.extent2 = ExtrudeExtent::toObject;
    p.to = planeRef(2);   // left over: side 1 ends at a distance
    p.to2 = faceRef(1040, 1);
    p.op = ExtrudeOp::cut;
    p.targets = {body30};
    // References come out as profiles, then targets, then the object a side ends at. Body 1040
    // only lends its face as that end, so it is referenced but not touched.
    out.push_back({"extrude", make(FeatureKind::extrude, p), ExtrudeOp::cut, {body30},
                   {profileRef(2000, 0), profileRef(2000, 1), body30, faceRef(1040, 1)}, {kSelf, 1030}, {6010}});
    // The sides swap roles: now p.to is reported and p.to2 is the leftover. With distance at 0,
    // the only dimension listed is 6011.
    p.extent = ExtrudeExtent::toObject;
    p.extent2 = ExtrudeExtent::all;
    p.distance = 0;
    p.distance2 = 6011;
    out.push_back({"extrude to an object", make(FeatureKind::extrude, p), ExtrudeOp::cut, {body30},
                   {profileRef(2000, 0), profileRef(2000, 1), body30, planeRef(2)}, {kSelf, 1030}, {6011}});
  }
  {
    PlanePayload p;
    p.parent = kOriginPlaneYZ;
    p.offsetX = 6020;
    p.rotateZ = 6021;
    p.position = 6022;  // owned whatever the kind
    p.path = sketchEntityRef(3001);
    p.pathSketch = 3000;
    // Parent, path and between are all filled at once, so each change of kind below shows which of
    // them is read.
    p.between = {planeRef(1), faceRef(1030, 2)};
    out.push_back({"offset plane", make(FeatureKind::plane, p), {}, {}, {planeRef(kOriginPlaneYZ)}, {},
                   {6020, 6021, 6022}});
    p.kind = PlaneKind::alongPath;
    out.push_back({"plane along a path", make(FeatureKind::plane, p), {}, {}, {sketchEntityRef(3001), wholeFeatureRef(3000)},
                   {}, {6020, 6021, 6022}});
    p.kind = PlaneKind::between;
    out.push_back({"midplane", make(FeatureKind::plane, p), {}, {}, {planeRef(1), faceRef(1030, 2)}, {},
                   {6020, 6021, 6022}});
    // A kind that matches none of the others is reported like the offset plane, by its parent.
    p.kind = static_cast<PlaneKind>(9);
    out.push_back({"plane of an unknown kind", make(FeatureKind::plane, p), {}, {}, {planeRef(kOriginPlaneYZ)}, {},
                   {6020, 6021, 6022}});
  }
  {
    // The axis is listed between the profiles and the target bodies.
    RevolvePayload p{{profileRef(2000, 0)}, sketchEntityRef(2005), 6030, ExtrudeOp::join, {body40}};
    out.push_back({"revolve", make(FeatureKind::revolve, p), ExtrudeOp::join, {body40},
                   {profileRef(2000, 0), sketchEntityRef(2005), body40}, {kSelf, 1040}, {6030}});
  }
  {
    // Three edges of one body give three references but a single touched entry, 1030. The ids 3100
    // to 3102 appear in none of the expected lists.
    BevelPayload p{{edgeRef(1030, 0), edgeRef(1030, 5), edgeRef(1030, 7)}, {3100, 3101, 3102}, 6040};
    out.push_back({"fillet", make(FeatureKind::fillet, p), {}, {}, p.edges, {1030}, {6040}});
    out.push_back({"chamfer", make(FeatureKind::chamfer, p), {}, {}, p.edges, {1030}, {6040}});
    out.push_back({"fillet without edges", make(FeatureKind::fillet, BevelPayload{}), {}, {}, {}, {}, {}});
  }
  {
    // Both bodies are operands and both are touched, but kSelf is absent: joining them here makes
    // no body under the feature's own id.
    CombinePayload p{ExtrudeOp::join, {body30, body40}};
    out.push_back({"combine", make(FeatureKind::combine, p), ExtrudeOp::join, {body30, body40}, {body30, body40},
                   {1030, 1040}, {}});
  }
  {
    ShellPayload p{{faceRef(1030, 1), faceRef(1030, 3)}, 6050};
    out.push_back({"shell", make(FeatureKind::shell, p), {}, {}, p.faces, {1030}, {6050}});
  }
  {
    // Dimension slots holding 0 are skipped, so seven slots give just 6060, 6061 and 6062 in slot
    // order.
    TransformPayload p{{body30}, 6060, 0, 6061, 0, 0, 6062, {}};
    out.push_back({"move", make(FeatureKind::move, p), {}, {}, {body30}, {1030}, {6060, 6061, 6062}});
    // The same payload under the copy kind becomes a newBody operation with an empty target list,
    // and the feature's own id precedes the source body in the touched list.
    out.push_back({"copy", make(FeatureKind::copy, p), ExtrudeOp::newBody, {}, {body30}, {kSelf, 1030},
                   {6060, 6061, 6062}});
    out.push_back({"move of nothing", make(FeatureKind::move, TransformPayload{}), {}, {}, {}, {}, {}});
  }
  {
    PatternPayload p;
    p.seeds = {wholeFeatureRef(1020), wholeFeatureRef(1025)};
    p.targets = {body30};
    p.count = 6070;
    p.stepX = 6071;
    p.stepVZ = 6072;
    p.angle = 6073;
    // The two lists differ in order: references put the seeds before the target, touched bodies
    // put target 1030 before seeds 1020 and 1025.
    out.push_back({"pattern of features that join", make(FeatureKind::pattern, p), {}, {},
                   {wholeFeatureRef(1020), wholeFeatureRef(1025), body30}, {1030, 1020, 1025},
                   {6070, 6071, 6072, 6073}});
    // With mintsBody set the pattern reports newBody and leads the touched list with its own id.
    // The axis joins the references last and touches nothing.
    p.mintsBody = true;
    p.bodies = true;
    p.targets.clear();
    p.axis = sketchEntityRef(2005);
    out.push_back({"circular pattern of bodies", make(FeatureKind::pattern, p), ExtrudeOp::newBody, {},
                   {wholeFeatureRef(1020), wholeFeatureRef(1025), sketchEntityRef(2005)}, {kSelf, 1020, 1025},
                   {6070, 6071, 6072, 6073}});
  }
  {
    ImportPayload p{std::string(64, 'a'), "", "part.step", {}};
    out.push_back({"import", make(FeatureKind::import, p), ExtrudeOp::newBody, {}, {}, {kSelf}, {}});
    out.push_back({"paste", make(FeatureKind::paste, p), ExtrudeOp::newBody, {}, {}, {kSelf}, {}});
  }
  {
    SweepPayload p{{profileRef(2000, 0)}, sketchEntityRef(2105), ExtrudeOp::intersect, {body30, body40}};
    out.push_back({"sweep", make(FeatureKind::sweep, p), ExtrudeOp::intersect, {body30, body40},
                   {profileRef(2000, 0), sketchEntityRef(2105), body30, body40}, {kSelf, 1030, 1040}, {}});
  }
  {
    ThreadPayload p{{faceRef(1040, 2)}, 6080, 6081, 0, true, false};
    out.push_back({"thread", make(FeatureKind::thread, p), {}, {}, {faceRef(1040, 2)}, {1040}, {6080, 6081}});
  }
  {
    // Here the mirror face does count: its body 1040 is touched as well as referenced, unlike the
    // face an extrude ends at.
    MirrorPayload p{{body30}, {}, true, true, faceRef(1040, 3), ExtrudeOp::newBody};
    out.push_back({"mirror of a body on a face", make(FeatureKind::mirror, p), ExtrudeOp::newBody, {},
                   {body30, faceRef(1040, 3)}, {kSelf, 1030, 1040}, {}});
    // A joining mirror reports no body operation and leaves kSelf out; the plane reference adds no
    // touched body.
    p = MirrorPayload{{body30}, {}, false, true, planeRef(2), ExtrudeOp::join};
    out.push_back({"mirror that joins, on a plane", make(FeatureKind::mirror, p), {}, {}, {body30, planeRef(2)},
                   {1030}, {}});
  }
  {
    CanvasPayload p{std::string(64, 'b'), "photo.png", kOriginPlaneXZ, {}, 6090, 6091, 0, 6092, 6093};
    out.push_back({"canvas on a plane", make(FeatureKind::canvas, p), {}, {}, {planeRef(kOriginPlaneXZ)}, {},
                   {6090, 6091, 6092, 6093}});
    // The plane stays set, yet only the face is reported. Body 1030 carries the picture without
    // being touched.
    p.face = faceRef(1030, 0);
    out.push_back({"canvas on a face", make(FeatureKind::canvas, p), {}, {}, {faceRef(1030, 0)}, {},
                   {6090, 6091, 6092, 6093}});
  }
  {
    // The bodies are given in descending order to show that payload order is kept and not sorted.
    RemovePayload p{{body40, body30}};
    out.push_back({"remove", make(FeatureKind::remove, p), {}, {}, {body40, body30}, {1040, 1030}, {}});
  }
  return out;
}

TEST(FeatureHelpers, EveryPayloadInItsOrder) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // ASSERT_EQ leaves the whole test, so later rows don't run after such a failure; the trace
    // above names the row at fault.
    auto operation = c.feature.bodyOperation();
    ASSERT_EQ(operation.has_value(), c.op.has_value());
    if (operation) {
      EXPECT_EQ(operation->op, *c.op);
      // A null list must stop the test before the next line dereferences it.
      ASSERT_NE(operation->targets, nullptr);
      EXPECT_EQ(*operation->targets, c.targets);
    }
    // The collectors append behind what the list already holds.
    std::vector<Ref> refs = {planeRef(77)};
    c.feature.collectRefs(refs);
    ASSERT_FALSE(refs.empty());
    EXPECT_EQ(refs.front(), planeRef(77));
    EXPECT_EQ(std::vector<Ref>(refs.begin() + 1, refs.end()), c.refs);
    // The 77 in front shows that the collector neither clears the list nor disturbs what it held;
    // it is skipped in the comparison.
    std::vector<Id> touched = {77};
    c.feature.collectTouchedBodies(touched);
    EXPECT_EQ(std::vector<Id>(touched.begin() + 1, touched.end()), c.touched);
    std::vector<Id> dims = {77};
    c.feature.collectOwnedDimensions(dims);
    EXPECT_EQ(std::vector<Id>(dims.begin() + 1, dims.end()), c.dimensions);
  }
}

// Compares addresses, since equal contents would also pass if the operation held a copy. The
// pointer is good only while the feature lives and its payload isn't replaced.
TEST(FeatureHelpers, BodyOperationLendsThePayloadsOwnList) {
  Feature f = make(FeatureKind::combine, CombinePayload{ExtrudeOp::join, {wholeFeatureRef(1030)}});
  auto operation = f.bodyOperation();
  ASSERT_TRUE(operation);
  EXPECT_EQ(operation->targets, &std::get<CombinePayload>(f.payload).bodies);
  Feature copy = make(FeatureKind::copy, TransformPayload{});
  // A copy lends targets, not the bodies it copies, and the pointer is set even though the list is
  // empty.
  EXPECT_EQ(copy.bodyOperation()->targets, &std::get<TransformPayload>(copy.payload).targets);
}

TEST(FeatureHelpers, CollectedRefsOfMadeUpPlanesAreBare) {
  Sketch s;
  s.plane = kOriginPlaneXZ;
  std::vector<Ref> refs;
  make(FeatureKind::sketch, s).collectRefs(refs);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].anchorKind, AnchorKind::plane);
  EXPECT_EQ(refs[0].anchor, kOriginPlaneXZ);
  EXPECT_EQ(refs[0].selector, Selector::whole);
  EXPECT_EQ(refs[0], Ref(planeRef(kOriginPlaneXZ)));
}

// Converting this to ExtrudePayload throws, which makes the variant fail in the middle of building
// its new value.
struct Boom {
  operator ExtrudePayload() const { throw 1; }  // NOLINT: implicit on purpose
};

TEST(FeatureHelpers, EmptyPayloadHasNothing) {
  // Starts with a dimension, 6010, so the empty lists below come from the lost payload and not
  // from a payload with nothing in it.
  Feature f = make(FeatureKind::extrude, ExtrudePayload{{}, 6010, 0, {}, {}, {}, {}, {}, false, ExtrudeOp::join, {}});
  try {
    // emplace destroys the old payload before it builds the new one, so the throw leaves the
    // variant with no value at all.
    f.payload.emplace<ExtrudePayload>(Boom{});
  } catch (int) {
  }
  // A plain std::visit on this variant would throw std::bad_variant_access; the queries must
  // return empty answers instead.
  ASSERT_TRUE(f.payload.valueless_by_exception());
  EXPECT_FALSE(f.bodyOperation());
  std::vector<Ref> refs;
  std::vector<Id> touched, dims;
  f.collectRefs(refs);
  f.collectTouchedBodies(touched);
  f.collectOwnedDimensions(dims);
  EXPECT_TRUE(refs.empty() && touched.empty() && dims.empty());
  EXPECT_EQ(f.sketch(), nullptr);
}

}  // namespace
}  // namespace dulko::doc
