// Payload members of the kinds other than sketches: one table per group of kinds of compact
// feature objects inside a small valid document, each with the outcome "ok" or its refusal and
// the place it is reported, in the order the reader checks them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/model/document.h"
#include "document_test_util.h"
#include "serial/document/document_json.h"
#include "serial/document/document_json_payloads.h"

namespace dulko::serial {
namespace {

using namespace testing;

// Two parts (4900, with planes 4901 to 4903); sketch 2000 of the shared fixture and sketch
// 3000 on XZ with the line 3010; bodies 2100 and 2101 extruded from sketch 2000, and 2102
// joined into 2100; dimensions 1100 to 1139, of which 1100 to 1105 and 1130 to 1135 are claimed.
std::string baseFeatures() {
  // The shared sketch must come first, followed by exactly ", ", then sketch 3000, then extrude
  // 2100. SketchAnchorsLieEarlierInTheOwnPart cuts this text apart by the first sketch's length
  // plus 2 and by the start of 2100, and swaps the text of the "plane": 2 member, so a change of
  // order or spacing here breaks that test. The three extrudes use profile indexes 0 to 2 and
  // dimensions 1103 to 1105.
  return sketchFeature() + ", " +
         R"({"id": 3000, "kind": "sketch", "name": "Sketch2", "plane": 2, "origin": 3001, "xAxis": 3004, "yAxis": 3005, )"
         R"("points": [{"id": 3001, "u": 0, "v": 0, "construction": true, "datum": true}, {"id": 3002, "u": 1, "v": 0, "datum": true}, )"
         R"({"id": 3003, "u": 0, "v": 1, "datum": true}, {"id": 3006, "u": 0, "v": 0}, {"id": 3007, "u": 5, "v": 0}], )"
         R"("lines": [{"id": 3004, "a": 3001, "b": 3002, "datum": true}, {"id": 3005, "a": 3001, "b": 3003, "datum": true}, )"
         R"({"id": 3010, "a": 3006, "b": 3007}]}, )"
         R"({"id": 2100, "kind": "extrude", "name": "Extrude1", "profiles": [{"anchorKind": "feature", "anchor": 2000, )"
         R"("selector": "profileIndex", "selectorIndex": 0}], "distance": 1103, "op": "newBody"}, )"
         R"({"id": 2101, "kind": "extrude", "name": "Extrude2", "profiles": [{"anchorKind": "feature", "anchor": 2000, )"
         R"("selector": "profileIndex", "selectorIndex": 1}], "distance": 1104, "op": "newBody"}, )"
         R"({"id": 2102, "kind": "extrude", "name": "Extrude3", "profiles": [{"anchorKind": "feature", "anchor": 2000, )"
         R"("selector": "profileIndex", "selectorIndex": 2}], "distance": 1105, "op": "join", "targets": [)"
         R"({"anchorKind": "feature", "anchor": 2100, "selector": "whole"}]})";
}

// Gives the "parts" and "symbols" members as bare text without outer braces, for documentWith to
// splice between the counters and the features. Features in the tests that name no part may use
// planes 1 to 3, while 4901 to 4903 serve as planes of a foreign part.
std::string symbolsAndParts() {
  std::string s =
      R"("parts": [{"id": 4, "name": "Part 1", "planeXY": 1, "planeXZ": 2, "planeYZ": 3}, )"
      R"({"id": 4900, "name": "Part 2", "planeXY": 4901, "planeXZ": 4902, "planeYZ": 4903, "offsetX": 1130, )"
      R"("offsetY": 1131, "offsetZ": 1132, "rotateX": 1133, "rotateY": 1134, "rotateZ": 1135}], "symbols": [)";
  // Declares the dimensions by rising id: i = 0 gives 1100 named w0 and i = 39 gives 1139 named
  // w39. A case that needs a driving dimension must pick an unclaimed id from this range. An id
  // outside it, such as 4999, is refused as undeclared.
  for (int i = 0; i < 40; ++i) {
    // The separator goes before each entry but the first, because JSON allows no trailing comma.
    if (i > 0) s += ", ";
    s += "{\"id\": " + std::to_string(1100 + i) + R"(, "kind": "dimension", "name": "w)" + std::to_string(i) +
         R"(", "unit": "length", "expression": "1"})";
  }
  return s + "]";
}

// Wraps a comma-separated run of feature objects in a whole document. The order of the text is the
// timeline order, so a test places a feature earlier or later just by where it joins the string.
std::string documentWith(const std::string& features) {
  // Each counter stands one above the highest number the fixture's names use: Sketch2 goes with 3,
  // Extrude3 with 4 and Part 2 with 3. A feature added to the fixture under a higher number needs
  // its counter raised to keep that relation.
  return docText(R"("counters": {"sketch": 3, "extrude": 4, "part": 3}, )" + symbolsAndParts() + R"(, "features": [)" +
                 features + "]");
}

// A feature object of the kind with the given payload members.
std::string feature(const std::string& kind, const std::string& members, Id id = 2200) {
  // The members text must be non-empty and must not begin with a comma, since ", " is already
  // written before it; otherwise the object is not valid JSON. Callers whose fragments start with
  // ", " drop those two characters with substr(2). The id needs passing only when a document holds
  // more than one feature built here.
  return "{\"id\": " + std::to_string(id) + R"(, "kind": ")" + kind + R"(", "name": "Under test", )" + members + "}";
}

// The member order and spacing are relied on by the tables, whose markers quote the start of this
// text, such as anchorKind, then anchor 2101, to tell one reference from another. The index is
// written even for "whole", where it is 0.
std::string ref(const std::string& anchorKind, Id anchor, const std::string& selector, int index = 0) {
  return R"({"anchorKind": ")" + anchorKind + R"(", "anchor": )" + std::to_string(anchor) + R"(, "selector": ")" +
         selector + R"(", "selectorIndex": )" + std::to_string(index) + "}";
}
// Nothing here checks that the id makes a body. Cases pass 2000, which is a sketch, to get the
// refusals for references that are well formed but point at the wrong kind of feature.
std::string body(Id id) { return ref("feature", id, "whole"); }
std::string faceText(Id id, int index) { return ref("feature", id, "faceIndex", index); }
std::string edge(Id id, int index) { return ref("feature", id, "edgeIndex", index); }
std::string entity(Id id) { return ref("sketchEntity", id, "whole"); }
std::string plane(Id id) { return ref("plane", id, "whole"); }
// Gives a whole "profiles" member with no comma on either side, so callers add their own. The
// profile is always one of sketch 2000, which decides the later cases: a revolve's axis has to lie
// in that sketch and a sweep's path has to lie outside it.
std::string profiles(int index = 3) { return R"("profiles": [)" + ref("feature", 2000, "profileIndex", index) + "]"; }

