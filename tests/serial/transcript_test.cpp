// The transcript without an engine: the lines each hook writes, when "!pump" is armed and written,
// how refused commands are kept readable, what counts as a new document, and the "!load" block.
#include "serial/script/transcript.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dcmd_test_util.h"
#include "doc/model/document.h"
#include "serial/script/dcmd_writer.h"
#include "serial/document/document_json.h"

namespace dulko::serial {
namespace {

using doc::Command;
using K = doc::CommandKind;

// The number is the plane's id: in the expected lines below 1 is written as XY, 2 as XZ and 3 as
// YZ.
Command sketchOn(Id plane) {
  Command c(K::CreateSketch);
  c.plane = plane;
  return c;
}

// The sketch goes into the command's subject and is written first, so point(1030, 1, 2) becomes
// "point 1030 at (1, 2)".
Command point(Id sketch, double x, double y) {
  Command c(K::SketchAddPoint);
  c.subject = sketch;
  c.x = x;
  c.y = y;
  return c;
}

// A parameter of unit Ratio is written with the word "num", a line that does not read back as this
// command. That makes it useful twice: refused it must turn into a comment, accepted it must keep
// its line.
Command ratioParameter() {
  Command c(K::CreateParameter);
  c.name = "r";
  c.expression = "0.5";
  c.unit = expr::Unit::Ratio;
  return c;
}

// Builds the expected text: the header, then each line closed by its own newline. With no lines
// the result is "dcmd 1\n", since a transcript that recorded nothing still has its header.
std::string script(const std::vector<std::string>& lines) {
  std::string out = "dcmd 1\n";
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Each case runs its hooks on a new Transcript, then compares the raw lines, the full text and the
// pump state. A case has to end with no pump armed, because the loop expects pumpPending to be
// false for all of them.
TEST(Transcript, HooksWriteTheirLinesAndArmThePump) {
  struct Case {
    const char* name;
    std::function<void(Transcript&)> calls;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"nothing recorded", [](Transcript&) {}, {}},
      {"a pump with nothing armed", [](Transcript& t) { t.recordPump(); }, {}},
      {"one command, two pumps",
       [](Transcript& t) {
         // The second argument is the outcome: std::nullopt for an accepted command, otherwise the
         // refusal code that goes into the "!expect" line.
         t.recordCommand(sketchOn(1), std::nullopt);
         t.recordPump();
         // The first pump wrote its line and disarmed, so this one finds nothing to write and the
         // case expects a single "!pump".
         t.recordPump();
       },
       {"sketch on XY", "!pump"}},
      {"two commands before one pump",
       [](Transcript& t) {
         t.recordCommand(sketchOn(1), std::nullopt);
         t.recordCommand(point(1030, 1, 2), std::nullopt);
         t.recordPump();
       },
       {"sketch on XY", "point 1030 at (1, 2)", "!pump"}},
      {"a group",
       [](Transcript& t) {
         t.recordBeginGroup();
         t.recordCommand(sketchOn(2), std::nullopt);
         t.recordCommand(point(1030, 0, 0), std::nullopt);
         t.recordEndGroup();
         t.recordPump();
       },
       {"begin_group", "sketch on XZ", "point 1030 at (0, 0)", "end_group", "!pump"}},
      {"group markers alone arm nothing",
       [](Transcript& t) {
         t.recordBeginGroup();
         t.recordEndGroup();
         t.recordPump();
       },
       {"begin_group", "end_group"}},
      {"a refused command arms nothing",
       [](Transcript& t) {
         // The refusal writes two lines, the expectation and then the command, but leaves the pump
         // disarmed, so the call below adds nothing.
         t.recordCommand(sketchOn(3), "name-in-use");
         t.recordPump();
       },
       {"!expect name-in-use", "sketch on YZ"}},
      {"a create refused for a name in use, which a param line would re-express, is a comment",
       [](Transcript& t) {
         doc::Command create(doc::CommandKind::CreateParameter);
         create.name = "h";
         create.expression = "2 mm";
         // The same command is refused twice and only the code differs. For name-in-use the line
         // would be taken as a new expression for the existing "h" and succeed on replay, so it
         // becomes a comment; for expr-syntax it would fail again, so the expectation stays.
         t.recordCommand(create, "name-in-use");
         t.recordCommand(create, "expr-syntax");
       },
       {"# refused (name-in-use): param h = \"2 mm\"", "!expect expr-syntax", "param h = \"2 mm\""}},
      {"a refused command after an armed one",
       [](Transcript& t) {
         t.recordCommand(sketchOn(1), std::nullopt);
         // A refusal does not arm the pump, but it must not disarm it either: the sketch accepted
         // just before still gets its "!pump" after the refused lines.
         t.recordCommand(sketchOn(3), "rolled-back");
         t.recordPump();
       },
       {"sketch on XY", "!expect rolled-back", "sketch on YZ", "!pump"}},
      {"undo and redo",
       [](Transcript& t) {
         t.recordUndo();
         t.recordPump();
         t.recordRedo();
         t.recordPump();
       },
       {"!undo", "!pump", "!redo", "!pump"}},
      {"scope and rollback",
       [](Transcript& t) {
         // Zero is written as "off" for a scope and for the second argument of a rollback; any
         // other id is written as a number, for a rollback after the word "before".
         t.recordSketchScope(0);
         t.recordSketchScope(1030);
         t.recordRollback(4, 0);
         t.recordRollback(4, 1030);
         t.recordPump();
       },
       {"!sketch_scope off", "!sketch_scope 1030", "!rollback 4 off", "!rollback 4 before 1030", "!pump"}},
  };
  for (const Case& c : cases) {
    Transcript t;
    c.calls(t);
    EXPECT_EQ(t.lines, c.lines) << c.name;
    EXPECT_EQ(t.text(), script(c.lines)) << c.name;
    EXPECT_FALSE(t.pumpPending) << c.name;
    // Every transcript reads back; directives and markers are what the replay repeats.
    EXPECT_TRUE(parse(t.text()).ok()) << c.name;
  }
}

// A refused command keeps its "!expect" only when its line reads back as that command; otherwise
// one comment keeps the transcript readable and the expectation off the next command.
TEST(Transcript, RefusedCommandsThatDoNotReadBackBecomeComments) {
  // The mate has a single reference and its line comes out as the bare word "mate".
  Command loneMate(K::CreateMate);
  loneMate.refs.resize(1);
  Command twoBodyMove(K::CreateMove);
  // Two bodies do not fit the single place the move line has: it is written as "move 0", naming
  // neither 1040 nor 1041, so reading it would give a different command.
  twoBodyMove.ids = {1040, 1041};
  twoBodyMove.expressions = {"0", "0", "0", "0", "0", "0"};
  struct Case {
    Command command;
    std::string line;
  };
  const Case cases[] = {
      {ratioParameter(), "# refused (invalid-argument): param r num = \"0.5\""},
      {loneMate, "# refused (invalid-argument): mate"},
      {Command(K::CreatePlaneBetween), "# refused (invalid-argument): plane between "},
      {Command(static_cast<K>(99)), "# refused (invalid-argument): # unknown command"},
      {twoBodyMove, "# refused (invalid-argument): move 0 offset \"0\" \"0\" \"0\" rotate \"0\" \"0\" \"0\""},
  };
  for (const Case& c : cases) {
    Transcript t;
    t.recordCommand(c.command, "invalid-argument");
    // The accepted command is the probe. If the refusal had left an "!expect" behind, it would
    // apply to this sketch and the text would read as two statements instead of one.
    t.recordCommand(sketchOn(1), std::nullopt);
    EXPECT_EQ(t.lines, (std::vector<std::string>{c.line, "sketch on XY"}));
    auto read = parse(t.text());
    ASSERT_TRUE(read.ok()) << c.line;
    ASSERT_EQ(read->statements.size(), 1u);
    EXPECT_FALSE(read->statements[0].isDirective);
  }
  // Accepted commands keep their forms even where they read back differently.
  Transcript t;
  t.recordCommand(ratioParameter(), std::nullopt);
  EXPECT_EQ(t.lines, std::vector<std::string>{"param r num = \"0.5\""});
}

// Whatever bytes the texts of a command hold, the transcript reads back.
TEST(Transcript, AlwaysReads) {
  std::string everyByte;  // every byte a UTF-8 text can hold but NUL
  for (int b = 1; b < 128; ++b) everyByte += static_cast<char>(b);
  // Bytes above 127 are not valid UTF-8 on their own, so they are added as whole sequences of two,
  // three and four bytes.
  everyByte += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  Command rename(K::RenamePart);
  rename.subject = 4;
  rename.name = everyByte;
  Command param(K::CreateParameter);
  param.name = everyByte;
  param.expression = everyByte;
  Command withNul(K::RenameFeature);
  withNul.subject = 1040;
  // The explicit length keeps the NUL inside the name; built from the literal alone, the string
  // would stop at "a".
  withNul.name = std::string("a\0b", 3);
  Transcript t;
  t.recordCommand(rename, std::nullopt);
  t.recordCommand(param, "name-invalid");
  t.recordCommand(withNul, std::nullopt);
  t.recordCommand(withNul, "name-invalid");
  Command latin1(K::RenamePart);
  latin1.subject = 4;
  // The escape ends before "h", which is no hex digit. The byte it leaves announces continuation
  // bytes that do not follow, so the name is not UTF-8.
  latin1.name = "St\xE4hl";
  t.recordCommand(latin1, "invalid-argument");
  EXPECT_EQ(t.lines.back(), "# not recorded: a text of this command is not UTF-8");
  // One line for the rename, two for the refused parameter, one for each of the two renames
  // holding a NUL, and one for the last command. Only the first three read as statements; the
  // others are comments.
  EXPECT_EQ(t.lines.size(), 6u);
  EXPECT_TRUE(t.pumpPending);
  auto read = parse(t.text());
  // The streamed message is evaluated only when the assertion fails, so the error is not touched
  // after a good read.
  ASSERT_TRUE(read.ok()) << read.error->message;
  ASSERT_EQ(read->statements.size(), 3u);
  EXPECT_EQ(read->statements[0].command.name, everyByte);
  EXPECT_EQ(read->statements[1].directive.word, "name-invalid");
  EXPECT_EQ(read->statements[2].command.name, everyByte);
  EXPECT_EQ(read->statements[2].command.expression, everyByte);
}

TEST(Transcript, ExpectationPrecedesTheRefusedCommandInTheScript) {
  Transcript t;
  Command rename(K::RenamePart);
  rename.subject = 4;
  // Written raw, the newline would split the command over two lines and the quotes would end the
  // name early. The name has to come back unchanged.
  rename.name = "a \"b\"\nc";
  t.recordCommand(rename, "name-in-use");
  auto read = parse(t.text());
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(read->statements.size(), 2u);
  EXPECT_EQ(read->statements[0].directive.kind, DirectiveKind::Expect);
  EXPECT_EQ(read->statements[0].directive.word, "name-in-use");
  EXPECT_EQ(read->statements[1].command.name, rename.name);
}

TEST(Transcript, LoadBlockHoldsTheDocumentTextLineByLine) {
  struct Case {
    std::string text;
    std::vector<std::string> body;
  };
  // A final newline ends the last line and does not start another: "x\n\n\n" gives "x" and two
  // empty lines, while the empty text gives no line at all.
  const Case cases[] = {
      {"{\n  \"a\": 1\n}\n", {"{", "  \"a\": 1", "}"}},
      {"{\n\n}", {"{", "", "}"}},
      {"x\n\n\n", {"x", "", ""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    Transcript t;
    t.recordCommand(sketchOn(1), std::nullopt);
    t.seedDocument(c.text);
    // The expected list starts at "!load" although a sketch was recorded before: seeding discards
    // the earlier lines.
    std::vector<std::string> lines = {"!load"};
    lines.insert(lines.end(), c.body.begin(), c.body.end());
    lines.push_back("!end_load");
    lines.push_back("# --- recording armed here; the above is the document as it stood ---");
    EXPECT_EQ(t.lines, lines);
    // The first pump afterwards writes "!pump" even though nothing was submitted.
    EXPECT_TRUE(t.pumpPending);
    t.recordPump();
    EXPECT_EQ(t.lines.back(), "!pump");
    auto read = parse(t.text());
    ASSERT_TRUE(read.ok());
    // The two statements are the load block and the pump. The "# ---" line is a comment and makes
    // none.
    ASSERT_EQ(read->statements.size(), 2u);
    EXPECT_EQ(read->statements[0].directive.kind, DirectiveKind::Load);
    // Reading closes each body line with a newline, so a text without a final one gains it:
    // "{\n\n}" comes back as "{\n\n}\n".
    std::string block;
    for (const std::string& line : c.body) block += line + "\n";
    EXPECT_EQ(read->statements[0].directive.block, block);
  }
}

TEST(Transcript, SeedingANewDocumentLeavesNoLine) {
  doc::Document document;
  Transcript t;
  t.recordCommand(sketchOn(1), std::nullopt);
  // Seeding resets the transcript even when nothing has to be loaded: the recorded sketch and the
  // pump it armed must both be gone.
  t.seed(document);
  EXPECT_TRUE(t.lines.empty());
  EXPECT_FALSE(t.pumpPending);
  EXPECT_EQ(t.text(), "dcmd 1\n");
}

// A document counts as new only when a replay from a new document would mint the same ids and
// names: after a create and an undo the timeline is empty but the counters have moved on.
TEST(Transcript, WhatCountsAsANewDocument) {
  // Each entry changes one thing, so a property dropped from the check shows up under its own
  // name. The callbacks return void, which the ASSERT macros inside some of them require.
  const std::vector<std::pair<const char*, std::function<void(doc::Document&)>>> changes = {
      {"second part",
       [](doc::Document& d) {
         d.parts.push_back(doc::Part{1100, "Part 2", 1101, 1102, 1103});
       }},
      {"part renamed", [](doc::Document& d) { d.parts[0].name = "Base"; }},
      {"part id", [](doc::Document& d) { d.parts[0].id = 5; }},
      {"part frame", [](doc::Document& d) { d.parts[0].offsetX = 1100; }},
      {"active part", [](doc::Document& d) { d.activePart = 5; }},
      {"a feature", [](doc::Document& d) { d.features.emplace_back(); }},
      {"a parameter", [](doc::Document& d) { ASSERT_TRUE(d.symbols.addParameter("w", "1", expr::Unit::Length).ok()); }},
      {"a dimension", [](doc::Document& d) { ASSERT_TRUE(d.symbols.addDimension("1", expr::Unit::Length).ok()); }},
      {"id counter", [](doc::Document& d) { d.nextId = 1025; }},
      {"sketch counter", [](doc::Document& d) { d.counters.sketch = 2; }},
      {"mirror counter", [](doc::Document& d) { d.counters.mirror = 2; }},
      {"part counter", [](doc::Document& d) { d.counters.part = 3; }},
      {"dimension number", [](doc::Document& d) { d.symbols.setNextDimensionNumber(2); }},
      {"a relation", [](doc::Document& d) { d.relations.emplace_back(); }},
      {"mode", [](doc::Document& d) { d.mode = doc::DocumentMode::ai; }},
      {"revision", [](doc::Document& d) { d.revision = 1; }},
  };
  {
    doc::Document fresh;
    EXPECT_TRUE(isFreshDocument(fresh));
    // The history and the settings made from outside do not count.
    fresh.historyCursor = 3;
    fresh.sketchScope = 1030;
    EXPECT_TRUE(isFreshDocument(fresh));
  }
  for (const auto& [name, change] : changes) {
    // A new document for each change keeps an earlier change from hiding a missed one.
    doc::Document d;
    change(d);
    EXPECT_FALSE(isFreshDocument(d)) << name;
  }
}

// A document a replay cannot start from as from a new one is written out whole; after a create and
// an undo the timeline is empty again, but the ids and names have moved on.
TEST(Transcript, SeedingAnyOtherDocumentLoadsItsText) {
  doc::Document document;
  ASSERT_TRUE(document.apply(sketchOn(1)).ok());
  ASSERT_TRUE(document.undo().ok());
  ASSERT_TRUE(document.features.empty());
  Transcript t;
  t.recordCommand(sketchOn(2), std::nullopt);
  // The accepted sketch above armed the pump. Clearing it by hand makes the later check prove that
  // seeding armed it.
  t.pumpPending = false;
  t.seed(document);
  // The block needs its two markers, at least one line of text and the closing comment. The check
  // also keeps size() - 2 below from wrapping around.
  ASSERT_GE(t.lines.size(), 4u);
  EXPECT_EQ(t.lines.front(), "!load");
  EXPECT_EQ(t.lines[t.lines.size() - 2], "!end_load");
  EXPECT_TRUE(t.pumpPending);
  auto read = parse(t.text());
  ASSERT_TRUE(read.ok()) << read.error->message;
  ASSERT_EQ(read->statements.size(), 1u);
  // Since the block ends each line with a newline, this equality also needs writeDocument to end
  // its text with one.
  EXPECT_EQ(read->statements[0].directive.block, writeDocument(document));
  // The block loads into a document that mints what the recorded one mints next.
  auto loaded = readDocument(read->statements[0].directive.block);
  ASSERT_TRUE(loaded.ok());
  doc::Document replayed;
  ASSERT_TRUE(replayed.load(std::move(*loaded.value)).ok());
  EXPECT_EQ(replayed.nextId, document.nextId);
  EXPECT_EQ(replayed.counters, document.counters);
}

TEST(Transcript, TextIsTheHeaderAndEveryLine) {
  Transcript t;
  // The empty entry must survive as an empty line, because the text inside a load block can
  // contain them.
  t.lines = {"sketch on XY", "", "!pump"};
  EXPECT_EQ(t.text(), "dcmd 1\nsketch on XY\n\n!pump\n");
}

}  // namespace
}  // namespace dulko::serial
