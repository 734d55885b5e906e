// References, face identities, derivation steps and profile lists: written texts, every form read
// back field for field, and every refusal with its position.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document_test_util.h"
#include "serial/document/document_json_reader.h"
#include "serial/document/document_json_refs.h"

namespace dulko::serial {
namespace {

using doc::AnchorKind;
using doc::EdgeWitnessSide;
using doc::Ref;
using doc::Selector;
using testing::parsed;

// A reader in the middle of a document of part 4 with nextId 4096: origin planes 1 to 3;
// dimension 1024 and parameter 1025; features 1030 and 1031 read in part 4, 1032 read in part 1100,
// 1040 declared but later in the timeline; datum plane 1041 read in part 4; sketch items 1050 to
// 1056 (point, line, constraint, circle, arc, cubic, text).
Reader documentReader() {
  Reader r;
  r.loaded.nextId = 4096;
  for (Id plane : {1, 2, 3}) r.originPlaneParts[plane] = kDefaultPartId;
  // The maps are filled directly and not through declare, so nothing checks them here: ids have to
  // stay in the range 1024 to 4095, and the feature entries have to agree with the two lists
  // below.
  r.declared = {{1024, Slot::dimension},   {1025, Slot::parameter},   {1030, Slot::feature},
                {1031, Slot::feature},     {1032, Slot::feature},     {1040, Slot::feature},
                {1041, Slot::feature},     {1050, Slot::sketchPoint}, {1051, Slot::sketchLine},
                {1052, Slot::constraint},  {1053, Slot::sketchCircle}, {1054, Slot::sketchArc},
                {1055, Slot::sketchCubic}, {1056, Slot::sketchText}};
  // 1040 is left out on purpose of the tests: declared as a feature but not yet read is the state
  // that makes a reference to it "later in the timeline".
  r.featuresRead = {1030, 1031, 1032, 1041};
  // 1032 sits in part 1100 while currentPart is the default part, which is what the part-boundary
  // refusals rely on.
  r.featureParts = {{1030, kDefaultPartId}, {1031, kDefaultPartId}, {1032, 1100}, {1041, kDefaultPartId}};
  r.datumPlaneParts = {{1041, kDefaultPartId}};
  r.currentPart = kDefaultPartId;
  return r;
}

// "ok", or the refusal as "message @ position".
std::string readRefText(const std::string& text, Ref* out = nullptr, bool crossParts = false) {
  // A new reader for each text, so a refusal from one call cannot show up in the next.
  Reader r = documentReader();
  Ref ref;
  const bool ok = r.readRef(parsed(text), ref, crossParts);
  // The return value and the stored error have to agree: false with no error would leave a caller
  // with nothing to report, and true with an error would let a refused document go on.
  EXPECT_EQ(ok, !r.error) << text;
  // The reference is handed out after a refusal too, possibly half filled, so callers check the
  // returned text first.
  if (out != nullptr) *out = ref;
  return ok ? "ok" : r.error->message + " @ " + std::to_string(r.error->position);
}

// Fills an identity without checking it, so the writer tests can also build ones that the reader
// would refuse, such as a role outside the enumeration.
FaceIdentity identity(Id maker, FaceRole role, std::vector<Id> entities, std::vector<NameStep> steps = {}) {
  FaceIdentity f;
  f.maker = maker;
  f.role = role;
  f.entities = std::move(entities);
  f.steps = std::move(steps);
  return f;
}

// A named face with a witness point. Its entity 1027 is not declared in documentReader and the
// reference still reads back, because entity ids of a face are checked for form and order but not
// looked up.
Ref facePick() {
  Ref r;
  r.anchorKind = AnchorKind::feature;
  r.anchor = 1031;
  r.selector = Selector::faceIndex;
  r.selectorIndex = 4;
  r.face = identity(1031, FaceRole::wall, {1027});
  r.hasFaceWitness = true;
  r.faceU = 12.5;
  r.faceV = 3;
  return r;
}

TEST(RefWriter, Texts) {
  // Members come out in a fixed order, and the text is compared whole. faceFlipped is false here
  // and therefore not written, and neither is the empty derivation path.
  EXPECT_EQ(writeRef(facePick()),
            R"({ "anchorKind": "feature", "anchor": 1031, "selector": "faceIndex", "selectorIndex": 4, )"
            R"("faceMaker": 1031, "faceRole": "wall", "faceEntities": [1027], "faceU": 12.5, "faceV": 3 })");
  EXPECT_EQ(writeRef(doc::planeRef(1)), R"({ "anchorKind": "plane", "anchor": 1, "selector": "whole", "selectorIndex": 0 })");
  Ref none;
  // A reference to nothing has no "anchor" member at all, while the selector and its index are
  // written even at their defaults.
  EXPECT_EQ(writeRef(none), R"({ "anchorKind": "none", "selector": "whole", "selectorIndex": 0 })");
  // Out-of-range enumerations fall back to the neutral words.
  Ref odd;
  odd.anchorKind = static_cast<AnchorKind>(9);
  odd.selector = static_cast<Selector>(9);
  EXPECT_EQ(writeRef(odd), R"({ "anchorKind": "none", "selector": "whole", "selectorIndex": 0 })");
  // Face and edge members only on their own selectors.
  Ref profile = facePick();
  // Only the selector changes; the face identity and witness from facePick stay set in the struct.
  // The writer has to choose by selector, or it would produce a text that the reader refuses with
  // "only a face reference carries a face identity".
  profile.selector = Selector::profileIndex;
  profile.profileEntities = {1026, 1027};
  // Set on a profile reference, where the flags must not reach the text.
  profile.hasEdgeFlips = true;
  EXPECT_EQ(writeRef(profile),
            R"({ "anchorKind": "feature", "anchor": 1031, "selector": "profileIndex", "selectorIndex": 4, )"
            R"("profileEntities": [1026, 1027] })");
  Ref edge;
  edge.anchorKind = AnchorKind::feature;
  edge.anchor = 1031;
  edge.selector = Selector::edgeIndex;
  edge.selectorIndex = 2;
  // Both sides are written even when they are empty, since the reader accepts "edgeA" and "edgeB"
  // only as a pair. The witness and the flags are left out as long as they are unset.
  EXPECT_EQ(writeRef(edge),
            R"({ "anchorKind": "feature", "anchor": 1031, "selector": "edgeIndex", "selectorIndex": 2, )"
            R"("edgeA": {}, "edgeB": {} })");
  edge.edge.a = identity(1031, FaceRole::startCap, {1026, 1027});
  edge.edge.b = identity(1031, FaceRole::wall, {1027}, {{NameStepKind::shell, 1040, 0, 0}});
  edge.edgeWitness = EdgeWitnessSide::b;
  edge.edgeU = -0.5;
  // 0.1 has no exact binary form. It is written with 17 significant digits, as
  // 0.10000000000000001, which is enough for any double to read back as the same value.
  edge.edgeV = 0.1;
  // Makes the writer put out both flags, the false one included; a lone flag would be refused on
  // reading.
  edge.hasEdgeFlips = true;
  edge.edgeFlippedB = true;
  EXPECT_EQ(writeRef(edge),
            R"({ "anchorKind": "feature", "anchor": 1031, "selector": "edgeIndex", "selectorIndex": 2, )"
            R"("edgeA": { "maker": 1031, "role": "startCap", "entities": [1026, 1027] }, )"
            R"("edgeB": { "maker": 1031, "role": "wall", "entities": [1027], "steps": [{ "kind": "shell", "feature": 1040 }] }, )"
            R"("edgeWitness": "b", "edgeU": -0.5, "edgeV": 0.10000000000000001, "edgeFlippedA": false, "edgeFlippedB": true })");
}

TEST(RefWriter, StepsIdentitiesAndProfiles) {
  // An empty path gives an empty string and not an empty array, so the caller writes no member for
  // it.
  EXPECT_EQ(stepsMember("faceSteps", {}), "");
  // "kind" and "feature" are written for each step, even when the feature is 0, but a "slot" or
  // "slotV" of 0 is left out: the mirror step shows only "slotV": 3. A kind outside the
  // enumeration is written as "shell".
  EXPECT_EQ(stepsMember("steps", {{NameStepKind::pattern, 1052, 2, 1}, {NameStepKind::mirror, 0, 0, 3},
                                  {static_cast<NameStepKind>(7), 1040, 0, 0}}),
            R"("steps": [{ "kind": "pattern", "feature": 1052, "slot": 2, "slotV": 1 }, )"
            R"({ "kind": "mirror", "feature": 0, "slotV": 3 }, { "kind": "shell", "feature": 1040 }])");
  EXPECT_EQ(writeFaceIdentity({}), "{}");
  // An unknown role is written as "none", while the default identity above writes no role at all.
  EXPECT_EQ(writeFaceIdentity(identity(0, static_cast<FaceRole>(9), {})), R"({ "role": "none" })");
  EXPECT_EQ(writeProfiles({}, 4), R"("profiles": [])");
  Ref a;
  a.anchorKind = AnchorKind::feature;
  a.anchor = 1030;
  a.selector = Selector::profileIndex;
  Ref b = a;
  b.selectorIndex = 1;
  // The second argument is the indent of the line that holds the member: with 4, the entries stand
  // at 6 spaces and the closing bracket at 4. An empty list stays on one line.
  EXPECT_EQ(writeProfiles({a, b}, 4),
            "\"profiles\": [\n"
            "      { \"anchorKind\": \"feature\", \"anchor\": 1030, \"selector\": \"profileIndex\", \"selectorIndex\": 0 },\n"
            "      { \"anchorKind\": \"feature\", \"anchor\": 1030, \"selector\": \"profileIndex\", \"selectorIndex\": 1 }\n"
            "    ]");
}

TEST(RefReader, EveryFormComesBackFieldForField) {
  std::vector<Ref> refs;
  refs.push_back(Ref{});
  // Two origin planes, the datum plane already read, and 2000, which is undeclared but inside the
  // dynamic range and so accepted.
  for (Id plane : {Id{1}, Id{3}, Id{1041}, Id{2000}}) refs.push_back(doc::planeRef(plane));
  refs.push_back(doc::wholeFeatureRef(1030));
  refs.push_back(doc::wholeFeatureRef(3000));  // nothing declares it; the document could have minted it
  // One id for each kind of sketch item a reference may name: point, line, circle, arc and cubic.
  // The constraint 1052 and the text 1056 are missing because the reader refuses them.
  for (Id entity : {1050, 1051, 1053, 1054, 1055}) refs.push_back(doc::sketchEntityRef(entity));
  Ref dimension;
  dimension.anchorKind = AnchorKind::dimension;
  dimension.anchor = 1024;
  refs.push_back(dimension);
  Ref parameter;
  parameter.anchorKind = AnchorKind::parameter;
  parameter.anchor = 1025;
  // The largest index that 32 bits hold; one more is refused in the table of refusals below.
  parameter.selectorIndex = 4294967295u;
  refs.push_back(parameter);
  Ref profile;
  profile.anchorKind = AnchorKind::feature;
  profile.anchor = 1030;
  profile.selector = Selector::profileIndex;
  profile.selectorIndex = 3;
  // Profile entity ids may repeat but not descend, unlike those of a cap, which must strictly
  // ascend. The last id is 2^53, the largest whole number the member readers accept.
  profile.profileEntities = {1050, 1050, 1051, 9007199254740992u};
  refs.push_back(profile);
  Ref face = facePick();
  // Step features are not held to a kind: 1052 is a constraint in documentReader and still passes.
  // The pattern step also carries the largest 32-bit slot next to a small "slotV", so a swap of
  // the two would show.
  face.face.steps = {{NameStepKind::copy, 1031, 0, 0}, {NameStepKind::pattern, 1052, 4294967295u, 1}};
  face.faceFlipped = true;
  // A negative number of tiny magnitude, together with 0.1 below, checks that the sign, the
  // exponent and the last digits survive the text.
  face.faceU = -1e-300;
  face.faceV = 0.1;
  refs.push_back(face);
  // A face reference with an index alone: no maker, role, entities or witness. An identity may be
  // missing completely, but not in part.
  Ref unnamedFace;
  unnamedFace.anchorKind = AnchorKind::feature;
  unnamedFace.anchor = 1031;
  unnamedFace.selector = Selector::faceIndex;
  refs.push_back(unnamedFace);
  Ref cap = unnamedFace;
  // A cap may name several entities, in ascending order, where a wall, bevel or imported face
  // names exactly one.
  cap.face = identity(1031, FaceRole::endCap, {1050, 1051, 1054}, {{NameStepKind::mirror, 1041, 1, 0}});
  refs.push_back(cap);
  Ref edge;
  edge.anchorKind = AnchorKind::feature;
  edge.anchor = 1031;
  edge.selector = Selector::edgeIndex;
  edge.selectorIndex = 11;
  refs.push_back(edge);  // empty identity, no witness, no flips
  edge.edge.a = identity(1031, FaceRole::bevel, {1051});
  // The two sides differ only in their steps, and the side without steps is stored first. Swapped,
  // they would break the canonical order and be refused.
  edge.edge.b = identity(1031, FaceRole::bevel, {1051}, {{NameStepKind::shell, 1040, 0, 0}});
  edge.edgeWitness = EdgeWitnessSide::a;
  edge.edgeU = 7;
  edge.edgeV = -2.25;
  // Both flags come back through this one switch: edgeFlippedA is true, while edgeFlippedB stays
  // false and is still written.
  edge.hasEdgeFlips = true;
  edge.edgeFlippedA = true;
  refs.push_back(edge);
  edge.edge.b = edge.edge.a;  // equal faces are in order
  edge.edgeWitness = EdgeWitnessSide::b;
  edge.edgeFlippedA = false;
  edge.edgeWitnessRaw = true;  // measured as documents before version 45 measured it
  refs.push_back(edge);
  Ref imported = unnamedFace;
  // The entity of an imported face is an ordinal and not a document id, so 12, far below the first
  // dynamic id, is valid.
  imported.face = identity(1031, FaceRole::imported, {12});
  refs.push_back(imported);

  // Each reference goes through text and back twice over: the fields must match the original, and
  // writing the result again must give the same text.
  for (const Ref& ref : refs) {
    const std::string text = writeRef(ref);
    Ref back;
    // Stops at the first text that is refused, since the comparisons below would run on a
    // half-read reference.
    ASSERT_EQ(readRefText(text, &back), "ok") << text;
    EXPECT_EQ(back, ref) << text;
    EXPECT_EQ(writeRef(back), text);
  }
}

TEST(RefReader, AcceptedSpellings) {
  struct Case {
    const char* text;
    const char* what;
  };
  // Spellings that the writer does not produce but the reader takes. Unknown members are skipped,
  // and a flag or a list at its empty value does not count as carrying that member.
  // "edgeFlippedA": 5 passes on a face reference because it is not looked at there.
  const Case cases[] = {
      {R"({"anchorKind": "feature", "anchor": 1030, "selector": "whole", "faceFlipped": false, "extra": [1, {}]})",
       "an unknown member and a false flag"},
      {R"({"anchorKind": "feature", "anchor": 1031, "selector": "faceIndex", "edgeFlippedA": 5})",
       "edge orientation on a face reference is not read"},
      {R"({"anchorKind": "feature", "anchor": 1031, "selector": "edgeIndex", "edgeWitness": "none"})",
       "no witness side without a point"},
      {R"({"anchorKind": "feature", "anchor": 1031, "selector": "faceIndex", "faceMaker": 1031, "faceRole": "startCap", "faceEntities": [1050, 1051]})",
       "a cap with two entities"},
      {R"({"anchorKind": "feature", "anchor": 1031, "selector": "profileIndex", "profileEntities": []})",
       "an empty entity list"},
  };
  for (const auto& c : cases) EXPECT_EQ(readRefText(c.text), "ok") << c.what;
  Ref ref;
  // "faceInner" is the other spelling of a derivation path: the single id becomes one shell step
  // with both slots 0, so code after the reader deals with steps alone.
  ASSERT_EQ(readRefText(R"({"anchorKind": "feature", "anchor": 1031, "selector": "faceIndex", "faceMaker": 1031,
                            "faceRole": "wall", "faceEntities": [1051], "faceInner": 1050})",
                        &ref),
            "ok");
  // Has to hold before the element is read on the next line.
  ASSERT_EQ(ref.face.steps.size(), 1u);
  EXPECT_EQ(ref.face.steps[0], (NameStep{NameStepKind::shell, 1050, 0, 0}));
  // The one reader call that lets a feature anchor cross parts.
  const std::string other = R"({"anchorKind": "feature", "anchor": 1032, "selector": "faceIndex"})";
  // The same text is accepted with crossParts set and refused without it, so the flag lifts the
  // part check and nothing else here depends on it.
  EXPECT_EQ(readRefText(other, nullptr, true), "ok");
  EXPECT_EQ(readRefText(other), "a reference crosses a part boundary — parts are sealed @ 36");
}