struct PayloadCase {
  // Usually one feature object, but it may hold several joined by ", ", as the case of a plane
  // whose parent is declared after it does. An empty marker then means the first of them.
  std::string feature;
  std::string message;  // empty: the document reads
  std::string marker;   // the last such text of the feature is where the refusal is reported; empty: the feature
};

// The refusal of each case at its place, or "ok".
void expectOutcomes(const std::vector<PayloadCase>& cases, const std::string& before = baseFeatures()) {
  // Each case gets a document of its own, so dimensions claimed by one case are free again in the
  // next and the tables can use 1110 over and over.
  for (const PayloadCase& c : cases) {
    // The case goes after the fixture, so the fixture's sketches and bodies are earlier in the
    // timeline and may be referenced.
    const std::string text = documentWith(before + ", " + c.feature);
    std::string want = "ok";
    if (!c.message.empty()) {
      // The refusal's place is an offset into the whole document, so the start of the feature is
      // found first and the marker's offset inside it is added. Searching from the back lands on
      // the case itself, which is the last feature text in the document.
      const std::size_t start = text.rfind(c.feature);
      // Taking the last match lets a short marker point at the later of two equal texts. With
      // distance and distance2 both 1110, the second is the one reported. A new case whose marker
      // also occurs further on in the feature needs a longer marker.
      const std::size_t at = c.marker.empty() ? 0 : c.feature.rfind(c.marker);
      // Catches a marker that does not occur in its feature before npos is added to the start and
      // gives a meaningless position. A failure here leaves this function, so the remaining cases
      // of the table are not run.
      ASSERT_NE(at, std::string::npos) << c.marker;
      want = c.message + " @ " + std::to_string(start + at);
    }
    // One comparison covers text and place together: an accepted document gives "ok", a refused
    // one its message, then " @ " and the offset. The feature text is printed on failure because
    // the table rows carry no names.
    EXPECT_EQ(outcome(text), want) << c.feature;
  }
}

// The payload of the one feature under test, read from a document that must load.
template <class P>
P payloadOf(const std::string& f) {
  // The feature is appended after the fixture, so it is the last one loaded and features.back()
  // finds it without a search by id.
  const doc::Document::Loaded loaded = mustRead(documentWith(baseFeatures() + ", " + f));
  // An empty list or a payload of another type gives a default P, so the test goes on to fail in
  // its own comparisons and does not end in an exception from std::get.
  if (loaded.features.empty() || !std::holds_alternative<P>(loaded.features.back().payload)) return P{};
  return std::get<P>(loaded.features.back().payload);
}

// The other tables rest on this one. If the fixture itself is refused, cases all over the file
// fail with the fixture's message, so look here first after changing it.
TEST(PayloadBase, TheFixtureReads) { EXPECT_EQ(outcome(documentWith(baseFeatures())), "ok"); }

