// Sketch text: ids for the text, its two dimensions and one glyph per character; glyph lists
// that grow and never shrink; character counting of caller UTF-8; refusals in order.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "doc/model/document.h"
#include "sketch_cmd_fixtures.h"

namespace dulko::doc {
namespace {

using namespace testing;

// Applies add and set commands for texts and checks the stored text, its glyph ids and what undo
// keeps. Adding draws ids for the height, the angle, the text and then its glyphs; setting draws
// ids only for characters beyond the glyphs the text already has. In a set command an empty string
// or -1 means that the value stays as it is, while an add command refuses both. The tests read the
// newest text with texts.back().
TEST(SketchText, AddMintsDimensionsFirstAndListsTheTextFirst) {
  SketchDoc t;
  const Id anchor = t.point(0, 0);  // 1030
  const Applied added = roundTrip(t.d, addText(t.sk, anchor, "Hi", "nunito", 1, 2, "4", "15"));
  // The result puts the text first although the height and the angle took 1031 and 1032 before it,
  // so a caller finds the text's id at the front.
  EXPECT_EQ(added.allocated, (std::vector<Id>{1033, 1031, 1032, 1034, 1035}));
  EXPECT_EQ(t.d.history.back().unpack().mintedSymbolNames, (std::vector<std::string>{"d1", "d2"}));
  // The whole text is compared, so fields not set here must keep their defaults. Bold 1 is stored
  // as true and alignment 2 as Right.
  SketchText expected;
  expected.id = 1033;
  expected.anchor = anchor;
  expected.text = "Hi";
  expected.font = "nunito";
  expected.bold = true;
  expected.height = 1031;
  expected.angle = 1032;
  expected.align = text::TextAlign::Right;
  expected.glyphs = {1034, 1035};
  EXPECT_EQ(t.s().texts.back(), expected);
  EXPECT_EQ(t.d.symbols.find(1031)->unit, expr::Unit::Length);
  EXPECT_EQ(t.d.symbols.find(1032)->unit, expr::Unit::Angle);
  const Inverse& undo = t.d.history.back().unpack().inverse;
  // Items and dimensions are listed apart for undo, the items in the order they were made and the
  // dimensions newest first.
  EXPECT_EQ(undo.createdItems, (std::vector<Id>{1033, 1034, 1035}));
  EXPECT_EQ(undo.createdSymbols, (std::vector<Id>{1032, 1031}));
}

TEST(SketchText, GlyphListsGrowAndNeverShrink) {
  SketchDoc t;
  const Id text = t.apply(addText(t.sk, t.point(0, 0), "Hi"));
  // Returns a copy, so the lists saved below do not change with later commands.
  auto glyphs = [&t] { return t.s().texts.back().glyphs; };
  const std::vector<Id> two = glyphs();

  const Applied longer = roundTrip(t.d, setText(t.sk, text, "Hello"));
  ASSERT_EQ(longer.allocated.size(), 3u);
  // The two old ids keep their places and the three new ones follow, so the glyph of an existing
  // character keeps its id when the text grows.
  std::vector<Id> five = two;
  five.insert(five.end(), longer.allocated.begin(), longer.allocated.end());
  EXPECT_EQ(glyphs(), five);
  EXPECT_EQ(t.d.history.back().unpack().inverse.kind, InverseKind::RestoreText);

  // Two characters now stand against five glyph ids. The spare ids stay in the list and are used
  // again when the text grows.
  EXPECT_TRUE(roundTrip(t.d, setText(t.sk, text, "Hi")).allocated.empty());
  EXPECT_EQ(glyphs(), five);
  EXPECT_EQ(t.s().texts.back().text, "Hi");
  // Six characters against the five ids kept from \"Hello\" need just one new id.
  const Applied six = roundTrip(t.d, setText(t.sk, text, "Hello!"));
  ASSERT_EQ(six.allocated.size(), 1u);
  EXPECT_EQ(glyphs().size(), 6u);
  EXPECT_EQ(glyphs().back(), six.allocated[0]);
}

TEST(SketchText, SetKeepsWhatItIsNotGivenAndUndoRestoresAll) {
  SketchDoc t;
  const Id text = t.apply(addText(t.sk, t.point(0, 0), "Ab", "inter", 1, 1));
  const SketchText before = t.s().texts.back();
  // Nothing is given here, so the text must come out equal in all its fields.
  roundTrip(t.d, setText(t.sk, text, "", "", -1, -1));
  EXPECT_EQ(t.s().texts.back(), before);
  // Bold 0 is a value and switches bold off; only -1 leaves it alone.
  roundTrip(t.d, setText(t.sk, text, "", "crimsonpro", 0, 2));
  const SketchText& after = t.s().texts.back();
  EXPECT_EQ(after.text, "Ab");
  EXPECT_EQ(after.font, "crimsonpro");
  EXPECT_FALSE(after.bold);
  EXPECT_EQ(after.align, text::TextAlign::Right);
  // The inverse holds the whole earlier text together with its position in the list, not only the
  // fields that changed.
  EXPECT_EQ(t.d.history.back().unpack().inverse.sketchItems.texts, (std::vector<SavedAt<SketchText>>{{0, before}}));
  ASSERT_TRUE(t.d.undo());
  EXPECT_EQ(t.s().texts.back(), before);
}

TEST(SketchText, CountsCodePointsOfCallerBytes) {
  SketchDoc t;
  const Id anchor = t.point(0, 0);
  const std::string emoji = "\xF0\x9F\x98\x80";  // one character in four bytes
  // Carriage returns take no glyph, but a line feed does: \"a\\r\\nb\\r\" counts a, the line feed
  // and b. The limit of 256 applies to this count and not to bytes, so 256 letters followed by
  // 1000 carriage returns are accepted.
  struct Case {
    std::string text;
    std::size_t glyphs;
  } cases[] = {
      {std::string(256, 'x'), 256},
      {emoji + "a", 2},
      {"a\r\nb\r", 3},
      {std::string(200, '\r') + "z", 1},
      {std::string(256, 'x') + std::string(1000, '\r'), 256},
      {std::string(255, 'x') + "\xE2\x82\xAC", 256},  // three bytes, one character
  };
  for (const Case& c : cases) {
    auto added = t.d.apply(addText(t.sk, anchor, c.text));
    ASSERT_TRUE(added) << added.error->message;
    EXPECT_EQ(t.s().texts.back().glyphs.size(), c.glyphs);
    // The carriage returns are left out of the count only; the stored text keeps them.
    EXPECT_EQ(t.s().texts.back().text, c.text);
  }
}

TEST(SketchText, RefusesInOrderBeforeAnyChange) {
  SketchDoc t;
  const Id anchor = t.point(0, 0);
  const Id text = t.apply(addText(t.sk, anchor, "ok"));
  const auto invalid = ErrorCode::InvalidArgument;
  const char* tooLong = "a text is at most 256 characters";
  const std::string emoji = "\xF0\x9F\x98\x80";
  std::string longEmoji;
  // One character over the limit, at four bytes each.
  for (int i = 0; i < 257; ++i) longEmoji += emoji;
  // Cases with two faults fix the order: the anchor is checked before the text, the length before
  // the font, the font before bold, and bold before the alignment. The literal holding B is split
  // because a hex escape would otherwise take in the B as another digit. Byte positions in the
  // messages count from 1.
  struct Case {
    Command command;
    ErrorCode code;
    std::string message;
  } cases[] = {
      {addText(t.sk, t.s().xAxis, ""), ErrorCode::NotFound, "no such point — a text sits on an existing point"},
      {addText(t.sk, anchor, ""), invalid, "a text needs at least one character"},
      {addText(t.sk, anchor, "\r\r"), invalid, "a text needs at least one character"},
      {addText(t.sk, anchor, std::string(257, 'x')), invalid, tooLong},
      {addText(t.sk, anchor, longEmoji), invalid, tooLong},
      {addText(t.sk, anchor, std::string(100000, 'x'), "nofont"), invalid, tooLong},
      {addText(t.sk, anchor, "a", "Inter"), ErrorCode::NotFound, "no bundled font called 'Inter'"},
      // Text that is not UTF-8 is refused first, and shown escaped.
      {addText(t.sk, anchor, "A\xFF\xFE" "B"), invalid,
       "the text 'A\\xFF\\xFEB' is not UTF-8 text: byte 2 (\\xFF) begins no character — write the text in UTF-8"},
      {addText(t.sk, anchor, "a", "in'ter\xFF"), invalid,
       "the font key 'in'ter\\xFF' is not UTF-8 text: byte 7 (\\xFF) begins no character — write the text in UTF-8"},
      {setText(t.sk, text, "\xC3"), invalid,
       "the text '\\xC3' is not UTF-8 text: byte 1 (\\xC3) begins no character — write the text in UTF-8"},
      {addText(t.sk, anchor, "a", "", 0), ErrorCode::NotFound, "no bundled font called ''"},
      {addText(t.sk, anchor, "a", "inter", 2), invalid, "a text is bold or it is not"},
      {addText(t.sk, anchor, "a", "inter", -1, 9), invalid, "a text is bold or it is not"},
      {addText(t.sk, anchor, "a", "inter", 0, 3), invalid, "a text is aligned left, centre or right"},
      {addText(t.sk, anchor, "a", "inter", 0, -1), invalid, "a text is aligned left, centre or right"},
      {setText(t.sk, anchor, "x"), ErrorCode::NotFound, "no such text — not in this sketch"},
      {setText(t.sk, text, std::string(257, 'x'), "nofont"), invalid, tooLong},
      {setText(t.sk, text, "x", "nofont", 5), ErrorCode::NotFound, "no bundled font called 'nofont'"},
      {setText(t.sk, text, "x", "", 2), invalid, "a text is bold or it is not"},
      {setText(t.sk, text, "x", "", 1, 3), invalid, "a text is aligned left, centre or right"},
  };
  for (const Case& c : cases) EXPECT_TRUE(refused(t.d, c.command, c.code, c.message)) << c.message;

  // A dimension refusal comes after every other check; the angle's removes the height again.
  const auto symbols = symbolStates(t.d.symbols);
  // The height fails to parse, so no dimension may remain from this attempt.
  auto height = t.d.apply(addText(t.sk, anchor, "a", "inter", 0, 0, "2 +"));
  ASSERT_FALSE(height);
  EXPECT_EQ(height.error->code, ErrorCode::ExprSyntax);
  // The height is valid and gets its dimension first; then the angle fails because 5 mm is a
  // length. The comparison with the saved symbols shows that the height is gone again.
  auto angle = t.d.apply(addText(t.sk, anchor, "a", "inter", 0, 0, "2", "5 mm"));
  ASSERT_FALSE(angle);
  EXPECT_EQ(angle.error->code, ErrorCode::ExprUnitMismatch);
  EXPECT_EQ(symbolStates(t.d.symbols), symbols);
  EXPECT_EQ(t.s().texts.size(), 1u);

  // Running out of ids at the glyphs takes both new dimensions out again.
  t.d.nextId = std::numeric_limits<Id>::max() - 4;
  // \"Hi\" needs five ids: two dimensions, the text and two glyphs. Counting from max - 4, the
  // fifth would be the largest value an Id can hold, and the command is refused.
  auto exhausted = t.d.apply(addText(t.sk, anchor, "Hi"));
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error->code, ErrorCode::NameInUse);
  EXPECT_EQ(symbolStates(t.d.symbols), symbols);
  EXPECT_EQ(t.s().texts.size(), 1u);
  // Moves the counter back down, clear of the ids already in use, so that the last command can
  // draw ids again.
  t.d.nextId = 5000;

  // A family without bold takes bold 1; its layout falls back to the regular style.
  EXPECT_TRUE(t.d.apply(addText(t.sk, anchor, "a", "blackopsone", 1)));
}

}  // namespace
}  // namespace dulko::doc
