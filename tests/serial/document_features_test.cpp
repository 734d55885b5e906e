// Features in the document file: the common members written and read, the two passes of the
// reader, material and body names, and the shared rules of body references and body operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doc/model/document.h"
#include "document_test_util.h"
#include "serial/document/document_json.h"
#include "serial/document/document_json_reader.h"
#include "tests/doc/doc_fixtures.h"

namespace dulko::serial {
namespace {

using namespace testing;
using doc::FeatureKind;

TEST(FeatureFile, ColoursAndWords) {
  EXPECT_EQ(hexRgb(0xFF8000), "ff8000");
  EXPECT_EQ(hexRgb(0x12000abc), "000abc");
  EXPECT_EQ(hexRgb(0), "000000");
  const std::pair<const char*, doc::ExtrudeOp> ops[] = {{"newBody", doc::ExtrudeOp::newBody},
                                                         {"join", doc::ExtrudeOp::join},
                                                         {"cut", doc::ExtrudeOp::cut},
                                                         {"intersect", doc::ExtrudeOp::intersect}};
  for (const auto& [word, op] : ops) {
    doc::ExtrudeOp read = doc::ExtrudeOp::cut;
    EXPECT_TRUE(readExtrudeOp(word, read));
    EXPECT_EQ(read, op);
  }
  doc::ExtrudeOp op = doc::ExtrudeOp::join;
  EXPECT_FALSE(readExtrudeOp("Join", op));
  EXPECT_FALSE(readExtrudeOp("", op));
  EXPECT_EQ(op, doc::ExtrudeOp::join);
  const std::pair<const char*, doc::ExtrudeExtent> extents[] = {
      {"distance", doc::ExtrudeExtent::distance}, {"toObject", doc::ExtrudeExtent::toObject}, {"all", doc::ExtrudeExtent::all}};
  for (const auto& [word, extent] : extents) {
    doc::ExtrudeExtent read = doc::ExtrudeExtent::all;
    EXPECT_TRUE(readExtrudeExtent(word, read));
    EXPECT_EQ(read, extent);
  }
  doc::ExtrudeExtent extent = doc::ExtrudeExtent::all;
  EXPECT_FALSE(readExtrudeExtent("toobject", extent));
}

TEST(FeatureFile, CommonMembersAreWrittenInOrder) {
  doc::Feature f;
  f.id = 1030;
  f.kind = FeatureKind::sketch;
  f.name = "";
  f.label = "Base \"outline\"";
  f.bodyName = "Body";
  f.materialName = "Steel";
  f.materialRgb = 0xFFAB12CD;
  f.part = 4;
  f.suppressed = true;
  f.state = doc::FeatureState::failed;
  f.failure = "not kept";
  doc::Sketch s;
  s.plane = 1;
  f.payload = s;
  EXPECT_EQ(writeFeature(f, 4),
            "{\n"
            "      \"id\": 1030,\n"
            "      \"kind\": \"sketch\",\n"
            "      \"name\": \"\",\n"
            "      \"bodyName\": \"Body\",\n"
            "      \"label\": \"Base \\\"outline\\\"\",\n"
            "      \"material\": { \"name\": \"Steel\", \"rgb\": \"ab12cd\" },\n"
            "      \"part\": 4,\n"
            "      \"suppressed\": true,\n"
            "      \"plane\": 1\n"
            "    }");
  f.label.clear();
  f.bodyName.clear();
  f.materialName.clear();
  f.suppressed = false;
  EXPECT_EQ(writeFeature(f, 4), "{\n      \"id\": 1030,\n      \"kind\": \"sketch\",\n      \"name\": \"\",\n"
                                "      \"part\": 4,\n      \"plane\": 1\n    }");
}

TEST(FeatureFile, CommonMembersAreReadBack) {
  const doc::Document::Loaded l = mustRead(sketchDoc(
      R"({"id": 2000, "kind": "sketch", "name": "Sketch1", "label": "L\u0000", "suppressed": true, "part": 4, "plane": 1, )"
      R"("points": [{"id": 2001, "u": 0, "v": 0, "datum": true}], "lines": [{"id": 2004, "a": 2001, "b": 2001, "datum": true}], )"
      R"("origin": 2001, "xAxis": 2004, "yAxis": 2004, "state": "failed"}, )" +
      sketchFeature({{"points", R"([{"id": 2101, "u": 0, "v": 0, "datum": true}])"},
                     {"lines", R"([{"id": 2104, "a": 2101, "b": 2101, "datum": true}])"},
                     {"arcs", ""}, {"circles", ""}, {"cubics", ""}, {"texts", ""}, {"suppressed", "false"},
                     {"frame", R"("origin": 2101, "xAxis": 2104, "yAxis": 2104)"}},
                    2100)));
  ASSERT_EQ(l.features.size(), 2u);
  const doc::Feature& f = l.features[0];
  EXPECT_EQ(f.id, 2000u);
  EXPECT_EQ(f.kind, FeatureKind::sketch);
  EXPECT_EQ(f.name, "Sketch1");
  EXPECT_EQ(f.label, std::string("L\0", 2));
  EXPECT_TRUE(f.suppressed);
  EXPECT_EQ(f.part, 4u);
  EXPECT_EQ(f.state, doc::FeatureState::ok);
  EXPECT_TRUE(f.failure.empty());
  EXPECT_EQ(f.materialRgb, 0u);
  EXPECT_FALSE(l.features[1].suppressed);
  EXPECT_EQ(l.features[1].id, 2100u);
}

TEST(FeatureFile, TwoPassesAndTheCommonRulesInOrder) {
  const std::string bad = R"({"id": 2000, "kind": "sketch", "name": "Sketch1"})";  // no host
  struct Case {
    std::string features;
    std::string message;
    std::string marker;
  };
  const std::string ok = sketchFeature();
  auto with = [&ok](const std::string& member) { return ok.substr(0, ok.size() - 1) + ", " + member + "}"; };
  const Case cases[] = {
      // First pass: every id, before any entry is read.
      {"{}", "'features' must be an array", "{}"},
      {"[" + bad + ", 3]", "a feature must be an object", "3]"},
      {"[" + bad + R"(, {"kind": "sketch"}])", "'id' is missing", "{\"kind\": \"sketch\"}"},
      {"[" + bad + R"(, {"id": 2000.5}])", "'id' must be a non-negative whole number", "2000.5"},
      {"[" + bad + R"(, {"id": 2000}])", "id 2000 appears twice", "{\"id\": 2000}"},
      {"[" + bad + R"(, {"id": 1100}])", "id 1100 appears twice", "{\"id\": 1100}"},
      {"[" + bad + R"(, {"id": 6000}])", "id 6000 is not below nextId (5000)", "{\"id\": 6000}"},
      // Second pass, member by member.
      {R"([{"id": 2000, "name": "x"}])", "'kind' must be a string", "{\"id\": 2000"},
      {R"([{"id": 2000, "kind": "sketch"}])", "'name' must be a string", "{\"id\": 2000"},
      {R"([{"id": 2000, "kind": "nothing", "name": ""}])", "a feature has no name", "\"\""},
      {R"([{"id": 2000, "kind": "nothing", "name": "x", "suppressed": 0}])", "'suppressed' must be true or false", "0}"},
      {R"([{"id": 2000, "kind": "nothing", "name": "x", "part": "4"}])", "'part' must be a non-negative whole number", "\"4\""},
      {R"([{"id": 2000, "kind": "nothing", "name": "x", "part": 1100}])", "a feature's part must be one this document declares", "1100}"},
      {R"([{"id": 2000, "kind": "nothing", "name": "x"}])", "'nothing' is not a feature kind", "\"nothing\""},
      {R"([{"id": 2000, "kind": "Sketch", "name": "x"}])", "'Sketch' is not a feature kind", "\"Sketch\""},
      {"[" + bad + "]", "a sketch sits on a plane or on a face \xE2\x80\x94 exactly one", "{\"id\": 2000"},
      {"[" + with(R"("label": 55.5)") + "]", "'label' must be a string", "55.5"},
      {"[" + with(R"("bodyName": 66.5)") + "]", "'bodyName' must be a string", "66.5"},
      {"[" + with(R"("bodyName": "B")") + "]", "only a feature that makes bodies has a body name", "\"B\""},
      {"[" + with(R"("bodyName": "", "material": 77.5)") + "]", "material must be an object", "77.5"},
      {"[" + with(R"("material": {"rgb": "ffffff"})") + "]", "'name' must be a string", "{\"rgb"},
      {"[" + with(R"("material": {"name": "s"})") + "]", "'rgb' must be a string", "{\"name\": \"s"},
      {"[" + with(R"("material": {"name": "", "rgb": "#ffff"})") + "]", "a material has a name", "\"\""},
      {"[" + with(R"("material": {"name": "s", "rgb": "#ff800"})") + "]", "a material's colour is six hex digits", "\"#ff800\""},
      {"[" + with(R"("material": {"name": "s", "rgb": "ff800"})") + "]", "a material's colour is six hex digits", "\"ff800\""},
      {"[" + with(R"("material": {"name": "s", "rgb": "ff80000"})") + "]", "a material's colour is six hex digits", "\"ff80000\""},
      {"[" + with(R"("material": {"name": "s", "rgb": "ff800g"})") + "]", "a material's colour is six hex digits", "\"ff800g\""},
      {"[" + with(R"("material": {"name": "s", "rgb": "FF8000"})") + "]", "only a feature that makes bodies has a material", "{\"name\": \"s"},
  };
  for (const Case& c : cases) {
    const std::string text = docText(R"("counters": {"sketch": 2}, )" + sketchSymbols() + R"(, "features": )" + c.features);
    EXPECT_EQ(outcome(text), refusal(text, c.message, c.marker)) << c.features;
  }
  // Without "parts" the feature's part defaults to 4; a document without part 4 refuses it.
  const std::string noFour = docText(R"("counters": {"sketch": 2}, "parts": [{"id": 1030, "name": "A", "planeXY": 1, "planeXZ": 2, "planeYZ": 3}], )" +
                                     sketchSymbols() + R"(, "features": [)" + ok + "]");
  EXPECT_EQ(outcome(noFour), refusal(noFour, "a feature's part must be one this document declares", "{\"id\": 2000"));
  EXPECT_EQ(mustRead(docText(R"("features": [])")).features.size(), 0u);
}

TEST(FeatureFile, ReferencesToLaterFeaturesAreToldFromReferencesToNothing) {
  // A sketch hosted on a face of the feature after it, and of an id nothing declares.
  auto hosted = [](Id anchor) {
    return sketchFeature({{"plane", ""},
                          {"face", R"({"anchorKind": "feature", "anchor": )" + std::to_string(anchor) +
                                       R"(, "selector": "faceIndex", "faceMaker": )" + std::to_string(anchor) +
                                       R"(, "faceRole": "endCap", "faceEntities": [1]})"}});
  };
  const std::string later = sketchDoc(hosted(2100) + ", " +
                                      sketchFeature({{"points", R"([{"id": 2101, "u": 0, "v": 0, "datum": true}])"},
                                                     {"lines", R"([{"id": 2104, "a": 2101, "b": 2101, "datum": true}])"},
                                                     {"arcs", ""}, {"circles", ""}, {"cubics", ""}, {"texts", ""},
                                                     {"frame", R"("origin": 2101, "xAxis": 2104, "yAxis": 2104)"}},
                                                    2100));
  EXPECT_EQ(outcome(later), refusal(later, "a feature references 2100, which comes later in the timeline", "2100, \"selector"));
  const std::string self = sketchDoc(hosted(2000));
  EXPECT_EQ(outcome(self), refusal(self, "a feature references 2000, which comes later in the timeline", "2000, \"selector"));
  EXPECT_EQ(outcome(sketchDoc(hosted(3000))), "ok");
}

// A reader in the middle of a document: sketch 1030, extrude 1031, move 1032, copy 1033, pattern
// 1034 making a body and pattern 1035 not, all read in part 4; 1040 declared but not yet read.
Reader midway() {
  Reader r;
  r.loaded.nextId = 4096;
  r.partIds = {kDefaultPartId};
  for (Id plane : {1, 2, 3}) r.originPlaneParts[plane] = kDefaultPartId;
  r.currentPart = kDefaultPartId;
  auto add = [&r](Id id, FeatureKind kind, doc::Payload payload) {
    doc::Feature f;
    f.id = id;
    f.kind = kind;
    f.part = kDefaultPartId;
    f.payload = std::move(payload);
    r.declared[id] = Slot::feature;
    r.featuresRead.insert(id);
    r.featureParts[id] = kDefaultPartId;
    r.featureIndex[id] = r.loaded.features.size();
    r.loaded.features.push_back(std::move(f));
  };
  add(1030, FeatureKind::sketch, doc::Sketch{});
  add(1031, FeatureKind::extrude, doc::ExtrudePayload{});
  add(1032, FeatureKind::move, doc::TransformPayload{});
  add(1033, FeatureKind::copy, doc::TransformPayload{});
  doc::PatternPayload minting;
  minting.mintsBody = true;
  add(1034, FeatureKind::pattern, minting);
  add(1035, FeatureKind::pattern, doc::PatternPayload{});
  r.declared[1040] = Slot::feature;
  return r;
}

std::string whole(Id id) {
  return R"({"anchorKind": "feature", "anchor": )" + std::to_string(id) + R"(, "selector": "whole"})";
}

TEST(FeatureFile, BodyReferencesAndTheBodyTest) {
  struct Case {
    std::string list;
    std::string message;  // empty: accepted
    std::string marker;
  };
  const Case cases[] = {
      {"[]", "", ""},
      {"[" + whole(1031) + ", " + whole(1033) + ", " + whole(1034) + ", " + whole(2000) + "]", "", ""},
      {"3", "'targets' must be an array", "3"},
      {"[" + whole(1031) + R"(, {"anchorKind": "feature", "anchor": 1031, "selector": "faceIndex"}])",
       "a combine target is a whole-feature reference", "{\"anchorKind\": \"feature\", \"anchor\": 1031, \"selector\": \"face"},
      {R"([{"anchorKind": "sketchEntity", "anchor": 2000, "selector": "whole"}])", "a combine target is a whole-feature reference", "{\"anchorKind"},
      {"[" + whole(1030) + "]", "a combine target must be a body", "{\"anchorKind"},
      {"[" + whole(1032) + "]", "a combine target must be a body", "{\"anchorKind"},
      {"[" + whole(1035) + "]", "a combine target must be a body", "{\"anchorKind"},
      {"[" + whole(1031) + ", " + whole(1033) + ", " + whole(1031) + "]", "a combine target is listed twice", "{\"anchorKind\": \"feature\", \"anchor\": 1031, \"selector\": \"whole\"}]"},
      {"[" + whole(1040) + "]", "a feature references 1040, which comes later in the timeline", "1040"},
  };
  for (const Case& c : cases) {
    const std::string text = R"({"targets": )" + c.list + "}";
    auto parsed = parseJson(text);
    ASSERT_TRUE(parsed.ok()) << text;
    Reader r = midway();
    std::vector<doc::Ref> refs = {doc::wholeFeatureRef(1)};
    const bool read = r.readBodyRefs(*parsed, "targets", "combine", refs);
    if (c.message.empty()) {
      EXPECT_TRUE(read) << text << (r.error ? r.error->message : "");
      EXPECT_EQ(refs.size(), static_cast<std::size_t>(std::count(c.list.begin(), c.list.end(), '{')));
    } else {
      ASSERT_FALSE(read) << text;
      EXPECT_EQ(r.error->message + " @ " + std::to_string(r.error->position), refusal(text, c.message, c.marker)) << text;
    }
  }
  // Absent means none.
  auto empty = parseJson("{}");
  Reader r = midway();
  std::vector<doc::Ref> refs = {doc::wholeFeatureRef(1)};
  EXPECT_TRUE(r.readBodyRefs(*empty, "bodies", "combine", refs));
  EXPECT_TRUE(refs.empty());
}

TEST(FeatureFile, BodyOperations) {
  struct Case {
    std::string members;
    std::string message;
    std::string marker;
  };
  const Case cases[] = {
      {R"("op": "newBody")", "", ""},
      {R"("op": "cut", "targets": [)" + whole(1031) + "]", "", ""},
      {R"("targets": [])", "'op' must be a string", "{"},
      {R"("op": "subtract")", "'subtract' is not a body operation", "\"subtract\""},
      {R"("op": "join", "targets": [)" + whole(1030) + "]", "a extrude target must be a body", whole(1030)},
      {R"("op": "intersect", "targets": [])", "a join or cut names at least one target", "\"intersect\""},
      {R"("op": "join")", "a join or cut names at least one target", "\"join\""},
      {R"("op": "newBody", "targets": [)" + whole(1031) + "]", "a new-body extrude carries no targets", "["},
  };
  for (const Case& c : cases) {
    const std::string text = "{" + c.members + "}";
    auto parsed = parseJson(text);
    ASSERT_TRUE(parsed.ok()) << text;
    Reader r = midway();
    doc::ExtrudeOp op = doc::ExtrudeOp::newBody;
    std::vector<doc::Ref> targets;
    const bool read = r.readBodyOperation(*parsed, "extrude", op, targets);
    if (c.message.empty()) {
      EXPECT_TRUE(read) << text;
    } else {
      ASSERT_FALSE(read) << text;
      EXPECT_EQ(r.error->message + " @ " + std::to_string(r.error->position), refusal(text, c.message, c.marker)) << text;
    }
  }
}

TEST(FeatureFile, DimensionMembers) {
  auto parsed = parseJson(R"({"size": 1100, "none": 0, "other": 1101, "again": 1100, "param": 1106})");
  ASSERT_TRUE(parsed.ok());
  Reader r;
  r.loaded.nextId = 4096;
  r.declared = {{1100, Slot::dimension}, {1101, Slot::dimension}, {1106, Slot::parameter}};
  Id id = 7;
  EXPECT_TRUE(r.optDimension(*parsed, "absent", "a shell's thickness", id));
  EXPECT_EQ(id, kNoId);
  EXPECT_TRUE(r.optDimension(*parsed, "none", "a shell's thickness", id));
  EXPECT_TRUE(r.optDimension(*parsed, "size", "a shell's thickness", id));
  EXPECT_EQ(id, 1100u);
  EXPECT_TRUE(r.dimensionClaim(*parsed, "other", id));
  EXPECT_FALSE(r.dimensionClaim(*parsed, "param", id));
  EXPECT_EQ(r.error->message, "param wants a dimension, but 1106 is a parameter");
  r.error.reset();
  EXPECT_FALSE(r.optDimension(*parsed, "again", "a shell's thickness", id));
  EXPECT_EQ(r.error->message, "dimension 1100 is driven by more than one thing");
  r.error.reset();
  EXPECT_FALSE(r.dimensionClaim(*parsed, "missing", id));
  EXPECT_EQ(r.error->message, "'missing' is missing");
}

// A document with an extrude, a copy of its body, a move, a plane and an import, built as the
// commands leave them, and with a material or body name set on one feature.
struct BodyDoc {
  doc::Document d;
  Id sketch = kNoId, extrude = kNoId, copy = kNoId, move = kNoId, plane = kNoId, import = kNoId;

  BodyDoc() {
    auto dim = [this](const char* text) { return *d.symbols.addDimension(text, expr::Unit::Length); };
    auto add = [this](FeatureKind kind, doc::Payload payload) {
      return doc::testing::DocBuilder{d}.feature(kind, std::move(payload));
    };
    // A placement `x` along x and `z` along z, every other member 0.
    auto place = [&dim](auto& p, const char* x, const char* z) {
      p.offsetX = dim(x);
      p.offsetY = dim("0");
      p.offsetZ = dim(z);
      p.rotateX = dim("0");
      p.rotateY = dim("0");
      p.rotateZ = dim("0");
    };
    doc::Sketch s;
    s.plane = 1;
    s.origin = d.nextId++;
    s.xAxis = d.nextId++;
    s.points = {{s.origin, 0, 0, true, true}};
    s.lines = {{s.xAxis, s.origin, s.origin, true, true}};
    s.yAxis = s.xAxis;
    sketch = add(FeatureKind::sketch, s);
    doc::ExtrudePayload e;
    e.profiles = {doc::wholeFeatureRef(sketch)};
    e.profiles[0].selector = doc::Selector::profileIndex;
    e.distance = dim("10");
    extrude = add(FeatureKind::extrude, e);
    doc::TransformPayload t;
    t.bodies = {doc::wholeFeatureRef(extrude)};
    place(t, "1", "0");
    copy = add(FeatureKind::copy, t);
    doc::TransformPayload m = t;
    place(m, "1", "0");
    move = add(FeatureKind::move, m);
    doc::PlanePayload p;
    place(p, "0", "5");
    plane = add(FeatureKind::plane, p);
    doc::ImportPayload i;
    i.shape = std::string(64, 'a');
    i.file = "part.step";
    import = add(FeatureKind::import, i);
  }
};

TEST(FeatureFile, MaterialsAndBodyNamesOnlyOnFeaturesThatMakeBodies) {
  for (bool material : {true, false}) {
    BodyDoc t;
    for (Id id : {t.extrude, t.copy, t.import}) {
      doc::Feature& f = *t.d.findFeature(id);
      if (material) {
        f.materialName = "Oak";
        f.materialRgb = 0x8a5a2b;
      } else {
        f.bodyName = "Leg " + std::to_string(id);
      }
    }
    const std::string text = writeDocument(t.d);
    const doc::Document::Loaded l = mustRead(text);
    ASSERT_EQ(l.features.size(), t.d.features.size());
    EXPECT_EQ(l.features[2].materialName, material ? "Oak" : "");
    EXPECT_EQ(l.features[2].bodyName, material ? "" : "Leg " + std::to_string(t.copy));
    EXPECT_EQ(l.features[5].materialRgb, material ? 0x8a5a2bu : 0u);

    for (Id id : {t.sketch, t.move, t.plane}) {
      BodyDoc u;
      doc::Feature& f = *u.d.findFeature(id);
      if (material) {
        f.materialName = "Oak";
      } else {
        f.bodyName = "Leg";
      }
      const std::string refusedText = writeDocument(u.d);
      EXPECT_EQ(outcome(refusedText),
                material ? refusal(refusedText, "only a feature that makes bodies has a material", "{ \"name\": \"Oak\"")
                         : refusal(refusedText, "only a feature that makes bodies has a body name", "\"Leg\""))
          << id;
    }
  }

  // Upper-case digits are read and written back in lower case.
  BodyDoc t;
  t.d.findFeature(t.extrude)->materialName = "Brass";
  t.d.findFeature(t.extrude)->materialRgb = 0xff8000;
  std::string text = writeDocument(t.d);
  text.replace(text.find("ff8000"), 6, "FF8000");
  const doc::Document::Loaded l = mustRead(text);
  EXPECT_EQ(l.features[1].materialRgb, 0xFF8000u);
  doc::Document loaded;
  ASSERT_TRUE(loaded.load(l));
  EXPECT_EQ(writeDocument(loaded), writeDocument(t.d));
}

}  // namespace
}  // namespace dulko::serial