// Goes through the rules that tie direction, extent, distance, target object, reversal and
// operation together. Dimensions 1110 and 1111 are free in the fixture, while 1100 is already
// claimed and so shows the refusal of a second driver.
TEST(ExtrudePayload, RefusalsInOrder) {
  // Ends in ", " so that a case can go on with its own members; the case without profiles at the
  // end of the table therefore does not use it.
  const std::string P = profiles() + ", ";
  const std::string newBody = R"(, "op": "newBody")";
  // Cases with a side that runs through all bodies are built on this cut. It names a target, so
  // the rule that a join or cut needs one cannot hide the refusal being tested.
  const std::string cut = R"(, "op": "cut", "targets": [)" + body(2101) + "]";
  // The same message serves both sides and only the place tells them apart: 1110 when side 1 has
  // the surplus distance, 1111 when side 2 has it.
  const std::string noDistance = "a side that stops at an object or sweeps through all has no distance";
  // Several rows break two rules at once and so fix which check comes first. A symmetric extrude
  // with both extents "all" is refused for its second side, and only without extent2 does the
  // symmetric rule speak. A face of 2200, the extrude itself, counts as later in the timeline.
  // "reversed": false passes where true is refused, so the value matters and not the member's
  // presence.
  expectOutcomes({
      {feature("extrude", P + R"("distance": 1110, "direction": "oneSide", "extent": "distance")" + newBody), "", ""},
      {feature("extrude", P + R"("distance": 1100)" + newBody), "dimension 1100 is driven by more than one thing",
       "1100"},
      {feature("extrude", P + R"("distance": 1110, "direction": "OneSide")" + newBody),
       "'direction' must be oneSide, twoSides or symmetric", "\"OneSide\""},
      {feature("extrude", P + R"("distance": 1110, "extent": "far")" + newBody),
       "'extent' must be distance, toObject or all", "\"far\""},
      {feature("extrude", P + R"("distance": 1110, "extent2": "away")" + newBody),
       "'extent2' must be distance, toObject or all", "\"away\""},
      {feature("extrude", P + R"("distance": 1110, "extent2": "all")" + cut),
       "only a two-sided extrude has a second side", "\"all\""},
      {feature("extrude", P + R"("direction": "symmetric", "extent": "all", "extent2": "all")" + cut),
       "only a two-sided extrude has a second side", "\"all\""},
      {feature("extrude", P + R"("direction": "symmetric", "extent": "all")" + cut),
       "a symmetric extrude sweeps a distance each way", "\"all\""},
      {feature("extrude", P + R"("distance": 1110, "extent": "all")" + cut), noDistance, "1110"},
      {feature("extrude", P + R"("op": "newBody")"), "the extrude names no distance", ""},
      {feature("extrude", P + R"("direction": "symmetric")" + newBody), "the extrude names no distance", ""},
      {feature("extrude", P + R"("direction": "twoSides", "distance2": 1111)" + newBody), "side 1 names no distance",
       ""},
      {feature("extrude", P + R"("distance": 1110, "direction": "twoSides")" + newBody),
       "a two-sided extrude names a distance for each side", ""},
      {feature("extrude", P + R"("distance": 1110, "direction": "twoSides", "distance2": 1110)" + newBody),
       "dimension 1110 is driven by more than one thing", "1110" + newBody},
      {feature("extrude",
               P + R"("distance": 1110, "direction": "twoSides", "distance2": 1111, "extent2": "all")" + cut),
       noDistance, "1111"},
      {feature("extrude", P + R"("distance": 1110, "distance2": 1111)" + newBody),
       "only a two-sided extrude has a second distance", "1111"},
      {feature("extrude", P + R"("extent": "toObject")" + newBody), "an extrude that stops at an object names it", ""},
      {feature("extrude", P + R"("distance": 1110, "to": )" + faceText(2100, 0) + newBody),
       "only a side that stops at an object names one", "{\"anchorKind\""},
      // Side 1 stops at a face, side 2 runs a distance: "to2" is one member too many.
      {feature("extrude", P + R"("direction": "twoSides", "extent": "toObject", "to": )" + faceText(2100, 0) +
                              R"(, "distance2": 1111)" + newBody),
       "", ""},
      {feature("extrude", P + R"("direction": "twoSides", "extent": "toObject", "to": )" + faceText(2100, 0) +
                              R"(, "distance2": 1111, "to2": )" + faceText(2100, 1) + newBody),
       "only a side that stops at an object names one",
       "{\"anchorKind\": \"feature\", \"anchor\": 2100, \"selector\": \"faceIndex\", \"selectorIndex\": 1"},
      {feature("extrude", P + R"("direction": "twoSides", "distance": 1110, "extent2": "toObject")" + newBody),
       "an extrude that stops at an object names it", ""},
      {feature("extrude", P + R"("extent": "toObject", "to": )" + faceText(2200, 0) + newBody),
       "a feature references 2200, which comes later in the timeline", "2200, \"selector\""},
      {feature("extrude", P + R"("distance": 1110, "reversed": true)" + newBody),
       "only a one-sided extrude through all bodies is reversed", "true"},
      {feature("extrude", P + R"("direction": "twoSides", "extent": "all", "extent2": "all", "reversed": true)" + cut),
       "only a one-sided extrude through all bodies is reversed", "true"},
      {feature("extrude", P + R"("extent": "all", "reversed": true)" + cut), "", ""},
      {feature("extrude", P + R"("distance": 1110, "reversed": false)" + newBody), "", ""},
      {feature("extrude", P + R"("distance": 1110, "op": "cut")"), "a join or cut names at least one target",
       "\"cut\""},
      {feature("extrude", P + R"("distance": 1110, "op": "newBody", "targets": [)" + body(2100) + "]"),
       "a new-body extrude carries no targets", "["},
      {feature("extrude", P + R"("distance": 1110, "op": "join", "targets": [)" + body(2000) + "]"),
       "a extrude target must be a body", "{\"anchorKind\": \"feature\", \"anchor\": 2000, \"selector\": \"whole\""},
      {feature("extrude", R"("distance": 1110)" + newBody), "a extrude has no profile", ""},
  });
}

// Reads an extrude that names neither direction nor extent, checks what these come back as, then
// writes the payload again to see that the defaults stay out of the text.
TEST(ExtrudePayload, DefaultsAndWrittenForm) {
  const auto p =
      payloadOf<doc::ExtrudePayload>(feature("extrude", profiles() + R"(, "distance": 1110, "op": "newBody")"));
  EXPECT_EQ(p.direction, doc::ExtrudeDirection::oneSide);
  EXPECT_EQ(p.extent, doc::ExtrudeExtent::distance);
  EXPECT_EQ(p.distance, 1110u);
  // The feature is put together by hand around the payload that was read, so the text depends only
  // on these few fields and that payload.
  doc::Feature f;
  f.id = 2200;
  f.kind = doc::FeatureKind::extrude;
  f.name = "Extrude4";
  f.part = 4;
  f.payload = p;
  const std::string text = writeFeature(f, 4);
  EXPECT_EQ(text.find("direction"), std::string::npos);
  // Searching for the bare word rules out "extent2" as well as "extent".
  EXPECT_EQ(text.find("extent"), std::string::npos);
  EXPECT_EQ(text.find("reversed"), std::string::npos);
  // The closing brace straight after "op" shows that it is the last member, so no empty "targets"
  // list follows it. The four spaces belong to the expected text, and a change of the writer's
  // indentation breaks this line.
  EXPECT_NE(text.find("\"op\": \"newBody\"\n    }"), std::string::npos) << text;
}

// The two kinds have opposite rules on where their guide lies. A revolve's axis must be in the
// profile's own sketch 2000, so 2010 passes and 3010 is refused; a sweep's path must be in another
// sketch, so 3010 passes and 2012 is refused.
TEST(RevolveAndSweepPayloads, RefusalsInOrder) {
  // The cases with no axis or path cut the last two characters off again, because the operation
  // text that follows begins with its own comma.
  const std::string P = profiles() + ", ";
  const std::string op = R"(, "op": "newBody")";
  // An entity that nothing declares, 4990, is accepted by both kinds, whereas 2013, which is
  // declared but of the wrong type, is refused. The type and sketch rules therefore apply only to
  // entities the document holds.
  expectOutcomes({
      {feature("revolve", P + R"("axis": )" + entity(2010) + R"(, "angle": 1110)" + op), "", ""},
      {feature("revolve", P + R"("axis": )" + entity(2010) + op), "", ""},  // no angle dimension
      {feature("revolve", P + R"("axis": )" + entity(4990) + op), "", ""},  // declared by nothing
      {feature("revolve", P.substr(0, P.size() - 2) + op), "a revolve has no axis", ""},
      {feature("revolve", P + R"("axis": )" + plane(1) + op), "a revolve's axis is a sketch-entity reference", "{"},
      {feature("revolve", P + R"("axis": )" + entity(2013) + op), "a revolve's axis must be a sketch line", "{"},
      {feature("revolve", P + R"("axis": )" + entity(3010) + op),
       "a revolve's axis must be a line in the profile's own sketch", "{"},
      {feature("revolve", P + R"("axis": )" + entity(2010) + R"(, "angle": 1139)" + R"(, "op": "cut")"),
       "a join or cut names at least one target", "\"cut\""},
      {feature("sweep", P + R"("path": )" + entity(3010) + op), "", ""},
      {feature("sweep", P + R"("path": )" + entity(4990) + op), "", ""},
      {feature("sweep", P.substr(0, P.size() - 2) + op), "a sweep has no path", ""},
      {feature("sweep", P + R"("path": )" + body(2100) + op), "a sweep's path is a sketch-entity reference", "{"},
      {feature("sweep", P + R"("path": )" + entity(2013) + op), "a sweep's path must be a sketch line, arc or cubic",
       "{"},
      {feature("sweep", P + R"("path": )" + entity(2006) + op), "a sweep's path must be a sketch line, arc or cubic",
       "{"},
      {feature("sweep", P + R"("path": )" + entity(2012) + op),
       "a sweep's path must be in a different sketch from its profile", "{"},
      {feature("sweep", P + R"("path": )" + entity(3010) + R"(, "op": "newBody", "targets": [)" + body(2100) + "]"),
       "a new-body sweep carries no targets", "["},
  });
}