// The position is given as a piece of the text instead of a number, so a row can be edited without
// counting bytes. The test turns it into an offset.
struct RefRefusal {
  std::string text;
  std::string message;
  std::string at;  // the text from the reported byte on; empty for the reference object itself
};

// The reference members that make a valid face and edge reference to body 1031.
const std::string kFace = R"("anchorKind": "feature", "anchor": 1031, "selector": "faceIndex")";
const std::string kEdge = R"("anchorKind": "feature", "anchor": 1031, "selector": "edgeIndex")";
// A plain feature reference, to which neither face nor edge members belong. Rows add such members
// to provoke the "only a ... reference carries" refusals.
const std::string kWhole = R"("anchorKind": "feature", "anchor": 1031, "selector": "whole")";
// A complete identity, to be put in braces as "edgeA" or "edgeB". The ones above are members of
// the reference itself.
const std::string kWall = R"("maker": 1031, "role": "wall", "entities": [1051])";

// Closes a member list into an object, so rows can append members to the constants above. The
// added brace is the text's last byte, which is why fragments such as "1}" can mark a last value.
std::string obj(const std::string& members) { return "{" + members + "}"; }

TEST(RefReader, RefusalsWithTheirPositions) {
  const std::string profile = R"("anchorKind": "feature", "anchor": 1030, "selector": "profileIndex")";
  // A value of the wrong type or an unknown word is reported at the value; a missing partner or a
  // member on the wrong selector is reported at the reference object, or at the identity object
  // inside an edge. The reader checks profile entities first, then the face members, then the edge
  // members, and resolves the anchor last. So anchor 9999, which could never have been minted,
  // goes unmentioned while an earlier rule is broken.
  const RefRefusal cases[] = {
      // Kinds, selectors and indices.
      {"5", "a reference must be an object", ""},
      {R"({"selector": "whole"})", "'anchorKind' must be a string", ""},
      {R"({"anchorKind": 2, "selector": "whole"})", "'anchorKind' must be a string", "2,"},
      {R"({"anchorKind": "body", "selector": "whole"})", "'body' is not an object kind", "\"body\""},
      {R"({"anchorKind": "Plane", "anchor": 1, "selector": "whole"})", "'Plane' is not an object kind", "\"Plane\""},
      {R"({"anchorKind": "plane", "anchor": -1, "selector": "whole"})", "'anchor' must be a non-negative whole number", "-1"},
      {R"({"anchorKind": "plane", "anchor": 1})", "'selector' must be a string", ""},
      {R"({"anchorKind": "plane", "anchor": 1, "selector": "face"})", "'face' is not a selector kind", "\"face\""},
      {R"({"anchorKind": "plane", "anchor": 1, "selector": "whole", "selectorIndex": 4294967296})",
       "'selectorIndex' must be a whole number up to 4294967295", "4294967296"},
      {R"({"anchorKind": "plane", "anchor": 1, "selector": "whole", "selectorIndex": 1.5})",
       "'selectorIndex' must be a non-negative whole number", "1.5"},
      // Profile entities.
      {obj(kFace + R"(, "profileEntities": [1050])"), "only a profile reference carries entity ids", "[1050]"},
      {obj(profile + R"(, "profileEntities": 1050)"), "'profileEntities' must be an array", "1050}"},
      {obj(profile + R"(, "profileEntities": [1050, 0])"), "a profile entity id must be a positive integer", "0]"},
      {obj(profile + R"(, "profileEntities": [1050, 1.5])"), "a profile entity id must be a positive integer", "1.5"},
      {obj(profile + R"(, "profileEntities": ["1050"])"), "a profile entity id must be a positive integer", "\"1050\""},
      {obj(profile + R"(, "profileEntities": [1e300])"), "a profile entity id must be a positive integer", "1e300"},
      {obj(profile + R"(, "profileEntities": [1051, 1050])"), "profile entity ids must not descend", "1050]"},
      // Face members.
      {obj(kFace + R"(, "faceMaker": 1031, "faceRole": "none", "faceEntities": [1051])"), "'none' is not a face role", "\"none\""},
      {obj(kWhole + R"(, "faceRole": "none")"), "'none' is not a face role", "\"none\""},
      {obj(kWhole + R"(, "faceRole": 3)"), "'faceRole' must be a string", "3}"},
      {obj(kFace + R"(, "faceEntities": "x")"), "'faceEntities' must be an array", "\"x\""},
      {obj(kFace + R"(, "faceEntities": [0])"), "a face entity id must be a positive integer", "0]"},
      {obj(kFace + R"(, "faceMaker": 1031, "faceRole": "startCap", "faceEntities": [1050, 1050])"),
       "face entity ids must ascend and not repeat", "1050]"},
      {obj(kFace + R"(, "faceU": 1)"), "a face witness is 'faceU' and 'faceV' together", ""},
      {obj(kFace + R"(, "faceV": 1)"), "a face witness is 'faceU' and 'faceV' together", ""},
      {obj(kFace + R"(, "faceU": "1", "faceV": 2)"), "'faceU' must be a number", "\"1\""},
      {obj(kFace + R"(, "faceFlipped": 1)"), "'faceFlipped' must be true or false", "1}"},
      {obj(kFace + R"(, "faceMaker": 1031)"), "a face identity is a maker, a role and its entities together", ""},
      {obj(kFace + R"(, "faceMaker": 1031, "faceRole": "wall")"), "a face identity is a maker, a role and its entities together", ""},
      {obj(kFace + R"(, "faceRole": "wall", "faceEntities": [1051])"), "a face identity is a maker, a role and its entities together", ""},
      {obj(kFace + R"(, "faceInner": 1040)"), "a face identity is a maker, a role and its entities together", ""},
      {obj(kFace + R"(, "faceMaker": 1031, "faceRole": "wall", "faceEntities": [1050, 1051])"), "a wall face names exactly one swept edge", ""},
      {obj(kFace + R"(, "faceMaker": 1031, "faceRole": "bevel", "faceEntities": [1050, 1051])"), "a bevelled face names exactly one edge", ""},
      {obj(kFace + R"(, "faceMaker": 1031, "faceRole": "imported", "faceEntities": [1, 2])"), "an imported face names exactly one ordinal", ""},
      {obj(profile + R"(, "faceEntities": [])"), "only a face reference carries a face identity", ""},
      {obj(kWhole + R"(, "faceMaker": 1031)"), "only a face reference carries a face identity", ""},
      {obj(kWhole + R"(, "faceFlipped": true)"), "only a face reference carries a face identity", ""},
      {obj(kWhole + R"(, "faceInner": 1040)"), "only a face reference carries a face identity", ""},
      {obj(kEdge + R"(, "faceSteps": [{"kind": "copy", "feature": 1}])"), "only a face reference carries a face identity", ""},
      {obj(kEdge + R"(, "faceU": 0, "faceV": 0)"), "only a face reference carries a face identity", ""},
      {obj(kEdge + R"(, "faceRole": "wall")"), "only a face reference carries a face identity", ""},
      // Derivation steps.
      {obj(kFace + R"(, "faceSteps": {})"), "a derivation path is a list of steps", "{}}"},
      {obj(kFace + R"(, "faceInner": 1040, "faceSteps": [])"), "a face carries one derivation path, not two spellings", "[]}"},
      {obj(kFace + R"(, "faceInner": -3)"), "'faceInner' must be a non-negative whole number", "-3"},
      {obj(kFace + R"(, "faceSteps": [5])"), "'kind' must be a string", "5]"},
      {obj(kFace + R"(, "faceSteps": [{"feature": 1}])"), "'kind' must be a string", "{\"feature\""},
      {obj(kFace + R"(, "faceSteps": [{"kind": "Copy", "feature": 1}])"), "'Copy' is not a derivation step", "\"Copy\""},
      {obj(kFace + R"(, "faceSteps": [{"kind": "copy"}])"), "'feature' is missing", "{\"kind\""},
      {obj(kFace + R"(, "faceSteps": [{"kind": "copy", "feature": 1, "slot": 4294967296}])"),
       "'slot' must be a whole number up to 4294967295", "4294967296"},
      {obj(kFace + R"(, "faceSteps": [{"kind": "copy", "feature": 1, "slotV": -1}])"),
       "'slotV' must be a non-negative whole number", "-1"},
      // Edge members.
      {obj(kEdge + R"(, "edgeA": {})"), "an edge identity is 'edgeA' and 'edgeB' together", ""},
      {obj(kEdge + R"(, "edgeB": {})"), "an edge identity is 'edgeA' and 'edgeB' together", ""},
      {obj(kEdge + R"(, "edgeA": 5, "edgeB": {})"), "a face identity is an object", "5,"},
      {obj(kEdge + R"(, "edgeA": {}, "edgeB": [])"), "a face identity is an object", "[]"},
      {obj(kEdge + R"(, "edgeA": {"role": "none"}, "edgeB": {})"), "'none' is not a face role", "\"none\""},
      {obj(kEdge + R"(, "edgeA": {"entities": "x"}, "edgeB": {})"), "'entities' must be an array", "\"x\""},
      {obj(kEdge + R"(, "edgeA": {"maker": 1031, "role": "startCap", "entities": [2, 1]}, "edgeB": {})"),
       "face entity ids must ascend and not repeat", "1]"},
      {obj(kEdge + R"(, "edgeA": {"maker": 1031}, "edgeB": {})"),
       "a face identity is a maker, a role and its entities together", "{\"maker\""},
      {obj(kEdge + R"(, "edgeA": {"maker": 1031, "role": "wall", "entities": [1, 2]}, "edgeB": {})"),
       "a wall face names exactly one swept edge", "{\"maker\""},
      {obj(kEdge + R"(, "edgeA": {"inner": 1040, "steps": []}, "edgeB": {})"),
       "a face carries one derivation path, not two spellings", "[]}"},
      {obj(kEdge + R"(, "edgeA": {"steps": 1}, "edgeB": {})"), "a derivation path is a list of steps", "1}"},
      {obj(kEdge + ", \"edgeA\": {" + kWall + "}, \"edgeB\": {}"), "an edge's two faces are stored in canonical order",
       "{\"maker\""},
      {obj(kEdge + R"(, "edgeU": 1)"), "an edge witness is 'edgeU' and 'edgeV' together", ""},
      {obj(kEdge + R"(, "edgeWitness": "c", "edgeU": 1, "edgeV": 2)"), "'c' is not an edge witness side", "\"c\""},
      {obj(kEdge + R"(, "edgeWitness": "A", "edgeU": 1, "edgeV": 2)"), "'A' is not an edge witness side", "\"A\""},
      {obj(kEdge + R"(, "edgeWitness": 1, "edgeU": 1, "edgeV": 2)"), "'edgeWitness' must be a string", "1, \"edgeU\""},
      {obj(kEdge + R"(, "edgeWitness": "none", "edgeU": 1, "edgeV": 2)"), "an edge witness needs both a side and a point", ""},
      {obj(kEdge + R"(, "edgeWitness": "a")"), "an edge witness needs both a side and a point", ""},
      {obj(kEdge + R"(, "edgeU": 1, "edgeV": 2)"), "an edge witness needs both a side and a point", ""},
      {obj(kEdge + R"(, "edgeWitness": "a", "edgeU": 1, "edgeV": null)"), "'edgeV' must be a number", "null"},
      {obj(kEdge + R"(, "edgeWitness": "a", "edgeU": 1, "edgeV": 2, "edgeWitnessRaw": 1)"),
       "'edgeWitnessRaw' must be true or false", "1}"},
      {obj(kEdge + R"(, "edgeWitnessRaw": true)"), "an edge witness needs both a side and a point", "true"},
      {obj(kFace + R"(, "edgeWitnessRaw": false)"), "only an edge reference carries an edge identity", ""},
      {obj(kEdge + R"(, "edgeFlippedA": true)"), "an edge's orientation is 'edgeFlippedA' and 'edgeFlippedB' together", ""},
      {obj(kEdge + R"(, "edgeFlippedB": false)"), "an edge's orientation is 'edgeFlippedA' and 'edgeFlippedB' together", ""},
      {obj(kEdge + R"(, "edgeFlippedA": 1, "edgeFlippedB": true)"), "'edgeFlippedA' must be true or false", "1, \"edgeFlippedB\""},
      {obj(kWhole + R"(, "edgeA": {}, "edgeB": {})"), "only an edge reference carries an edge identity", ""},
      {obj(kFace + R"(, "edgeU": 1)"), "only an edge reference carries an edge identity", ""},
      {obj(kFace + R"(, "edgeWitness": "none")"), "only an edge reference carries an edge identity", ""},
      // Check order: each step reports before the later ones look.
      {R"({"anchorKind": "feature", "anchor": 9999, "selector": "faceIndex", "profileEntities": [0]})",
       "only a profile reference carries entity ids", "[0]"},
      {obj(kWhole + R"(, "faceU": 1, "edgeA": {})"), "a face witness is 'faceU' and 'faceV' together", ""},
      {obj(kWhole + R"(, "faceRole": "wall", "edgeA": {})"), "only a face reference carries a face identity", ""},
      {obj(kEdge + R"(, "edgeA": {}, "edgeU": 1, "edgeWitness": "q")"), "an edge identity is 'edgeA' and 'edgeB' together", ""},
      {obj(kEdge + ", \"edgeA\": {" + kWall + "}, \"edgeB\": {}, \"edgeU\": 1"),
       "an edge's two faces are stored in canonical order", "{\"maker\""},
      {obj(kEdge + R"(, "edgeU": 1, "edgeV": 2, "edgeWitness": "q")"), "'q' is not an edge witness side", "\"q\""},
      {R"({"anchorKind": "feature", "anchor": 9999, "selector": "faceIndex", "faceMaker": 1031})",
       "a face identity is a maker, a role and its entities together", ""},
      {R"({"anchorKind": "dimension", "anchor": 9999, "selector": "edgeIndex", "edgeFlippedA": true})",
       "an edge's orientation is 'edgeFlippedA' and 'edgeFlippedB' together", ""},
      // Anchors.
      {R"({"anchorKind": "none", "anchor": 5, "selector": "whole"})", "a reference to nothing carries no anchor", "5,"},
      {R"({"anchorKind": "plane", "anchor": 7, "selector": "whole"})",
       "a plane reference wants an origin plane or a datum plane earlier in the timeline", "7,"},
      {R"({"anchorKind": "plane", "anchor": 1040, "selector": "whole"})",
       "a plane reference wants an origin plane or a datum plane earlier in the timeline", "1040"},
      {R"({"anchorKind": "plane", "anchor": 1050, "selector": "whole"})",
       "a plane reference wants an origin plane or a datum plane earlier in the timeline", "1050"},
      {R"({"anchorKind": "plane", "anchor": 4096, "selector": "whole"})",
       "a plane reference wants an origin plane or a datum plane earlier in the timeline", "4096"},
      {R"({"anchorKind": "plane", "selector": "whole"})",
       "a plane reference wants an origin plane or a datum plane earlier in the timeline", ""},
      {R"({"anchorKind": "feature", "anchor": 5000, "selector": "whole"})",
       "a reference names 5000, which this document could never have minted", "5000"},
      {R"({"anchorKind": "feature", "anchor": 1023, "selector": "whole"})",
       "a reference names 1023, which this document could never have minted", "1023"},
      {R"({"anchorKind": "feature", "selector": "whole"})", "a reference names 0, which this document could never have minted", ""},
      {R"({"anchorKind": "dimension", "anchor": 4096, "selector": "whole"})",
       "a reference names 4096, which this document could never have minted", "4096"},
      {R"({"anchorKind": "feature", "anchor": 1024, "selector": "whole"})", "a reference wants a feature, but 1024 is a dimension", "1024"},
      {R"({"anchorKind": "feature", "anchor": 1050, "selector": "whole"})", "a reference wants a feature, but 1050 is a sketch point", "1050"},
      {R"({"anchorKind": "feature", "anchor": 1040, "selector": "whole"})", "a feature references 1040, which comes later in the timeline", "1040"},
      {R"({"anchorKind": "feature", "anchor": 1032, "selector": "whole"})", "a reference crosses a part boundary — parts are sealed", "1032"},
      {R"({"anchorKind": "sketchEntity", "anchor": 1052, "selector": "whole"})", "a sketch-entity reference wants a point or a curve", "1052"},
      {R"({"anchorKind": "sketchEntity", "anchor": 1056, "selector": "whole"})", "a sketch-entity reference wants a point or a curve", "1056"},
      {R"({"anchorKind": "sketchEntity", "anchor": 1030, "selector": "whole"})", "a sketch-entity reference wants a point or a curve", "1030"},
      {R"({"anchorKind": "dimension", "anchor": 1025, "selector": "whole"})", "a reference wants a dimension, but 1025 is a parameter", "1025"},
      {R"({"anchorKind": "parameter", "anchor": 1024, "selector": "whole"})", "a reference wants a parameter, but 1024 is a dimension", "1024"},
  };
  for (const auto& c : cases) {
    // 0 is the offset of the reference object, used by rows that give no fragment.
    std::size_t at = 0;
    if (!c.at.empty()) {
      // In the row with "anchorKind": "none", the fragment "5," is found at offset 33, where the
      // anchor's value starts, so the expected text ends in "@ 33".
      at = c.text.find(c.at);
      EXPECT_NE(at, std::string::npos) << c.text;
      // A fragment that occurs twice could hide a wrong position. That is why some rows spell out
      // the following key: "1," alone would also match the end of "anchor": 1031, so the fragment
      // runs on into the next member's name.
      EXPECT_EQ(c.text.find(c.at, at + 1), std::string::npos) << "ambiguous position in " << c.text;
    }
    // Message and position are compared as one string, so a failure shows both at once.
    EXPECT_EQ(readRefText(c.text), c.message + " @ " + std::to_string(at)) << c.text;
  }
}

