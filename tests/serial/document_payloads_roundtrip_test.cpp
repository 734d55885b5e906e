// Every feature kind in the forms the commands make survives the file byte for byte: written,
// read, loaded and written again. Legacy member names are read and written back in the current
// form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "document_test_util.h"
#include "serial/document/document_json.h"
#include "tests/doc/feature_cmd_fixtures.h"

namespace dulko::serial {
namespace {

using namespace doc::testing;
using doc::Command;
using doc::CommandKind;
using doc::Document;
using doc::ExtrudeOp;
using doc::FeatureKind;

// Writes, reads and loads; the second text must be the first and every payload must come back.
std::string payloadRoundTrip(const Document& d) {
  std::string text;
  Document loaded;
  if (!testing::reloads(d, text, loaded)) return text;
  EXPECT_EQ(loaded.features.size(), d.features.size());
  for (std::size_t i = 0; i < std::min(loaded.features.size(), d.features.size()); ++i) {
    const doc::Feature& a = loaded.features[i];
    const doc::Feature& b = d.features[i];
    if (b.sketch() != nullptr) continue;  // sketches come back without their solve outputs
    if (const auto* plane = std::get_if<doc::PlanePayload>(&b.payload)) {
      // The path's sketch is found again from the path, not stored.
      EXPECT_EQ(std::get<doc::PlanePayload>(a.payload).pathSketch, plane->pathSketch) << b.name;
    }
    EXPECT_TRUE(a.payload == b.payload) << b.name;
  }
  return text;
}

Id apply(Document& d, const Command& c) { return mustApply(d, c).id; }

Command extrudeTo(Id sketch, doc::ExtrudeDirection direction, doc::ExtrudeExtent extent, doc::ExtrudeExtent extent2) {
  Command c = extrudeCommand({profile(sketch)}, extent == doc::ExtrudeExtent::distance ? "3" : "");
  c.direction = direction;
  c.extent = extent;
  c.extent2 = extent2;
  if (direction == doc::ExtrudeDirection::twoSides && extent2 == doc::ExtrudeExtent::distance) c.expression2 = "4";
  return c;
}

// Every kind in every form the commands make, on the fixture's box, slab and sketches.
struct EveryKind : FeatureDoc {
  EveryKind() {
    library.blobs[kSource] = "source";
    // An end cap is named by its sketch, as the kernel names it.
    top.entities = {sketch};
    FakeFaceOracle::Body& body = oracle.bodies[box];
    body.faces[0].identity = top;
    body.edges[0].identity = {top, front};  // canonical order: the end cap first
    body.edges[2].identity = {top, curved};
    body.edges[3].identity.b = top;
    // Normals that make picks carry flips: the front face and one edge side are met reversed.
    body.faces[1].normal[1] = 1;
    body.edges[0].hasNormals = true;
    body.edges[0].normalA[2] = -1;
    body.edges[0].normalB[1] = -1;
    using doc::ExtrudeDirection;
    using doc::ExtrudeExtent;
    // Extrudes: the sides and extents, through all reversed, stopping at a face.
    apply(d, extrudeTo(sketch2, ExtrudeDirection::symmetric, ExtrudeExtent::distance, ExtrudeExtent::distance));
    apply(d, extrudeTo(sketch2, ExtrudeDirection::twoSides, ExtrudeExtent::distance, ExtrudeExtent::distance));
    Command through = extrudeTo(sketch2, ExtrudeDirection::oneSide, ExtrudeExtent::all, ExtrudeExtent::distance);
    through.reversed = true;
    through.op = ExtrudeOp::cut;
    through.ids = {slab};
    apply(d, through);
    Command toFace = extrudeTo(sketch2, ExtrudeDirection::twoSides, ExtrudeExtent::toObject, ExtrudeExtent::all);
    toFace.to = facePick(box, 0);
    toFace.op = ExtrudeOp::cut;
    toFace.ids = {slab};
    apply(d, toFace);
    apply(d, extrudeCommand({profile(sketch2)}, "2", ExtrudeOp::cut, {slab}));

    Command revolve(CommandKind::CreateRevolve);
    revolve.refs = {profile(sketch)};
    revolve.axis = doc::sketchEntityRef(lines[0]);
    revolve.expression = "90";
    apply(d, revolve);
    Command sweep(CommandKind::CreateSweep);
    sweep.refs = {profile(sketch)};
    sweep.path = doc::sketchEntityRef(pathLine);
    apply(d, sweep);

    Command thread = onBody(CommandKind::CreateThread, box, {2}, {"1.5", "8", "0.1"});
    thread.leftHanded = true;
    thread.flag = true;
    apply(d, thread);
    const Id fillet = apply(d, onBody(CommandKind::CreateFillet, box, {0, 1}, {"1", "1"}));
    const Id chamfer = apply(d, onBody(CommandKind::CreateChamfer, box, {2}, {"0.5"}));
    const Id shell = apply(d, onBody(CommandKind::CreateShell, box, {0, 1}, {"1"}));
    Command combine(CommandKind::CreateCombine);
    combine.op = ExtrudeOp::join;
    combine.ids = {box, slab};
    apply(d, combine);

    apply(d, moveCommand(CommandKind::CreateMove, {box}, {"1", "2", "3", "10", "20", "30"}));
    const Id copy = apply(d, moveCommand(CommandKind::CreateCopy, {box}));
    // The copy's faces are named through the copy: a shell of it stores derivation steps.
    FakeFaceOracle::Body& copied = oracle.bodies[copy];
    copied.madeAt = d.featureIndexOf(copy);
    FaceIdentity stepped = top;
    stepped.steps = {NameStep{NameStepKind::copy, copy, 0, 0}};
    FaceIdentity hollowed = front;
    hollowed.steps = {NameStep{NameStepKind::shell, shell, 0, 0}};
    copied.faces = {oracleFace(true, stepped, {0, 0, 1}, {3, 4, 10}), oracleFace(true, hollowed, {0, -1, 0}, {5, 0, 6})};
    apply(d, onBody(CommandKind::CreateShell, copy, {0, 1}, {"0.5"}));
    apply(d, seedsCommand(CommandKind::CreatePatternGrid, {box, fillet, chamfer}, false,
                          {"2", "20", "0", "0", "3", "0", "20", "0"}));
    Command ring = seedsCommand(CommandKind::CreatePatternCircular, {copy}, true, {"3", "120"});
    ring.axis = doc::sketchEntityRef(lines[0]);
    apply(d, ring);
    Command mirror = seedsCommand(CommandKind::CreateMirror, {box}, false);
    mirror.refs = {doc::planeRef(kOriginPlaneYZ)};
    apply(d, mirror);
    Command bodyMirror = seedsCommand(CommandKind::CreateMirror, {copy}, true);
    bodyMirror.refs = {facePick(box, 1)};
    bodyMirror.op = ExtrudeOp::join;
    apply(d, bodyMirror);

    const Id offsetPlane = apply(d, [] {
      Command c = withTexts(CommandKind::CreatePlane, {"1", "2", "3", "10", "20", "30"});
      c.plane = kOriginPlaneXY;
      return c;
    }());
    Command along(CommandKind::CreatePlaneAlongPath);
    along.path = doc::sketchEntityRef(pathLine);
    along.expression = "0.5";
    along.flag = true;
    apply(d, along);
    Command between(CommandKind::CreatePlaneBetween);
    between.refs = {doc::planeRef(offsetPlane), facePick(box, 0)};
    apply(d, between);

    Command onPlane = assetCommand(CommandKind::CreateCanvas, kImage, "photo.png");
    onPlane.plane = offsetPlane;
    apply(d, onPlane);
    Command onFace = assetCommand(CommandKind::CreateCanvas, kImage);
    onFace.refs = {facePick(box, 0)};
    apply(d, onFace);
    Command import = assetCommand(CommandKind::CreateImport, kShape, std::string(255, 'n'));
    import.source = kSource;
    apply(d, import);
    apply(d, assetCommand(CommandKind::CreateImport, kShape));
    Command paste = assetCommand(CommandKind::PasteBody, kShape);
    paste.subject = box;
    apply(d, paste);
    Command remove(CommandKind::CreateRemove);
    remove.ids = {slab};
    apply(d, remove);
  }
};

TEST(PayloadRoundTrip, EveryKindInEveryFormTheCommandsMake) {
  EveryKind t;
  std::vector<bool> kinds(18, false);
  for (const doc::Feature& f : t.d.features) kinds[static_cast<std::size_t>(f.kind)] = true;
  EXPECT_EQ(kinds, std::vector<bool>(18, true));
  const std::string text = payloadRoundTrip(t.d);
  for (const char* member : {"\"direction\": \"symmetric\"",
                             "\"direction\": \"twoSides\"",
                             "\"extent\": \"all\"",
                             "\"extent\": \"toObject\"",
                             "\"to\": {",
                             "\"extent2\": \"all\"",
                             "\"reversed\": true",
                             "\"op\": \"cut\"",
                             "\"axis\": {",
                             "\"path\": {",
                             "\"leftHanded\": true",
                             "\"flats\": [",
                             "\"mintsBody\": true",
                             "\"bodies\": true",
                             "\"op\": \"join\"",
                             "\"between\": [",
                             "\"face\": {",
                             "\"source\": ",
                             "\"faceU\": ",
                             "\"faceFlipped\": true",
                             "\"edgeFlippedA\": true",
                             "\"faceSteps\": [{ \"kind\": \"copy\"",
                             "\"faceSteps\": [{ \"kind\": \"shell\""}) {
    EXPECT_NE(text.find(member), std::string::npos) << member;
  }
  // The seed corpus of the document reader's fuzzing holds this text.
  if (const char* out = std::getenv("DULKO_WRITE_PAYLOAD_SEED")) std::ofstream(out) << text;
}

TEST(PayloadRoundTrip, LegacyMembersAreWrittenInTheCurrentForm) {
  // "profile" for "profiles", "radius" for "size", "faceInner" for a shell step.
  EveryKind t;
  std::string text = writeDocument(t.d);
  const std::string current = text;
  auto swap = [&text](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  // The first extrude's one-element profile list becomes a single "profile" member.
  const std::size_t list = text.find("\"profiles\": [\n      {");
  ASSERT_NE(list, std::string::npos);
  const std::size_t end = text.find("}\n    ],", list);
  const std::string element = text.substr(list + 20, end + 1 - (list + 20));
  text.replace(list, end + 7 - list, "\"profile\": " + element);
  swap("\"size\": ", "\"radius\": ");
  // A single shell step was once stored as the shell's id alone.
  const std::string shellStep = "\"faceSteps\": [{ \"kind\": \"shell\", \"feature\": ";
  const std::size_t steps = text.find(shellStep);
  ASSERT_NE(steps, std::string::npos);
  const std::size_t close = text.find(" }]", steps);
  text.replace(steps, close + 3 - steps,
               "\"faceInner\": " + text.substr(steps + shellStep.size(), close - steps - shellStep.size()));
  ASSERT_NE(text, current);
  auto read = readDocument(text);
  ASSERT_TRUE(read) << read.error->message << " @ " << read.error->position;
  Document loaded;
  ASSERT_TRUE(loaded.load(std::move(*read)));
  EXPECT_EQ(writeDocument(loaded), current);
}

}  // namespace
}  // namespace dulko::serial