// A sweep's path must be drawn before the sweep and in its own part.
TEST(RevolveAndSweepPayloads, SketchAnchorsLieEarlierInTheOwnPart) {
  // The id 2050 keeps this sweep distinct from the plane built below with 2060 and from the
  // fixture's features. It uses profile 0, which is free here because the fixture's extrudes are
  // left out of these documents.
  const std::string sweep =
      feature("sweep", profiles(0) + R"(, "path": )" + entity(3010) + R"(, "op": "newBody")", 2050);
  // The extra 2 skips the ", " that baseFeatures puts after the shared sketch.
  const std::string second = baseFeatures().substr(sketchFeature().size() + 2);
  // Cuts just before extrude 2100, which leaves sketch 3000 alone. With nothing else in the
  // document, the order and the part of that sketch are the only things that change from one check
  // to the next.
  const std::string secondSketch = second.substr(0, second.find(", {\"id\": 2100"));
  // The path's sketch comes after the sweep: refused when that sketch declares the line.
  std::string text = documentWith(sketchFeature() + ", " + sweep + ", " + secondSketch);
  EXPECT_EQ(outcome(text), refusal(text, "a feature references 3010, which comes later in the timeline",
                                   "{\"anchorKind\": \"sketchEntity\", \"anchor\": 3010"));
  // The same for a plane along a path and a circular pattern's axis; the first member naming it.
  const std::string pathPlane = feature("plane", R"("path": )" + entity(3010) + R"(, "position": 1120)", 2060);
  text = documentWith(sketchFeature() + ", " + pathPlane + ", " + sweep + ", " + secondSketch);
  EXPECT_EQ(outcome(text), refusal(text, "a feature references 3010, which comes later in the timeline",
                                   "{\"anchorKind\": \"sketchEntity\", \"anchor\": 3010"));
  // The path's sketch in another part.
  std::string foreign = secondSketch;
  // The 10 is the length of the text "plane": 2 with its quotes. The plane has to change along
  // with the part: 4902 is the XZ plane of part 4900, and leaving 2 there would make the sketch
  // itself stand on another part's plane.
  foreign.replace(foreign.find("\"plane\": 2"), 10, "\"part\": 4900, \"plane\": 4902");
  // The sketch is before the sweep this time, so the timeline rule is met and the part boundary is
  // the one rule left to break.
  text = documentWith(sketchFeature() + ", " + foreign + ", " + sweep);
  EXPECT_EQ(outcome(text), refusal(text, "a reference crosses a part boundary — parts are sealed",
                                   "{\"anchorKind\": \"sketchEntity\", \"anchor\": 3010"));
  // Before the sweep and in its part it reads.
  EXPECT_EQ(outcome(documentWith(sketchFeature() + ", " + secondSketch + ", " + sweep)), "ok");
}

// A thread needs a non-empty list of body faces, while pitch, length and offset may be left out.
// When they are given, they follow the general dimension rules: 1100 already has a driver, and
// 2010 is declared but is a sketch line.
TEST(ThreadPayload, RefusalsInOrder) {
  auto thread = [](const std::string& faces, const std::string& rest = "") {
    return feature("thread", R"("faces": )" + faces + rest);
  };
  // Repeats are found by face index alone, before the one-body check. Face 3 of 2100 with face 3
  // of 2101 is reported as the same face twice, while faces 5 and 3 get as far as the one-body
  // refusal. The row with 3, 4, 3 shows that repeats need not be neighbours; the place given is
  // the later one.
  expectOutcomes({
      {thread("[" + faceText(2100, 2) + ", " + faceText(2100, 3) + "]",
              R"(, "pitch": 1110, "length": 1111, "offset": 1112, "leftHanded": true, "reversed": true)"),
       "", ""},
      {thread("[" + faceText(2100, 2) + "]"), "", ""},  // sizes unset
      {feature("thread", R"("pitch": 1110)"), "a thread names the faces it rides", ""},
      {thread("{}"), "a thread names the faces it rides", "{}"},
      {thread("[" + edge(2100, 2) + "]"), "a thread rides faces", "{"},
      {thread("[" + faceText(2000, 2) + "]"), "a thread rides faces of a body", "{"},
      {thread("[]"), "a thread rides at least one face", "[]"},
      {thread("[" + faceText(2100, 5) + ", " + faceText(2101, 3) + "]"), "a thread rides faces of one body",
       "{\"anchorKind\": \"feature\", \"anchor\": 2101"},
      {thread("[" + faceText(2100, 3) + ", " + faceText(2101, 3) + "]"), "a thread names the same face twice",
       "{\"anchorKind\": \"feature\", \"anchor\": 2101"},
      {thread("[" + faceText(2100, 3) + ", " + faceText(2100, 4) + ", " + faceText(2100, 3) + "]"),
       "a thread names the same face twice",
       "{\"anchorKind\": \"feature\", \"anchor\": 2100, \"selector\": \"faceIndex\", \"selectorIndex\": 3}]"},
      {thread("[" + faceText(2100, 2) + "]", R"(, "offset": 1100)"), "dimension 1100 is driven by more than one thing",
       "1100"},
      {thread("[" + faceText(2100, 2) + "]", R"(, "pitch": 2010)"),
       "a thread's pitch wants a dimension, but 2010 is a sketch line", "2010"},
  });
}

