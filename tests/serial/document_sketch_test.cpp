// Sketches in the document file: the members written, every item read back field for field, and
// each rule of the reader in its order with its message and position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/model/document.h"
#include "document_test_util.h"
#include "serial/document/document_json.h"

namespace dulko::serial {
namespace {

using namespace testing;
using doc::ConstraintKind;

// The names are looked up by the enumerator's number, so this table fixes the order of
// ConstraintKind as well as its spelling. A kind inserted in the middle would shift the later
// names and fail here.
TEST(SketchFile, ConstraintKindNames) {
  const char* words[] = {"horizontal", "vertical", "tangent", "equal", "coincident", "parallel",
                         "perpendicular", "collinear", "midpoint", "symmetric", "fixed"};
  for (int i = 0; i < 11; ++i) EXPECT_STREQ(constraintKindName(static_cast<ConstraintKind>(i)), words[i]);
  // One past the last kind falls back to the first word instead of a null pointer.
  EXPECT_STREQ(constraintKindName(static_cast<ConstraintKind>(11)), "horizontal");
}

// writeSketchMembers gives one string per member, with no comma between them and no indent before
// the first line. The sketch is filled by hand, so what is missing from the expected strings
// matters as much as what is there.
TEST(SketchFile, MembersAreWrittenInOrderWithTheirOmissions) {
  doc::Sketch s;
  s.plane = 0;
  s.origin = 1025;
  // The second point shows two rules: negative zero is written as plain 0, and false construction
  // and datum flags are left out. The first point has both flags set, so both appear.
  s.points = {{1025, 0, 0, true, true}, {1030, 2.5, -0.0, false, false}};
  // Radius dimension id 0 means that no dimension drives the circle: the "radius" member is left
  // out and only the stored 4 is written.
  s.circles = {{1031, 1030, 0, 4, false}};
  s.texts = {{1032, 1030, "a\"\t", "inter", true, 1040, 1041, text::TextAlign::Right, {}, false}};
  s.constraints = {{1033, ConstraintKind::fixed, 1030, 0, 0}};
  // With b at 0 the angle is written with "a" alone. The writer does not look the entity up: 1035
  // is no item of this sketch, yet it is written.
  s.angles = {{1042, 1035, 0}};
  s.dof = 3;
  s.solveMessage = "not written";
  // Member order is part of the expectation: the host first, then the origin, then the lists.
  // Empty lists such as lines, arcs and distances give no string at all rather than an empty
  // array.
  const std::vector<std::string> expected = {
      R"("plane": 0)",
      R"("origin": 1025)",
      "\"points\": [\n"
      "        { \"id\": 1025, \"u\": 0, \"v\": 0, \"construction\": true, \"datum\": true },\n"
      "        { \"id\": 1030, \"u\": 2.5, \"v\": 0 }\n"
      "      ]",
      "\"circles\": [\n        { \"id\": 1031, \"centre\": 1030, \"radiusMm\": 4 }\n      ]",
      "\"texts\": [\n        { \"id\": 1032, \"anchor\": 1030, \"text\": \"a\\\"\\t\", \"font\": { \"source\": "
      "\"bundled\", \"id\": \"inter\" }, \"bold\": true, \"height\": 1040, \"angle\": 1041, \"align\": \"right\" }\n      ]",
      "\"constraints\": [\n        { \"id\": 1033, \"kind\": \"fixed\", \"entity\": 1030 }\n      ]",
      "\"angles\": [\n        { \"dimension\": 1042, \"a\": 1035 }\n      ]",
  };
  // The 6 is the indent of the members inside the file: list items stand two deeper, at 8 spaces,
  // and the closing bracket returns to 6.
  EXPECT_EQ(writeSketchMembers(s, 6), expected);

  // plane is still 0 here, and it was written as the host above because no face was set. Once the
  // face reference names a feature, the face takes the first place instead. Its selectorIndex is
  // written even at 0.
  s.face = doc::wholeFeatureRef(1050);
  s.face.selector = doc::Selector::faceIndex;
  EXPECT_EQ(writeSketchMembers(s, 6).front(),
            R"("face": { "anchorKind": "feature", "anchor": 1050, "selector": "faceIndex", "selectorIndex": 0 })");
}

TEST(SketchFile, ANewSketchInsideTheDocumentText) {
  doc::Document d;
  doc::Command create(doc::CommandKind::CreateSketch);
  create.plane = kOriginPlaneXZ;
  ASSERT_TRUE(d.apply(create));
  const std::string text = writeDocument(d);
  // The cut runs to the end of the text, so the comparison also proves that nothing follows the
  // features. Were the member missing, find would give npos and substr would throw.
  const std::string features = text.substr(text.find("  \"features\""));
  EXPECT_EQ(features,
            "  \"features\": [\n"
            "    {\n"
            "      \"id\": 1024,\n"
            "      \"kind\": \"sketch\",\n"
            "      \"name\": \"Sketch1\",\n"
            "      \"part\": 4,\n"
            "      \"plane\": 2,\n"
            "      \"origin\": 1025,\n"
            "      \"xAxis\": 1028,\n"
            "      \"yAxis\": 1029,\n"
            "      \"points\": [\n"
            "        { \"id\": 1025, \"u\": 0, \"v\": 0, \"construction\": true, \"datum\": true },\n"
            "        { \"id\": 1026, \"u\": 1, \"v\": 0, \"construction\": true, \"datum\": true },\n"
            "        { \"id\": 1027, \"u\": 0, \"v\": 1, \"construction\": true, \"datum\": true }\n"
            "      ],\n"
            "      \"lines\": [\n"
            "        { \"id\": 1028, \"a\": 1025, \"b\": 1026, \"construction\": true, \"datum\": true },\n"
            "        { \"id\": 1029, \"a\": 1025, \"b\": 1027, \"construction\": true, \"datum\": true }\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}\n");
  EXPECT_NE(text.find("\"sketch\": 2, "), std::string::npos);
}

TEST(SketchFile, ItemsReadBackFieldForField) {
  // The template has no constraints, distances or angles, so they are added here. Dimensions 1102
  // to 1104 are used because text 2015 already claims 1100 and 1101, and a dimension may drive one
  // thing only. The distance runs from a point to a line, and the second angle, with arc 2012
  // alone, is a sweep.
  const doc::Document::Loaded l = mustRead(sketchDoc(sketchFeature(
      {{"constraints", R"([{"id": 2020, "kind": "coincident", "entity": 2009, "entity2": 2012}])"},
       {"distances", R"([{"dimension": 1102, "a": 2006, "b": 2011}])"},
       {"angles", R"([{"dimension": 1103, "a": 2010, "b": 2011}, {"dimension": 1104, "a": 2012}])"}})));
  ASSERT_EQ(l.features.size(), 1u);
  const doc::Sketch& s = *l.features[0].sketch();
  EXPECT_EQ(s.plane, 1u);
  EXPECT_EQ(s.origin, 2001u);
  EXPECT_EQ(s.xAxis, 2004u);
  EXPECT_EQ(s.yAxis, 2005u);
  ASSERT_EQ(s.points.size(), 7u);
  // Items keep the order of the file, so index 5 is point 2008: 2001, 2002, 2003, 2006, 2007,
  // 2008.
  EXPECT_EQ(s.points[0], (doc::SketchPoint{2001, 0, 0, true, true}));
  EXPECT_EQ(s.points[5], (doc::SketchPoint{2008, 5, 5, false, false}));
  EXPECT_EQ(s.lines[2], (doc::SketchLine{2010, 2006, 2007, false, false}));
  EXPECT_EQ(s.arcs, (std::vector<doc::SketchArc>{{2012, 2006, 2007, 2009, false}}));
  EXPECT_EQ(s.circles, (std::vector<doc::SketchCircle>{{2013, 2008, 0, 2, false}}));
  EXPECT_EQ(s.cubics, (std::vector<doc::SketchCubic>{{2014, 2006, 2007, 2008, 2009, false}}));
  EXPECT_EQ(s.texts, (std::vector<doc::SketchText>{
                         {2015, 2009, "A", "inter", false, 1100, 1101, text::TextAlign::Left, {2016}, false}}));
  EXPECT_EQ(s.constraints, (std::vector<doc::SketchConstraint>{{2020, ConstraintKind::coincident, 2009, 2012, 0}}));
  EXPECT_EQ(s.distances, (std::vector<doc::SketchDistance>{{1102, 2006, 2011}}));
  EXPECT_EQ(s.angles, (std::vector<doc::SketchAngle>{{1103, 2010, 2011}, {1104, 2012, 0}}));
  // These two are not in the file, so a sketch just read carries their starting values.
  EXPECT_EQ(s.dof, -1);
  EXPECT_EQ(s.freedomSignature, 0u);

  // Unknown members are ignored; a free text font key is kept as written.
  const doc::Document::Loaded odd = mustRead(sketchDoc(sketchFeature(
      {{"circles", R"([{"id": 2013, "centre": 2008, "radiusMm": 2, "colour": "red", "radius": 1102}])"},
       {"texts", R"([{"id": 2015, "anchor": 2009, "text": "\u0000\u00ff", "font": {"source": "bundled", "id": "no such font"}, )"
                 R"("height": 1100, "angle": 1101, "align": "centre", "bold": true, "construction": true}])"}})));
  const doc::Sketch& o = *odd.features[0].sketch();
  EXPECT_EQ(o.circles[0].radius, 1102u);
  // The escape for U+0000 becomes one NUL byte and U+00FF becomes the two UTF-8 bytes C3 BF. The
  // explicit length 3 is needed because a string built from the literal alone would stop at the
  // NUL.
  EXPECT_EQ(o.texts[0].text, std::string("\0\xc3\xbf", 3));
  EXPECT_EQ(o.texts[0].font, "no such font");
  EXPECT_EQ(o.texts[0].align, text::TextAlign::Centre);
  EXPECT_TRUE(o.texts[0].bold && o.texts[0].construction);
}

// One faulty sketch and the refusal it must give. The lists go to sketchFeature unchanged: a name
// replaces the template's member, an empty text removes it, and "frame" stands for origin and axes
// together.
struct RuleCase {
  std::map<std::string, std::string> lists;
  std::string message;
  std::string marker;  // in the whole text; empty: the sketch feature object
};

void expectRules(const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    const std::string text = sketchDoc(sketchFeature(c.lists));
    // The empty marker is swapped for the start of the feature object before refusal sees it,
    // because refusal takes an empty marker as position 0, the start of the document.
    const std::string marker = c.marker.empty() ? "{\"id\": 2000" : c.marker;
    std::string shown;
    for (const auto& [k, v] : c.lists) shown += k + "=" + v + " ";
    // refusal takes the first occurrence of the marker, so a marker has to reach into what follows
    // it: 1101 alone would match the symbol of that id, which stands before the features.
    EXPECT_EQ(outcome(text), refusal(text, c.message, marker)) << shown;
  }
}

// Reading order and text order differ here. sketchFeature writes its members alphabetically, as
// its std::map holds them, so arcs and lines stand before the plane and the points; the reader
// must still refuse the host first, then points, lines and so on. Several cases therefore plant a
// second fault that belongs to a later step and must stay unreported.
TEST(SketchFile, HostAndItemRulesInTheirOrder) {
  const std::string bad = R"("u": "x")";
  expectRules({
      // Host first, before any item.
      {{{"plane", ""}, {"points", "1"}}, "a sketch sits on a plane or on a face \xE2\x80\x94 exactly one", ""},
      {{{"face", R"({"anchorKind": "none", "selector": "whole"})"}, {"points", "1"}},
       "a sketch sits on a plane or on a face \xE2\x80\x94 exactly one", ""},
      {{{"plane", "7"}, {"points", "1"}}, "a sketch must sit on a datum plane of its own part, earlier in the timeline", "7, \"points"},
      {{{"plane", "2000"}}, "a sketch must sit on a datum plane of its own part, earlier in the timeline", "2000, \"points"},
      {{{"plane", "-1"}}, "'plane' must be a non-negative whole number", "-1"},
      // Points, then lines, arcs, circles, cubics and texts, each naming only points read before.
      {{{"points", "1"}, {"lines", "1"}}, "'points' must be an array", "1, \"texts"},
      {{{"points", "[3]"}}, "a point must be an object", "3]"},
      {{{"points", R"([{"id": 2001, )" + bad + "}]"}, {"lines", "[7]"}}, "'u' must be a number", "\"x\""},
      {{{"points", R"([{"id": 2001, "u": 0, "v": 0, "datum": 1}])"}}, "'datum' must be true or false", "1}]"},
      {{{"points", R"([{"id": 2001, "u": 0, "v": 0}, {"id": 2001, "u": 0, "v": 0}])"}}, "id 2001 appears twice",
       "{\"id\": 2001, \"u\": 0, \"v\": 0}]"},
      {{{"lines", R"([{"id": 2004, "a": 2001, "b": 2004}])"}}, "a line's endpoint wants a sketch point, but 2004 is a sketch line", "2004}]"},
      {{{"lines", R"([{"id": 2004, "a": 2001, "b": 2013}])"}}, "a line's endpoint names 2013, which is not in this sketch", "2013}]"},
      {{{"lines", R"([{"id": 2004, "a": 2001, "b": 2099}])"}}, "a line's endpoint names 2099, which is not in this sketch", "2099"},
      {{{"arcs", R"([{"id": 2012, "centre": 2010, "start": 2007, "end": 2009}])"}}, "an arc's centre wants a sketch point, but 2010 is a sketch line", "2010, \"start"},
      {{{"arcs", R"([{"id": 2012, "centre": 2006, "end": 2009}])"}}, "'start' is missing", "{\"id\": 2012"},
      {{{"circles", R"([{"id": 2013, "centre": 2014, "radiusMm": 2}])"}}, "a circle's centre names 2014, which is not in this sketch", "2014, \"radiusMm"},
      {{{"circles", R"([{"id": 2013, "centre": 2008, "radius": 1101, "radiusMm": 2}])"}}, "dimension 1101 is driven by more than one thing", "1101, \"align"},
      {{{"circles", R"([{"id": 2013, "centre": 2008, "radius": 1106, "radiusMm": 2}])"}}, "a circle's radius wants a dimension, but 1106 is a parameter", "1106, \"radiusMm"},
      {{{"circles", R"([{"id": 2013, "centre": 2008, "radius": 4000, "radiusMm": 2}])"}}, "a circle's radius names 4000, which nothing in this document declares", "4000"},
      {{{"circles", R"([{"id": 2013, "centre": 2008}])"}}, "'radiusMm' must be a number", "{\"id\": 2013"},
      {{{"cubics", R"([{"id": 2014, "p0": 2006, "c0": 2007, "c1": 2015, "p1": 2009}])"}}, "a cubic's second control point names 2015, which is not in this sketch", "2015, \"p1"},
      {{{"texts", R"([{"id": 2015, "anchor": 2009, "text": "", "font": 1}])"}}, "a text needs at least one character", "\"\""},
      {{{"texts", R"([{"id": 2015, "anchor": 2009, "text": "A", "height": 1100}])"}}, "a text names its font", "{\"id\": 2015"},
      {{{"texts", R"([{"id": 2015, "anchor": 2009, "text": "A", "font": "inter"}])"}}, "a text's font must be an object", "\"inter\""},
      {{{"texts", R"([{"id": 2015, "anchor": 2009, "text": "A", "font": {"source": "file", "id": "x"}}])"}}, "a text's font source is 'bundled'", "\"file\""},
      {{{"texts", R"([{"id": 2015, "anchor": 2009, "text": "A", "font": {"source": "bundled"}}])"}}, "'id' must be a string", "{\"source"},
      {{{"texts", R"([{"id": 2015, "anchor": 2009, "text": "A", "font": {"source": "bundled", "id": "x"}, "height": 1100, "angle": 1100}])"}},
       "dimension 1100 is driven by more than one thing", "1100}]"},
      {{{"texts", R"([{"id": 2015, "anchor": 2009, "text": "A", "font": {"source": "bundled", "id": "x"}, "height": 1100, "angle": 1101, "align": "middle"}])"}},
       "'middle' is not a text alignment", "\"middle\""},
      {{{"texts", R"([{"id": 2015, "anchor": 2009, "text": "A", "font": {"source": "bundled", "id": "x"}, "height": 1100, "angle": 1101, "align": "left", "glyphs": [2016, 0]}])"}},
       "a glyph id is a positive integer", "0]"},
      {{{"texts", R"([{"id": 2015, "anchor": 2009, "text": "A", "font": {"source": "bundled", "id": "x"}, "height": 1100, "angle": 1101, "align": "left", "glyphs": [2016.5]}])"}},
       "a glyph id is a positive integer", "2016.5"},
      {{{"texts", R"([{"id": 2015, "anchor": 2009, "text": "A", "font": {"source": "bundled", "id": "x"}, "height": 1100, "angle": 1101, "align": "left", "glyphs": [2014]}])"}},
       "id 2014 appears twice", "2014]"},
      // Distances and angles after the constraints; the frame last.
      {{{"distances", R"([{"dimension": 1102, "a": 2010, "b": 2006}])"}}, "a distance's first end wants a sketch point, but 2010 is a sketch line", "2010, \"b"},
      {{{"distances", R"([{"dimension": 1102, "a": 2006, "b": 2012}])"}}, "a distance's second end cannot be a sketch arc", "2012}]"},
      {{{"distances", R"([{"dimension": 1100, "a": 2006, "b": 2007}])"}}, "dimension 1100 is driven by more than one thing", "1100, \"a"},
      {{{"distances", R"([{"a": 2006, "b": 2007}])"}}, "'dimension' is missing", "{\"a\": 2006"},
      {{{"angles", R"([{"dimension": 1102, "a": 2013}])"}}, "an angle's first entity cannot be a sketch circle", "2013}]"},
      {{{"angles", R"([{"dimension": 1102, "a": 2010, "b": 2012}])"}}, "an angle's second line wants a sketch line, but 2012 is a sketch arc", "2012}]"},
      {{{"angles", R"([{"dimension": 1102, "a": 2012, "b": 2010}])"}}, "an angle between two lines cannot start at an arc", "2012, \"b"},
      {{{"angles", R"([{"dimension": 1102, "a": 2010}])"}}, "a sweep dimension names an arc", "2010}]"},
      {{{"frame", R"("xAxis": 2004, "yAxis": 2005)"}}, "'origin' is missing", ""},
      {{{"frame", R"("origin": 2006, "xAxis": 2004, "yAxis": 2005)"}}, "a sketch's origin must be datum geometry", "2006, \"xAxis"},
      {{{"frame", R"("origin": 2001, "xAxis": 2004, "yAxis": 2010)"}}, "a sketch's axes must be datum geometry", "2004, \"yAxis"},
      {{{"frame", R"("origin": 2001, "xAxis": 2006, "yAxis": 2005)"}}, "'xAxis' wants a sketch line in this sketch", "2006, \"yAxis"},
      {{{"frame", R"("origin": 2001, "xAxis": 2004, "yAxis": 2099)"}}, "'yAxis' wants a sketch line in this sketch", "2099"},
      {{{"points", ""}, {"lines", ""}, {"arcs", ""}, {"circles", ""}, {"cubics", ""}, {"texts", ""}},
       "'origin' wants a sketch point in this sketch", "2001, \"xAxis"},
  });
}

// The cases follow the checks from form to meaning: a known kind, a first entity, the right number
// of entities, entities that are geometry of this sketch, then their types and how they relate.
TEST(SketchFile, ConstraintRulesInTheirOrder) {
  // entities is raw member text and must not be empty, as it is put after a comma. The sketch's
  // other lists stay as in the template.
  auto one = [](const std::string& kind, const std::string& entities) {
    return std::map<std::string, std::string>{
        {"constraints", R"([{"id": 2020, "kind": ")" + kind + "\", " + entities + "}]"}};
  };
  // Where the refusal points depends on the fault. A surplus entity is marked at its own value,
  // such as 2011 for horizontal; a missing one, or a pair of the wrong types, is marked at the
  // constraint object. The endpoint cases follow the template's lines: 2010 runs from 2006 to
  // 2007, so 2007 cannot be its midpoint, and 2011 ends at 2008, so 2008 cannot be symmetric about
  // it.
  expectRules({
      {one("glue", R"("entity": 2010)"), "'glue' is not a constraint kind", "\"glue\""},
      {one("fixed", R"("entity2": 2010)"), "'entity' is missing", "{\"id\": 2020"},
      {one("symmetric", R"("entity": 2006, "entity3": 2010)"), "a symmetric constraint takes three entities", "{\"id\": 2020"},
      {one("parallel", R"("entity": 2010, "entity2": 2011, "entity3": 2004)"), "a parallel constraint takes no third entity", "2004}]"},
      {one("horizontal", R"("entity": 2010, "entity2": 2011)"), "a horizontal constraint takes one entity", "2011}]"},
      {one("tangent", R"("entity": 2010)"), "a tangent constraint takes two entities", "{\"id\": 2020"},
      {one("equal", R"("entity": 2010, "entity2": 2099)"), "a constraint names 2099, which is not geometry in this sketch", "2099"},
      {{{"constraints", R"([{"id": 2020, "kind": "fixed", "entity": 2006}, {"id": 2021, "kind": "equal", "entity": 2010, "entity2": 2020}])"}},
       "a constraint names 2020, which is not geometry in this sketch", "2020}]"},
      {one("fixed", R"("entity": 2010)"), "a fixed constraint wants a point or a circle", "2010}]"},
      {one("fixed", R"("entity": 2001)"), "datum geometry is already fixed", "2001}]"},
      {one("fixed", R"("entity": 2015)"), "a fixed constraint wants a point or a circle", "2015}]"},
      {one("vertical", R"("entity": 2012)"), "a vertical constraint wants a line", "2012}]"},
      {one("coincident", R"("entity": 2006, "entity2": 2014)"), "a coincident constraint wants a point and a point, a line, or a circle/arc", "{\"id\": 2020"},
      {one("coincident", R"("entity": 2010, "entity2": 2006)"), "a coincident constraint wants a point and a point, a line, or a circle/arc", "{\"id\": 2020"},
      {one("tangent", R"("entity": 2010, "entity2": 2006)"), "a tangent constraint wants two curves", "{\"id\": 2020"},
      {one("equal", R"("entity": 2015, "entity2": 2010)"), "a equal constraint wants two curves", "{\"id\": 2020"},
      {one("perpendicular", R"("entity": 2010, "entity2": 2012)"), "a perpendicular constraint wants two lines", "{\"id\": 2020"},
      {one("parallel", R"("entity": 2010, "entity2": 2010)"), "a parallel constraint wants two different lines", "{\"id\": 2020"},
      {one("midpoint", R"("entity": 2010, "entity2": 2006)"), "a midpoint constraint wants a point and a line, in that order", "{\"id\": 2020"},
      {one("midpoint", R"("entity": 2006, "entity2": 2004)"), "a midpoint constraint wants a drawn line, not a datum axis", "2004}]"},
      {one("midpoint", R"("entity": 2007, "entity2": 2010)"), "a line's own endpoint cannot be its midpoint", "2007, \"entity2"},
      {one("symmetric", R"("entity": 2006, "entity2": 2010, "entity3": 2011)"), "a symmetric constraint wants two points and a line, in that order", "{\"id\": 2020"},
      {one("symmetric", R"("entity": 2009, "entity2": 2009, "entity3": 2010)"), "a symmetric constraint wants two different points", "{\"id\": 2020"},
      {one("symmetric", R"("entity": 2009, "entity2": 2008, "entity3": 2011)"), "a line's own endpoint cannot be symmetric about it", "2011}]"},
  });
  // Every kind with entities it takes.
  const std::pair<const char*, const char*> accepted[] = {
      {"horizontal", R"("entity": 2010)"}, {"vertical", R"("entity": 2011)"},
      {"tangent", R"("entity": 2014, "entity2": 2013)"}, {"equal", R"("entity": 2012, "entity2": 2013)"},
      {"coincident", R"("entity": 2009, "entity2": 2013)"}, {"parallel", R"("entity": 2010, "entity2": 2004)"},
      {"perpendicular", R"("entity": 2010, "entity2": 2011)"}, {"collinear", R"("entity": 2010, "entity2": 2005)"},
      {"midpoint", R"("entity": 2009, "entity2": 2010)"}, {"symmetric", R"("entity": 2006, "entity2": 2009, "entity3": 2011)"},
      {"fixed", R"("entity": 2013)"}, {"fixed", R"("entity": 2006)"}};
  for (const auto& [kind, entities] : accepted) {
    EXPECT_EQ(outcome(sketchDoc(sketchFeature(one(kind, entities)))), "ok") << kind;
  }
}

TEST(SketchFile, ItemsOfOneSketchAreInvisibleToTheNext) {
  // The lists left empty would otherwise repeat template ids such as arc 2012 and text 2015, which
  // the first sketch already uses.
  std::string second = sketchFeature({{"points", R"([{"id": 2101, "u": 0, "v": 0, "datum": true}, {"id": 2102, "u": 1, "v": 0, "datum": true}])"},
                                      {"lines", R"([{"id": 2104, "a": 2101, "b": 2102, "datum": true}, {"id": 2105, "a": 2101, "b": 2006}])"},
                                      {"arcs", ""}, {"circles", ""}, {"cubics", ""}, {"texts", ""},
                                      {"frame", R"("origin": 2101, "xAxis": 2104, "yAxis": 2104)"}},
                                     2100);
  // The closing brackets in the marker matter: 2006 first appears in the first sketch, while
  // "2006}]" is found only at the end of the second one's lines.
  const std::string text = sketchDoc(sketchFeature() + ", " + second);
  EXPECT_EQ(outcome(text), refusal(text, "a line's endpoint names 2006, which is not in this sketch", "2006}]"));
}

}  // namespace
}  // namespace dulko::serial