TEST(RefReader, FaceIdentityObjects) {
  // One reader serves the calls below because the first two succeed; the refusal has to come last,
  // as the reader would keep it.
  Reader r = documentReader();
  FaceIdentity face;
  // "inner" is to an identity object what "faceInner" is to a face reference: it turns into a
  // single shell step.
  ASSERT_TRUE(r.readFaceIdentity(parsed(R"({"maker": 1031, "role": "wall", "entities": [1051], "inner": 1050})"), face));
  EXPECT_EQ(face, identity(1031, FaceRole::wall, {1051}, {{NameStepKind::shell, 1050, 0, 0}}));
  // Reads into the face that the call above has just filled. An empty object has to clear the old
  // maker, role, entities and steps, or the face would still count as named.
  ASSERT_TRUE(r.readFaceIdentity(parsed("{}"), face));
  EXPECT_TRUE(face.unnamed());
  // Giving both spellings is refused even though the step list is empty: presence counts, not
  // content. The position is that of the value of "steps".
  EXPECT_FALSE(r.readFaceIdentity(parsed(R"({"maker": 1031, "role": "wall", "entities": [1051], "inner": 1050, "steps": []})"), face));
  EXPECT_EQ(r.error->message, "a face carries one derivation path, not two spellings");
  EXPECT_EQ(r.error->position, 76);

  for (const char* word : {"startCap", "endCap", "wall", "bevel", "imported"}) {
    // Starts at none, so a call that returned true without setting the role would fail the
    // comparison with the word.
    FaceRole role = FaceRole::none;
    EXPECT_TRUE(readFaceRole(word, role));
    EXPECT_EQ(faceRoleWord(role), word);
  }
  FaceRole role = FaceRole::wall;
  // Words are matched exactly, with case and spaces. "none" is not accepted either: a face without
  // a role has to leave the member out.
  for (const char* word : {"none", "", "Wall", "wall "}) EXPECT_FALSE(readFaceRole(word, role)) << word;
}