// Fillet and chamfer share one payload and one set of checks and differ only in the words of their
// messages, so one table is run twice with those words put in. Besides the edges it covers
// "flats", the optional list of face ids that runs parallel to them, and the size with its older
// member name.
TEST(BevelPayload, RefusalsInOrderForBothKinds) {
  for (const std::string kind : {"fillet", "chamfer"}) {
    const bool chamfer = kind == "chamfer";
    const std::string a = "a " + kind;
    // The leading space lets the verb follow either the kind or the word "it" in the messages
    // below.
    const std::string verb = chamfer ? " bevels" : " rounds";
    auto bevel = [&kind](const std::string& edges, const std::string& rest = "") {
      return feature(kind, R"("edges": )" + edges + rest);
    };
    const std::string one = "[" + edge(2100, 1) + "]";
    const std::string two = "[" + edge(2100, 1) + ", " + edge(2100, 2) + "]";
    // Both runs share the same source lines, so a failure needs the kind beside it to tell which
    // run it came from.
    SCOPED_TRACE(kind);
    // "flats" must have one entry per edge, so both an empty list for one edge and one entry for
    // two edges are refused. Entries are whole numbers from 1 up and may not repeat.
    // 9007199254740994 is 2^53 + 2, which a double holds exactly, yet it is refused as too large.
    // When "size" is present "radius" is ignored: radius 1100, which is already claimed, passes
    // beside size 1111, but radius 4999 on its own is read and refused.
    expectOutcomes({
        {bevel(two, R"(, "flats": [4901, 2], "size": 1110)"), "", ""},
        {bevel(one), "", ""},
        {feature(kind, R"("size": 1110)"), a + " names the edges it" + verb, ""},
        {bevel(R"("e")"), a + " names the edges it" + verb, "\"e\""},
        {bevel("[" + faceText(2100, 1) + "]"), a + verb + " edges", "{"},
        {bevel("[" + edge(2000, 1) + "]"), a + verb + " edges of a body", "{"},
        {bevel("[]"), a + verb + " at least one edge", "[]"},
        {bevel("[" + edge(2100, 4) + ", " + edge(2101, 7) + "]"), a + verb + " edges of one body",
         "{\"anchorKind\": \"feature\", \"anchor\": 2101"},
        {bevel("[" + edge(2100, 3) + ", " + edge(2100, 3) + "]"), a + " names the same edge twice",
         "{\"anchorKind\": \"feature\", \"anchor\": 2100, \"selector\": \"edgeIndex\", \"selectorIndex\": 3}]"},
        {bevel(one, R"(, "flats": 5)"), "'flats' must be an array", "5"},
        {bevel(one, R"(, "flats": [])"), a + " names one face per edge it" + verb, "[]"},
        {bevel(two, R"(, "flats": [3])"), a + " names one face per edge it" + verb, "[3]"},
        {bevel(one, R"(, "flats": [2.7])"), "a bevelled face id must be a positive integer", "2.7"},
        {bevel(one, R"(, "flats": [0.5])"), "a bevelled face id must be a positive integer", "0.5"},
        {bevel(one, R"(, "flats": [0])"), "a bevelled face id must be a positive integer", "0]"},
        {bevel(one, R"(, "flats": [-3])"), "a bevelled face id must be a positive integer", "-3"},
        {bevel(one, R"(, "flats": ["7"])"), "a bevelled face id must be a positive integer", "\"7\""},
        {bevel(one, R"(, "flats": [null])"), "a bevelled face id must be a positive integer", "null"},
        {bevel(one, R"(, "flats": [9007199254740994])"), "a bevelled face id must be a positive integer",
         "9007199254740994"},
        {bevel(two, R"(, "flats": [7, 7])"), a + " names the same face twice", "7]"},
        {bevel(one, R"(, "size": 1100)"), "dimension 1100 is driven by more than one thing", "1100"},
        {bevel(one, R"(, "radius": 1111, "size": 1100)"), "dimension 1100 is driven by more than one thing", "1100"},
        {bevel(one, R"(, "size": 1111, "radius": 1100)"), "", ""},  // only "size" is read
        {bevel(one, R"(, "radius": 4999)"),
         std::string(chamfer ? "a chamfer's distance" : "a fillet's radius") +
             " names 4999, which nothing in this document declares",
         "4999"},
    });
  }
  // A size stored under the old name.
  EXPECT_EQ(
      payloadOf<doc::BevelPayload>(feature("chamfer", R"("edges": [)" + edge(2100, 1) + R"(], "radius": 1111)")).size,
      1111u);
}

