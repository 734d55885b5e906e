// Part commands: create, rename, delete with everything in the part, activate and the part
// frame; each applied, refused in order, undone and redone exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "part_cmd_fixtures.h"

namespace dulko::doc {
namespace {

using testing::mustApply;
using testing::onPart;
using testing::partFrame;
using testing::PartsDoc;
using testing::refused;
using testing::roundTrip;

// One text per member in the order offsetX, offsetY, offsetZ, rotateX, rotateY, rotateZ. The tests
// below rely on that split: indices 0 to 2 are lengths and 3 to 5 are angles, so index 3 is the
// first angle.
const std::vector<std::string> kFrameTexts = {"1 mm", "2 mm", "3 mm", "10 deg", "20 deg", "30 deg"};

// The name a dimension gets from its number: 7 gives "d7".
std::string dimensionName(std::uint32_t number) { return "d" + std::to_string(number); }

// In an empty document the part takes the first free id, 1024, and its three further ids follow
// directly. The exact numbers matter, because undo and redo must find the part under the ids in
// the record.
TEST(CreatePart, MintsFourIdsAndTheNextPartName) {
  Document d;
  const CommandRecord record = roundTrip(d, Command(CommandKind::CreatePart));
  EXPECT_EQ(record.mintedIds, (std::vector<Id>{1024, 1025, 1026, 1027}));
  EXPECT_EQ(record.mintedName, "Part 2");
  EXPECT_EQ(record.inverse.kind, InverseKind::RemovePart);
  EXPECT_EQ(record.inverse.subject, 1024u);
  ASSERT_EQ(d.parts.size(), 2u);
  const Part expected{1024, "Part 2", 1025, 1026, 1027};
  EXPECT_EQ(d.parts[1], expected);
  // Creating a part does not activate it.
  EXPECT_EQ(d.activePart, kDefaultPartId);
  EXPECT_EQ(d.counters.part, 3u);  // the redo took the recorded name back
}

// Each refusal is checked by code and message. The accepted rename shows that part names need not
// be unique, since parts are told apart by id.
TEST(RenamePart, RefusalsInOrderAndRepeatedNames) {
  PartsDoc t(2);
  // This command has two faults, an unknown id and an empty name. The answer is NotFound, so the
  // id is looked up before the name is checked.
  EXPECT_TRUE(refused(t.d, onPart(CommandKind::RenamePart, 999999, ""), ErrorCode::NotFound, "no such part"));
  EXPECT_TRUE(
      refused(t.d, onPart(CommandKind::RenamePart, t.parts[1], ""), ErrorCode::InvalidArgument, "a part needs a name"));
  const CommandRecord record = roundTrip(t.d, onPart(CommandKind::RenamePart, t.parts[1], "Part 1"));
  EXPECT_EQ(record.inverse.name, "Part 2");
  EXPECT_EQ(t.d.part(t.parts[1])->name, "Part 1");
}

TEST(ActivatePart, RefusalsAndRestore) {
  PartsDoc t(2);
  EXPECT_TRUE(refused(t.d, onPart(CommandKind::ActivatePart, 999999), ErrorCode::NotFound, "no such part"));
  // The fixture makes the default part active again at the end of its constructor, so this request
  // would change nothing and is refused.
  EXPECT_TRUE(refused(t.d, onPart(CommandKind::ActivatePart, kDefaultPartId), ErrorCode::InvalidArgument,
                      "that part is already active"));
  const CommandRecord record = roundTrip(t.d, onPart(CommandKind::ActivatePart, t.parts[1]));
  EXPECT_EQ(record.inverse.subject, kDefaultPartId);
  EXPECT_EQ(t.d.activePart, t.parts[1]);
}

// The first command on a part without a frame mints the six dimensions. A later one keeps their
// ids and replaces the texts, so expressions that name those dimensions stay valid. The two cases
// need different undo data, which the inverse's flag tells apart.
TEST(SetPartFrame, CreatesSixDimensionsThenOnlySetsTheirTexts) {
  PartsDoc t(2);
  const Id part = t.parts[1];
  EXPECT_TRUE(refused(t.d, partFrame(999999, kFrameTexts), ErrorCode::NotFound, "no such part"));
  EXPECT_TRUE(refused(t.d, partFrame(part, {"1", "2", "3", "4", "5"}), ErrorCode::InvalidArgument,
                      "a part frame takes six placement expressions"));

  // Read before the command runs, because applying it draws six numbers from this counter. The
  // names expected below count up from this value.
  const std::uint32_t first = t.d.symbols.nextDimensionNumber();
  const CommandRecord created = roundTrip(t.d, partFrame(part, kFrameTexts));
  const Part& p = *t.d.part(part);
  const std::vector<Id> members = {p.offsetX, p.offsetY, p.offsetZ, p.rotateX, p.rotateY, p.rotateZ};
  EXPECT_EQ(created.mintedIds, members);
  ASSERT_EQ(created.mintedSymbolNames.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(created.mintedSymbolNames[i], dimensionName(first + static_cast<std::uint32_t>(i)));
    EXPECT_EQ(t.d.symbols.find(members[i])->unit, i < 3 ? expr::Unit::Length : expr::Unit::Angle);
    EXPECT_EQ(t.d.symbols.renderDefinition(members[i]), kFrameTexts[i]);
  }
  // A set flag means that the command made the dimensions, so undo has to remove them instead of
  // restoring texts. They are listed in reverse order of creation.
  EXPECT_TRUE(created.inverse.flag);
  EXPECT_EQ(created.inverse.createdSymbols, std::vector<Id>(members.rbegin(), members.rend()));

  // Taken after the first command, to show that setting the texts again draws no ids.
  const Id next = t.d.nextId;
  const CommandRecord set = roundTrip(t.d, partFrame(part, {"4 mm", "5 mm", "6 mm", "0 deg", "0 deg", "90 deg"}));
  EXPECT_TRUE(set.mintedIds.empty());
  EXPECT_FALSE(set.inverse.flag);
  ASSERT_EQ(set.inverse.savedSymbols.size(), 6u);
  // Entry 3 is rotateX, saved with the text it had before this command replaced it with "0 deg".
  EXPECT_EQ(set.inverse.savedSymbols[3].text, "10 deg");
  EXPECT_EQ(t.d.nextId, next);
  EXPECT_EQ(t.d.symbols.renderDefinition(p.rotateZ), "90 deg");
}

// A text refused half-way leaves the frame as it was: old texts back, or no dimension left.
TEST(SetPartFrame, ARefusedTextTakesBackTheEarlierOnes) {
  // The bad text stands at index 3, so the three offsets before it have already been handled when
  // the refusal comes.
  PartsDoc t(2);
  const Id part = t.parts[1];
  std::vector<std::string> bad = kFrameTexts;
  bad[3] = "1 +";
  // The expected message comes from compiling the same text on its own as an angle, so the test
  // does not repeat the compiler's wording.
  const Error compiler = testing::expressionError("1 +", expr::Unit::Angle);

  // The first refusal does leave one trace, in the id counter, so the command is applied directly
  // and each effect is checked by hand.
  const Id next = t.d.nextId;
  auto refusedNew = t.d.apply(partFrame(part, bad));
  ASSERT_FALSE(refusedNew);
  EXPECT_EQ(refusedNew.error->message, compiler.message);
  EXPECT_FALSE(t.d.part(part)->hasFrame());
  EXPECT_EQ(t.d.symbols.size(), 0u);
  EXPECT_EQ(t.d.nextId, next + 3);  // the three made and removed again stay drawn

  // The part now has a frame, so the same bad texts take the other path, where existing dimensions
  // are set and not created. The error must be the same one.
  mustApply(t.d, partFrame(part, kFrameTexts));
  EXPECT_TRUE(refused(t.d, partFrame(part, bad), *refusedNew.error));
  // A unit that does not fit is refused the same way.
  bad[3] = "5 mm";
  // "5 mm" is a well-formed expression but a length in an angle's place. The snapshot is taken
  // with the frame in place, so equality afterwards means that no dimension kept a new text.
  const testing::ModelState before(t.d);
  auto wrongUnit = t.d.apply(partFrame(part, bad));
  ASSERT_FALSE(wrongUnit);
  EXPECT_EQ(testing::ModelState(t.d), before);
}

// The unknown id is tried on a document with a single part, where the rule about the last part
// could apply as well. NotFound wins, so existence is checked first.
TEST(DeletePart, RefusalsInOrder) {
  Document lone;
  EXPECT_TRUE(refused(lone, onPart(CommandKind::DeletePart, 999999), ErrorCode::NotFound, "no such part"));
  EXPECT_TRUE(refused(lone, onPart(CommandKind::DeletePart, kDefaultPartId), ErrorCode::InvalidArgument,
                      "the last part cannot be deleted — a document always has at least one"));

  // With three parts the rule about the last part is out of the way, and only the outside use of a
  // dimension can stop the deletion.
  PartsDoc t(3);
  const Id part = t.parts[1];
  mustApply(t.d, partFrame(part, kFrameTexts));
  const std::string rotateY = t.d.symbols.nameOf(t.d.part(part)->rotateY);
  // This parameter does not belong to the part, so it would outlive rotateY while its expression
  // still names it.
  mustApply(t.d, testing::createParameter("tilt", rotateY + " * 2", expr::Unit::Angle));
  EXPECT_TRUE(refused(t.d, onPart(CommandKind::DeletePart, part), ErrorCode::StillReferenced,
                      "'" + rotateY + "' is used by another expression"));
}

// Part 1 of four holds a sketch, an extrude and a frame; a mate places it on part 0 and part 2
// is mated onto it, each with an offset, while the mate of part 3 onto part 0 does not touch it.
// Its features lie between features of the other parts.
TEST(DeletePart, RemovesItsRelationsFeaturesAndDimensions) {
  PartsDoc t(4);
  const Id part = t.parts[1];
  // The builder puts new features into the active part, so switching it decides who owns each
  // sketch.
  t.d.activePart = part;
  const Id sketch = t.b.sketch(t.d.part(part)->planeXY);
  t.b.rect(sketch, 0, 0, 5, 5);
  t.d.activePart = kDefaultPartId;
  t.b.sketch();
  // The part is active when it is deleted, so the command must also choose another active part and
  // record the old one.
  mustApply(t.d, onPart(CommandKind::ActivatePart, part));
  mustApply(t.d, partFrame(part, kFrameTexts));
  // A copy, because the part itself is gone from the document when the inverse is compared with
  // it.
  const Part framed = *t.d.part(part);
  const std::string offsetX = t.d.symbols.nameOf(framed.offsetX);
  // The distance uses offsetX, and so does the offset of the mate placed below. That makes offsetX
  // the one frame dimension that cannot be removed before its users.
  const Id extrude = mustApply(t.d, testing::extrudeCommand({testing::profile(sketch)}, offsetX + " * 4")).id;

  // The order of creation fixes the indices in the relation list: untouched is 0, placing is 1 and
  // placed is 2.
  const Id untouched = mustApply(t.d, t.mate(3, 0)).id;
  const Id placing = mustApply(t.d, t.mate(1, 0)).id;
  const Id placed = mustApply(t.d, t.mate(2, 1)).id;
  mustApply(t.d, testing::onRelation(CommandKind::SetRelationOffset, placing, false, "1 mm"));
  mustApply(t.d, testing::onRelation(CommandKind::SetRelationOffset, placed, false, offsetX + " + 1 mm"));

  // Collected from the last feature to the first, the order in which the inverse must list them.
  // Reading such a list backwards puts each item in again at its own index.
  std::vector<std::uint64_t> featureIndices;
  for (std::size_t i = t.d.features.size(); i-- > 0;) {
    if (t.d.features[i].part == part) featureIndices.push_back(i);
  }
  const Id distance = std::get<ExtrudePayload>(t.d.feature(extrude)->payload).distance;
  // Users first: offsetX goes last, after the distance and the offset that use it.
  const std::vector<Id> removalOrder = {distance,
                                        framed.offsetY,
                                        framed.offsetZ,
                                        framed.rotateX,
                                        framed.rotateY,
                                        framed.rotateZ,
                                        t.d.relation(placing)->offset,
                                        t.d.relation(placed)->offset,
                                        framed.offsetX};

  const CommandRecord record = roundTrip(t.d, onPart(CommandKind::DeletePart, part));
  const Inverse& inverse = record.inverse;
  EXPECT_EQ(inverse.kind, InverseKind::RestorePart);
  EXPECT_EQ(inverse.subject, part);
  EXPECT_EQ(inverse.part, framed);
  EXPECT_EQ(inverse.index, 1u);
  EXPECT_EQ(inverse.activePart, part);
  std::vector<std::uint64_t> relationIndices, removedFeatures;
  for (const auto& saved : inverse.relations) relationIndices.push_back(saved.index);
  for (const auto& saved : inverse.features) removedFeatures.push_back(saved.index);
  // Both mates touching the part go, the one that places it and the one that stands on it, with
  // the higher index first. Putting them back as 1 and then 2 restores the list around the mate at
  // 0.
  EXPECT_EQ(relationIndices, (std::vector<std::uint64_t>{2, 1}));
  EXPECT_EQ(inverse.relations[0].item.id, placed);
  EXPECT_EQ(removedFeatures, featureIndices);
  EXPECT_EQ(inverse.features.front().item.id, extrude);
  std::vector<Id> removed;
  for (const SavedSymbol& s : inverse.savedSymbols) removed.push_back(s.id);
  EXPECT_EQ(removed, removalOrder);
  // The last symbol saved is offsetX, with its text from the frame command.
  EXPECT_EQ(inverse.savedSymbols.back().text, "1 mm");

  EXPECT_EQ(t.d.parts.size(), 3u);
  EXPECT_EQ(t.d.activePart, kDefaultPartId);  // the smallest id left
  ASSERT_EQ(t.d.relations.size(), 1u);
  EXPECT_EQ(t.d.relations[0].id, untouched);
  for (const Feature& f : t.d.features) EXPECT_NE(f.part, part);
  // The mate that stays has no offset, so no dimension is left.
  EXPECT_EQ(t.d.symbols.size(), 0u);
  EXPECT_TRUE(t.d.reevaluate);
}

// Deleting a part that is not active leaves the active part alone.
TEST(DeletePart, KeepsAnotherActivePart) {
  PartsDoc t(3);
  roundTrip(t.d, onPart(CommandKind::DeletePart, t.parts[2]));
  EXPECT_EQ(t.d.activePart, kDefaultPartId);
  mustApply(t.d, onPart(CommandKind::ActivatePart, t.parts[1]));
  // The default part can be deleted like another one as long as a part remains; here parts[1] is
  // left and is already active.
  roundTrip(t.d, onPart(CommandKind::DeletePart, kDefaultPartId));
  EXPECT_EQ(t.d.activePart, t.parts[1]);
}

}  // namespace
}  // namespace dulko::doc