std::string readProfilesText(const std::string& feature, std::vector<Ref>* out = nullptr) {
  Reader r = documentReader();
  std::vector<Ref> profiles;
  // "extrude" is the word the reader puts into its messages, as in "a extrude has no profile"; the
  // rows below expect it there.
  const bool ok = r.readProfiles(parsed(feature), "extrude", profiles);
  // Copied after a refusal too, so the list means something only when "ok" is returned.
  if (out != nullptr) *out = profiles;
  return ok ? "ok" : r.error->message + " @ " + std::to_string(r.error->position);
}

TEST(RefReader, ProfileLists) {
  const std::string p0 = R"({"anchorKind": "feature", "anchor": 1030, "selector": "profileIndex", "selectorIndex": 0})";
  const std::string p1 = R"({"anchorKind": "feature", "anchor": 1030, "selector": "profileIndex", "selectorIndex": 1})";
  // Differs from the other two in its anchor: the sketch feature is 1031 instead of 1030, which
  // makes a list that holds it mixed.
  const std::string other = R"({"anchorKind": "feature", "anchor": 1031, "selector": "profileIndex", "selectorIndex": 2})";
  std::vector<Ref> profiles;
  ASSERT_EQ(readProfilesText("{\"profiles\": [" + p0 + ", " + p1 + "]}", &profiles), "ok");
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[1].selectorIndex, 1u);
  // The older member "profile" holds one reference and not a list, and it is read as a list of
  // one.
  ASSERT_EQ(readProfilesText("{\"profile\": " + p1 + "}", &profiles), "ok");
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].anchor, 1030u);
  // The list wins over the older single member.
  ASSERT_EQ(readProfilesText("{\"profiles\": [" + p0 + "], \"profile\": 5}", &profiles), "ok");

  struct Case {
    std::string feature;
    std::string result;
  };
  // A missing or empty list and the rules across entries are reported at the feature object, hence
  // 2 after the leading spaces and 0 otherwise; a bad entry is reported at itself. The same-sketch
  // rule comes before the repeat rule: a list that holds p0 twice and then other is refused for
  // the other sketch.
  const Case cases[] = {
      {"  {\"profiles\": []}", "a extrude has no profile @ 2"},
      {"  {}", "a extrude has no profile @ 2"},
      {"{\"profiles\": {}}", "a extrude's profiles must be an array @ 13"},
      {"{\"profiles\": [5]}", "a reference must be an object @ 14"},
      {"{\"profile\": 5}", "a reference must be an object @ 12"},
      {"{\"profiles\": [" + p0 + ", " + other + "]}", "every profile of one extrude must come from the same sketch @ 0"},
      {"{\"profiles\": [" + p0 + ", " + p1 + ", " + p0 + "]}", "the same profile is listed twice @ 0"},
      {"{\"profiles\": [" + p0 + ", " + p0 + ", " + other + "]}", "every profile of one extrude must come from the same sketch @ 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(readProfilesText(c.feature), c.result) << c.feature;
}

TEST(RefReader, RandomChangesGiveAValueOrARefusal) {
  // The starting edge uses as many members as possible: both identities, a step with both slots,
  // the witness and the flags. The more members there are, the more places a change can hit.
  Ref edge;
  edge.anchorKind = AnchorKind::feature;
  edge.anchor = 1031;
  edge.selector = Selector::edgeIndex;
  edge.edge.a = identity(1031, FaceRole::startCap, {1050, 1051}, {{NameStepKind::pattern, 1040, 2, 1}});
  edge.edge.b = identity(1031, FaceRole::wall, {1051});
  edge.edgeWitness = EdgeWitnessSide::a;
  edge.edgeU = 1.5;
  edge.edgeV = 2;
  edge.hasEdgeFlips = true;
  Ref face = facePick();
  face.face.steps = {{NameStepKind::mirror, 1041, 0, 3}};
  // A fixed seed, so a failing round comes up again on the next run.
  std::mt19937 random(1217);
  // Each piece is a complete JSON value, some right for one member and wrong for another, so that
  // the refusals come from the reference reader and not from the JSON syntax.
  const std::string pieces[] = {"0", "-1", "1e300", "\"none\"", "{}", "[]", "null", "true", "1030", "4294967296",
                                "\"faceIndex\"", "\"edgeIndex\"", "\"whole\"", "\"wall\"", "\"a\""};
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    // Even rounds start from the edge, odd ones from the face.
    std::string text = writeRef(round % 2 == 0 ? edge : face);
    // Swap a value or a member name for another well-formed piece, so the reader sees valid JSON.
    for (int c = 0; c < 2; ++c) {
      // Looks for the next member separator from a random place on. Behind the last one there is
      // nothing to find, and that change is skipped.
      const std::size_t colon = text.find(": ", random() % text.size());
      if (colon == std::string::npos) continue;
      const std::size_t start = colon + 2;
      std::size_t end = start;
      while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != ']') ++end;
      // A value that opens a bracket is cut at the first closing bracket of its kind, not at the
      // matching one. With an inner object, as in "edgeA" with steps, this can leave stray
      // brackets behind.
      if (text[start] == '{' || text[start] == '[') end = text.find(text[start] == '{' ? '}' : ']', start) + 1;
      text.replace(start, end - start, pieces[random() % std::size(pieces)]);
    }
    auto value = parseJson(text);
    // Texts whose syntax was broken by the cut are passed over; only well-formed JSON goes on to
    // the reference reader.
    if (!value.ok()) continue;
    Reader r = documentReader();
    Ref ref;
    const bool ok = r.readRef(*value, ref, false);
    // Here too the return value and the stored error must agree, whichever way the text went.
    ASSERT_EQ(ok, !r.error) << text;
    if (ok) {
      ++accepted;
      Ref again;
      Reader second = documentReader();
      // An accepted reference has to survive being written and read again. The second reader is
      // new but in the same state, so the anchor is judged by the same declarations.
      ASSERT_TRUE(second.readRef(*parseJson(writeRef(ref)), again, false)) << text;
      EXPECT_EQ(again, ref) << text;
    } else {
      EXPECT_GE(r.error->position, 0);
      // Strictly below the size, because a refusal points at the first byte of a value that is in
      // the text. A syntax error from parseJson, by contrast, may point at the end.
      EXPECT_LT(static_cast<std::size_t>(r.error->position), text.size());
    }
  }
  // Makes sure that the write-and-read check above ran at least once; if each round ended in a
  // refusal, the loop would pass without testing it.
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace dulko::serial