// Three kinds that work on existing bodies: a shell takes faces of one body, a combine takes at
// least two whole bodies, and a remove takes at least one. None of them accepts the same entry
// twice.
TEST(ShellCombineRemovePayloads, RefusalsInOrder) {
  // The thickness is always a free dimension, so the outcome of a shell case depends on its faces
  // alone.
  auto shell = [](const std::string& faces) {
    return feature("shell", R"("faces": )" + faces + R"(, "thickness": 1110)");
  };
  // The bodies argument brings its own leading comma and may be empty, which gives a combine
  // without a "bodies" member.
  auto combine = [](const std::string& op, const std::string& bodies) {
    return feature("combine", R"("op": ")" + op + "\"" + bodies);
  };
  const std::string twoBodies = R"(, "bodies": [)" + body(2100) + ", " + body(2101) + "]";
  auto remove = [](const std::string& bodies) { return feature("remove", R"("bodies": )" + bodies); };
  // The operation is checked before the bodies: "newBody" with "bodies": 7 is refused for the
  // operation. A combine with one body is reported at its list, and one with no list at the
  // feature, as there is nothing else to point at. In the remove case without bodies, "label" only
  // keeps the object valid JSON, since feature() cannot take empty members.
  expectOutcomes({
      {shell("[" + faceText(2100, 0) + ", " + faceText(2100, 1) + "]"), "", ""},
      {feature("shell", R"("thickness": 1110)"), "a shell names the faces it removes", ""},
      {shell("[" + edge(2100, 0) + "]"), "a shell removes faces", "{"},
      {shell("[" + faceText(2000, 0) + "]"), "a shell removes faces of a body", "{"},
      {shell("[]"), "a shell removes at least one face", "[]"},
      {shell("[" + faceText(2100, 0) + ", " + faceText(2101, 1) + "]"), "a shell removes faces of one body",
       "{\"anchorKind\": \"feature\", \"anchor\": 2101"},
      {shell("[" + faceText(2100, 0) + ", " + faceText(2100, 0) + "]"), "a shell names the same face twice",
       "{\"anchorKind\": \"feature\", \"anchor\": 2100, \"selector\": \"faceIndex\", \"selectorIndex\": 0}]"},
      {combine("join", twoBodies), "", ""},
      {combine("intersect", twoBodies), "", ""},
      {combine("merge", twoBodies), "'merge' is not a body operation", "\"merge\""},
      {combine("newBody", R"(, "bodies": 7)"), "a combine folds bodies together; it cannot make a new one",
       "\"newBody\""},
      {combine("join", R"(, "bodies": [)" + faceText(2100, 0) + "]"), "a combine target is a whole-feature reference", "{"},
      {combine("join", R"(, "bodies": [)" + body(2000) + "]"), "a combine target must be a body", "{"},
      {combine("join", R"(, "bodies": [)" + body(2100) + ", " + body(2100) + "]"), "a combine target is listed twice",
       "{\"anchorKind\": \"feature\", \"anchor\": 2100, \"selector\": \"whole\", \"selectorIndex\": 0}]"},
      {combine("cut", R"(, "bodies": [)" + body(2100) + "]"), "a combine takes a body and at least one more", "["},
      {combine("cut", ""), "a combine takes a body and at least one more", ""},
      {remove("[" + body(2100) + ", " + body(2101) + "]"), "", ""},
      {feature("remove", R"("label": "x")"), "a remove names the bodies it takes away", ""},
      {remove("{}"), "a remove names the bodies it takes away", "{}"},
      {remove("[]"), "a remove names the bodies it takes away", "[]"},
      {remove("[" + faceText(2100, 0) + "]"), "a remove names whole bodies", "{"},
      {remove("[" + body(2000) + "]"), "a remove names bodies", "{"},
      {remove("[" + body(2100) + ", " + body(2100) + "]"), "a remove lists a body twice",
       "{\"anchorKind\": \"feature\", \"anchor\": 2100, \"selector\": \"whole\", \"selectorIndex\": 0}]"},
  });
}

// Move and copy take exactly one body and six required dimensions, with the same checks for both
// kinds; only the kind's name in the message changes.
TEST(TransformPayload, RefusalsInOrder) {
  // Holds five of the six dimensions and starts with a comma so that it can follow "bodies". The
  // case without bodies strips that comma with substr(2).
  const std::string dims = R"(, "offsetX": 1110, "offsetY": 1111, "offsetZ": 1112, "rotateX": 1113, "rotateY": 1114)";
  for (const std::string kind : {"move", "copy"}) {
    const std::string a = "a " + kind;
    // The sixth dimension is an argument of its own so that a case can leave it out or make it
    // clash: 1110 is already taken by offsetX, so giving it to rotateZ claims it twice within one
    // feature.
    auto transform = [&kind, &dims](const std::string& bodies, const std::string& last = R"(, "rotateZ": 1115)") {
      return feature(kind, R"("bodies": )" + bodies + dims + last);
    };
    SCOPED_TRACE(kind);
    // The case without bodies also lacks rotateZ, yet the bodies are what is reported, so they are
    // checked before the dimensions. Two bodies and an empty list give the same message, both
    // placed at the list.
    expectOutcomes({
        {transform("[" + body(2100) + "]"), "", ""},
        {feature(kind, dims.substr(2)), a + " names the body it transforms", ""},
        {transform("[" + faceText(2100, 0) + "]"), a + " names a whole body", "{"},
        {transform("[" + body(2000) + "]"), a + " names a body", "{"},
        {transform("[" + body(2100) + ", " + body(2101) + "]"), a + " takes one body", "["},
        {transform("[]"), a + " takes one body", "[]"},
        {transform("[" + body(2100) + "]", ""), "'rotateZ' is missing", ""},
        {transform("[" + body(2100) + "]", R"(, "rotateZ": 1110)"), "dimension 1110 is driven by more than one thing",
         "1110"},
    });
  }
}

// Grid, ring and mirror share the rules for seeds: whole features of the repeatable kinds, at
// least one, none twice. They part ways after that, with steps for a grid, an axis and angle for a
// ring, and a plane and operation for a mirror.
TEST(PatternAndMirrorPayloads, RefusalsInOrder) {
  const std::string steps =
      R"(, "stepX": 1111, "stepY": 1112, "stepZ": 1113, "countV": 1114, "stepVX": 1115, "stepVY": 1116)";
  // Extra members go straight before "count", and the marker of the case with "targets": 3 relies
  // on that neighbour to find the 3. The last step is separate so that one case can drop it. A
  // full grid uses the eight dimensions 1110 to 1117.
  auto grid = [&steps](const std::string& seeds, const std::string& more = "",
                       const std::string& last = R"(, "stepVZ": 1117)") {
    return feature("pattern", R"("seeds": )" + seeds + more + R"(, "count": 1110)" + steps + last);
  };
  // Naming an axis is what makes the pattern circular. The step members are then not read at all,
  // so a number that is no dimension and even a string pass there.
  auto ring = [](const std::string& axis, const std::string& more = "") {
    return feature("pattern",
                   R"("seeds": [)" + body(2100) + R"(], "count": 1110, "axis": )" + axis + R"(, "angle": 1111)" + more);
  };
  auto mirror = [](const std::string& seeds, const std::string& rest) {
    return feature("mirror", R"("seeds": )" + seeds + rest);
  };
  const std::string box = "[" + body(2100) + "]";
  // Plane 3 is the YZ plane of the first part, which makes it a valid mirror plane for a feature
  // that names no part. It starts with a comma, to follow the seeds.
  const std::string aboutYZ = R"(, "plane": )" + plane(3);
  // Extrude 2102 is a valid seed when features are repeated, but is refused with "bodies": true
  // because it was joined into 2100 and is no body of its own. A mirror with empty seeds and no
  // plane is refused for the seeds, so these come first. For the mirror's plane the selector
  // counts as well as the anchor: plane 3 with "faceIndex" is refused. Operation names are
  // case-sensitive, so "Join" is unknown.
  expectOutcomes({
      {grid(box), "", ""},
      {grid("[" + body(2100) + ", " + body(2102) + "]", R"(, "targets": [)" + body(2101) + ", " + body(2101) + "]"), "",
       ""},                                                         // repeated targets pass
      {grid("[" + body(4990) + "]"), "", ""},                       // a seed nothing declares
      {grid(box, R"(, "targets": [)" + body(2000) + "]"), "", ""},  // targets take no body test
      {grid(box, "", ""), "'stepVZ' is missing", ""},
      {ring(entity(2010)), "", ""},
      {ring(entity(2010), R"(, "stepX": 1, "stepVZ": "x")"), "", ""},  // steps of a ring are not looked at
      {ring(plane(1)), "a circular pattern's axis is a line in a sketch", "{\"anchorKind\": \"plane\""},
      {feature("pattern", R"("count": 1110)"), "a pattern names the features it repeats", ""},
      {grid("{}"), "a pattern names the features it repeats", "{}"},
      {grid("[" + faceText(2100, 0) + "]"), "a pattern names whole features", "{"},
      {grid("[" + body(2000) + "]"), "a pattern repeats an extrude, a revolve, a sweep, a fillet or a chamfer", "{"},
      {grid("[" + body(2102) + "]", R"(, "bodies": true)"), "a body pattern repeats bodies", "{"},
      {grid("[" + body(2100) + "]", R"(, "bodies": true, "mintsBody": true)"), "", ""},
      {grid("[" + body(2100) + ", " + body(2100) + "]"), "a pattern names the same feature twice",
       "{\"anchorKind\": \"feature\", \"anchor\": 2100, \"selector\": \"whole\", \"selectorIndex\": 0}]"},
      {grid("[]"), "a pattern repeats at least one feature", "[]"},
      {grid(box, R"(, "targets": 3)"), "a pattern's targets are a list", "3, \"count\""},
      {grid(box, R"(, "targets": [)" + faceText(2101, 0) + "]"), "a pattern folds into whole bodies",
       "{\"anchorKind\": \"feature\", \"anchor\": 2101"},
      {mirror(box, aboutYZ), "", ""},
      {mirror(box, R"(, "plane": )" + faceText(2100, 0) + R"(, "op": "join")"), "", ""},
      {mirror(box, aboutYZ + R"(, "op": "newBody")"), "", ""},
      {mirror(box, ""), "a mirror names the plane it stands about", ""},
      {mirror("[]", ""), "a pattern repeats at least one feature", "[]"},
      {feature("mirror", aboutYZ.substr(2)), "a mirror names the features it repeats", ""},
      {mirror(box, R"(, "plane": )" + plane(4901)),
       "a mirror's plane must be a datum plane of its own part, earlier in the timeline", "{"},
      {mirror(box, R"(, "plane": )" + ref("plane", 3, "faceIndex")),
       "a mirror's plane must be a datum plane of its own part, earlier in the timeline", "{"},
      {mirror(box, R"(, "plane": )" + edge(2100, 0)), "a mirror stands about a plane or a body face", "{"},
      {mirror(box, R"(, "plane": )" + entity(2010)), "a mirror stands about a plane or a body face", "{"},
      {mirror(box, aboutYZ + R"(, "op": "Join")"), "'Join' is not an operation", "\"Join\""},
      {mirror(box, aboutYZ + R"(, "op": "cut")"), "a body mirror makes a new body or joins", "\"cut\""},
      {mirror(box, aboutYZ + R"(, "op": "intersect")"), "a body mirror makes a new body or joins", "\"intersect\""},
  });
  // A mirror read as a new body is written back without "op".
  const auto p = payloadOf<doc::MirrorPayload>(mirror(box, aboutYZ + R"(, "op": "newBody")"));
  // Makes sure the operation was read as a new body before the writer is tested, so that the
  // missing "op" below is the writer's doing.
  EXPECT_EQ(p.op, doc::ExtrudeOp::newBody);
  std::vector<std::string> members;
  writeMirrorMembers(p, members);
  // The quotes are part of the search, so only a member named op matches and not those letters
  // inside another word.
  for (const std::string& m : members) EXPECT_EQ(m.find("\"op\""), std::string::npos) << m;
}

// Covers the three forms of a plane, the two hosts of a canvas, and import and paste, which share
// their checks and messages. The second half reads accepted features back to check values the text
// does not state and members the writer leaves out.
TEST(PlaneCanvasImportPayloads, RefusalsInOrder) {
  const std::string sixDims =
      R"("offsetX": 1110, "offsetY": 1111, "offsetZ": 1112, "rotateX": 1113, "rotateY": 1114, "rotateZ": 1115)";
  // Holds four of a canvas's five dimensions. The opacity is added by the canvas helper so that
  // one case can leave it out.
  const std::string fiveDims = R"(, "offsetU": 1110, "offsetV": 1111, "angle": 1112, "width": 1113)";
  // A digest of 64 lower-case letters is accepted, while the same length in upper case and the
  // short "abc" are refused.
  const std::string image = std::string(64, 'b');
  auto canvas = [&](const std::string& members, const std::string& last = R"(, "opacity": 1114)") {
    return feature("canvas", R"("image": ")" + image + "\"" + members + fiveDims + last);
  };
  // The kind is an argument because paste goes through the same reader: its refusals also speak of
  // "an import".
  auto import = [](const std::string& kind, const std::string& shape, const std::string& more = "") {
    return feature(kind, R"("shape": ")" + shape + "\"" + more);
  };
  const std::string shape(64, 'a');
  // The two lengths stand on either side of the limit: 255 characters read, 256 are refused.
  const std::string name255(255, 'n'), name256(256, 'n');
  // A path decides the form of a plane first: with it present, "between": 7 is not looked at. The
  // marker 2300, "offsetX" is that long because 2300 occurs again as the id of the later plane. A
  // canvas with both hosts or with neither is reported at the feature, since no single member is
  // at fault. Empty file and source texts are accepted. The doubled backslash is a JSON escape for
  // one backslash in the name.
  expectOutcomes({
      {feature("plane", R"("parent": 1, )" + sixDims), "", ""},
      {feature("plane", sixDims), "'parent' is missing", ""},
      {feature("plane", R"("parent": 4901, )" + sixDims),
       "a plane's parent must be a datum plane of its own part, earlier in the timeline", "4901"},
      {feature("plane", R"("parent": 2300, )" + sixDims) + ", " +
           feature("plane",
                   R"("parent": 1, "offsetX": 1120, )"
                   R"("offsetY": 1121, "offsetZ": 1122, "rotateX": 1123, "rotateY": 1124, "rotateZ": 1125)",
                   2300),
       "a plane's parent must be a datum plane of its own part, earlier in the timeline", "2300, \"offsetX\""},
      {feature("plane",
               R"("parent": 1, "offsetX": 1110, "offsetY": 1111, "offsetZ": 1112, "rotateX": 1113, "rotateZ": 1115)"),
       "'rotateY' is missing", ""},
      {feature("plane", R"("path": )" + entity(2010) + R"(, "reversed": true, "position": 1110)"), "", ""},
      {feature("plane", R"("path": )" + entity(2012) + R"(, "between": 7, "position": 1110)"), "", ""},
      {feature("plane", R"("path": )" + entity(2013) + R"(, "position": 1110)"),
       "a plane's path must be a sketch line, arc or cubic", "{"},
      {feature("plane", R"("path": )" + plane(1) + R"(, "position": 1110)"),
       "a plane's path is a sketch-entity reference", "{"},
      {feature("plane", R"("path": )" + entity(2010)), "'position' is missing", ""},
      {feature("plane", R"("between": [)" + plane(1) + ", " + faceText(2100, 0) + "]"), "", ""},
      {feature("plane", R"("between": [)" + plane(1) + ", " + plane(2) + ", " + plane(3) + "]"),
       "a midplane stands between exactly two references", "["},
      {feature("plane", R"("between": 2)"), "a midplane stands between exactly two references", "2}"},
      {feature("plane", R"("between": [)" + plane(4901) + ", " + plane(1) + "]"),
       "a midplane's plane side must be a datum plane of its own part, earlier in the timeline",
       "{\"anchorKind\": \"plane\", \"anchor\": 4901"},
      {feature("plane", R"("between": [)" + plane(1) + ", " + edge(2100, 0) + "]"),
       "a midplane's side is a plane or a body face", "{\"anchorKind\": \"feature\""},
      {canvas(R"(, "file": "photo.png", "plane": 1)"), "", ""},
      {canvas(R"(, "file": "", "face": )" + faceText(2100, 0)), "", ""},
      {canvas(R"(, "file": ")" + name255 + R"(", "plane": 2)"), "", ""},
      {canvas(R"(, "file": ")" + name256 + R"(", "plane": 2)"), "a canvas's file name is longer than 255 characters",
       "\"nnn"},
      {canvas(R"(, "file": "a/b.png", "plane": 2)"), "a canvas's file name is a name, not a path", "\"a/b"},
      {canvas(R"(, "file": "a\\b.png", "plane": 2)"), "a canvas's file name is a name, not a path", "\"a\\\\b"},
      {feature("canvas", R"("image": ")" + std::string(64, 'B') + R"(", "plane": 1)" + fiveDims),
       "a canvas names its image by a content digest", "\"BBB"},
      {canvas(R"(, "plane": 1, "face": )" + faceText(2100, 0)), "a canvas sits on a plane or on a face — exactly one", ""},
      {canvas(""), "a canvas sits on a plane or on a face — exactly one", ""},
      {canvas(R"(, "face": )" + edge(2100, 0)), "a canvas's host is a face reference", "{"},
      {canvas(R"(, "face": )" + faceText(2000, 0)), "a canvas's host face must belong to a body", "{"},
      {canvas(R"(, "plane": 4902)"), "a canvas must sit on a datum plane of its own part, earlier in the timeline",
       "4902"},
      {canvas(R"(, "plane": 1)", ""), "'opacity' is missing", ""},
      {import("import", shape, R"(, "source": ")" + std::string(64, 'c') + R"(", "file": ")" + name255 + "\""), "", ""},
      {import("import", shape, R"(, "source": "")"), "", ""},
      {import("paste", shape), "", ""},
      {import("paste", "abc"), "an import names its geometry by a content digest", "\"abc"},
      {import("import", std::string(64, 'A')), "an import names its geometry by a content digest", "\"AAA"},
      {import("import", shape, R"(, "source": ")" + std::string(64, 'C') + "\""),
       "an import names its source by a content digest", "\"CCC"},
      {import("import", shape, R"(, "file": ")" + name256 + "\""),
       "an import's file name is longer than 255 characters", "\"nnn"},
      {import("paste", shape, R"(, "file": "dir/x.step")"), "an import's file name is a name, not a path", "\"dir"},
  });
  // What is read, and what is left out when written back.
  const auto along =
      payloadOf<doc::PlanePayload>(feature("plane", R"("path": )" + entity(2014) + R"(, "position": 1110)"));
  // The text gives neither the sketch nor a parent. The reader finds sketch 2000 as the owner of
  // entity 2014, and sets the parent to the XY origin plane.
  EXPECT_EQ(along.kind, doc::PlaneKind::alongPath);
  EXPECT_EQ(along.pathSketch, 2000u);
  EXPECT_EQ(along.parent, kOriginPlaneXY);
  const auto mid = payloadOf<doc::PlanePayload>(feature("plane", R"("between": [)" + plane(1) + ", " + plane(2) + "]"));
  EXPECT_EQ(mid.kind, doc::PlaneKind::between);
  // Unlike a plane along a path, a midplane gets no parent at all.
  EXPECT_EQ(mid.parent, kNoId);
  // Empty source and file texts are given on purpose here: they are read without complaint and
  // have to vanish when the payload is written.
  const auto pasted = payloadOf<doc::ImportPayload>(import("paste", shape, R"(, "source": "", "file": "")"));
  std::vector<std::string> members;
  writeImportMembers(pasted, members);
  // Comparing the whole list, rather than searching it, shows that the digest is the only member
  // written, so neither "source" nor "file" comes back as an empty text.
  EXPECT_EQ(members, std::vector<std::string>{"\"shape\": \"" + shape + "\""});
}

}  // namespace
}  // namespace dulko::serial
