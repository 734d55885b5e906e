// Part commands: create, rename, delete, activate and place a part by its frame.
#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/commands/part_kinds.h"

namespace dulko::doc::part_kinds {
namespace {

// The pointer leads into d.parts, as deletePart's index arithmetic relies on, so it must not be
// used after parts are added or erased.
Result<Part*, Error> commandPart(Document& d, Id subject) {
  Part* p = d.findPartRecord(subject);
  if (p == nullptr) return Document::notFound("part");
  return p;
}

// This order is shared by frameUnit, by the six expressions of setPartFrame and by the symbols it
// saves; they must change together.
std::array<Id*, 6> frameMembers(Part& p) {
  return {&p.offsetX, &p.offsetY, &p.offsetZ, &p.rotateX, &p.rotateY, &p.rotateZ};
}

// Indices 0 to 2 are the offsets and 3 to 5 the rotations, as frameMembers lists them.
expr::Unit frameUnit(std::size_t i) { return i < 3 ? expr::Unit::Length : expr::Unit::Angle; }

// Either end is enough, so a relation goes when one of its two parts is deleted. The ends are
// resolved through the document, so ask while the part and its features are still there.
bool touches(const Document& d, const Relation& r, Id part) {
  return d.partOfAnchor(r.moved) == part || d.partOfAnchor(r.fixed) == part;
}

}  // namespace

// The ids come out as part, XY, XZ, YZ, the same order duplicatePart uses. The part joins the
// document after the last draw, so a failed draw adds no part.
Result<Done, Error> createPart(Document& d, Out& out) {
  Part p;
  for (Id* id : {&p.id, &p.planeXY, &p.planeXZ, &p.planeYZ}) {
    auto drawn = d.mintNext(out);
    if (!drawn) return *drawn.error;
    *id = *drawn;
  }
  p.name = d.mintPartName();
  out.subject = p.id;
  out.mintedName = p.name;
  out.inverse.kind = InverseKind::RemovePart;
  out.inverse.subject = p.id;
  d.parts.push_back(std::move(p));
  return Done{};
}

Result<Done, Error> renamePart(Document& d, const Command& c, Out& out) {
  auto p = commandPart(d, c.subject);
  if (!p) return *p.error;
  if (c.name.empty()) return invalid("a part needs a name");
  out.inverse.kind = InverseKind::RestorePartName;
  out.inverse.subject = c.subject;
  // One step writes the new name and keeps the old one for undo.
  out.inverse.name = std::exchange((*p)->name, c.name);
  out.subject = c.subject;
  return Done{};
}

// Every refusal comes before the first change. After that each thing is copied into the inverse
// before it is removed: relations, features, dimensions, and last the part itself.
Result<Done, Error> deletePart(Document& d, const Command& c, Out& out) {
  auto found = commandPart(d, c.subject);
  if (!found) return *found.error;
  if (d.parts.size() < 2) return invalid("the last part cannot be deleted — a document always has at least one");
  const Id partId = c.subject;

  // Its own dimensions: those of its features, its frame, and the offsets of its mates.
  std::vector<Id> owned;
  for (const Feature& f : d.features) {
    if (f.part == partId) f.collectOwnedDimensions(owned);
  }
  for (Id* member : frameMembers(**found)) {
    if (*member != kNoId) owned.push_back(*member);
  }
  for (const Relation& r : d.relations) {
    if (r.offset != kNoId && touches(d, r, partId)) owned.push_back(r.offset);
  }
  const std::unordered_set<Id> ownedSet(owned.begin(), owned.end());
  // A user that is itself owned leaves with the part and does not block. With 5 and 6 owned, 6
  // using 5 is fine, but an outside 9 using 5 refuses the command.
  for (Id dimension : owned) {
    for (Id user : d.symbols.dependents(dimension)) {
      if (!ownedSet.contains(user)) {
        return makeError(ErrorCode::StillReferenced,
                         "'" + d.symbols.nameOf(dimension) + "' is used by another expression");
      }
    }
  }

  Inverse& inverse = out.inverse;
  inverse.kind = InverseKind::RestorePart;
  inverse.subject = partId;
  // Copied whole while its frame still names its dimensions, so undo has their ids.
  inverse.part = **found;
  inverse.activePart = d.activePart;

  // Last to first, so that each saved index is the one the item had; undo inserts them back
  // first to last.
  for (std::size_t i = d.relations.size(); i-- > 0;) {
    if (touches(d, d.relations[i], partId)) inverse.relations.push_back({i, d.relations[i]});
  }
  // Relations go before the features, because touches finds an anchor's part through the document.
  std::erase_if(d.relations, [&](const Relation& r) { return touches(d, r, partId); });

  // Pointer distance from the start of the list gives the part's position; it holds because
  // d.parts has not changed yet.
  inverse.index = static_cast<std::uint64_t>(*found - d.parts.data());

  for (std::size_t i = d.features.size(); i-- > 0;) {
    if (d.features[i].part != partId) continue;
    d.noteLeaving(d.features[i]);
    inverse.features.push_back({i, d.features[i]});
  }
  // A part without features leaves the reevaluate flag as it was.
  if (!inverse.features.empty()) {
    std::erase_if(d.features, [partId](const Feature& f) { return f.part == partId; });
    d.reevaluate = true;
  }

  // The check above left only users within the list. If 6 uses 5, then 6 is removed and saved
  // first, so the saved list read backwards has 5 ready before 6 needs it.
  removeInUseOrder(d, owned, inverse.savedSymbols);

  // From here on the found pointer no longer stands for the deleted part; partId is used instead.
  d.parts.erase(d.parts.begin() + static_cast<std::ptrdiff_t>(inverse.index));
  if (d.activePart == partId) {
    // The check for at least two parts guarantees a front element. Of remaining parts 4, 9 and 2,
    // part 2 becomes active.
    Id smallest = d.parts.front().id;
    for (const Part& p : d.parts) smallest = std::min(smallest, p.id);
    d.activePart = smallest;
  }
  out.subject = partId;
  return Done{};
}

// Activating the active part is refused rather than recorded as a change that does nothing. The
// inverse's subject is the previously active part, while the output's is the new one.
Result<Done, Error> activatePart(Document& d, const Command& c, Out& out) {
  auto p = commandPart(d, c.subject);
  if (!p) return *p.error;
  if (d.activePart == c.subject) return invalid("that part is already active");
  out.inverse.kind = InverseKind::RestoreActivePart;
  out.inverse.subject = std::exchange(d.activePart, c.subject);
  out.subject = c.subject;
  return Done{};
}

// A part that already has a frame keeps its six dimensions and gets new definitions for them;
// otherwise six dimensions are minted. Both ways take all six expressions or none.
Result<Done, Error> setPartFrame(Document& d, const Command& c, Out& out) {
  auto found = commandPart(d, c.subject);
  if (!found) return *found.error;
  if (c.expressions.size() != 6) return invalid("a part frame takes six placement expressions");
  Part& p = **found;
  const std::array<Id*, 6> members = frameMembers(p);
  Inverse& inverse = out.inverse;
  inverse.kind = InverseKind::RestorePartFrame;
  inverse.subject = c.subject;

  if (p.hasFrame()) {
    // All six texts are saved before the first is overwritten, since they serve the rollback below
    // as well as undo.
    for (Id* member : members) inverse.savedSymbols.push_back(savedDimension(d, *member));
    for (std::size_t i = 0; i < members.size(); ++i) {
      auto set = d.symbols.setDefinition(*members[i], c.expressions[i]);
      if (set) continue;
      // A failure at index 3 puts back 2, 1 and 0, retracing the changes in reverse.
      for (std::size_t k = i; k-- > 0;) (void)d.symbols.setDefinition(*members[k], inverse.savedSymbols[k].text);
      return *set.error;
    }
    out.subject = c.subject;
    return Done{};
  }

  // The ids stay in this list until all six exist, so a failure leaves the part without a frame
  // rather than with half of one.
  std::vector<Id> created;
  for (std::size_t i = 0; i < members.size(); ++i) {
    auto made = d.mintDimension(c.expressions[i], frameUnit(i), out);
    if (!made) {
      d.dropCreatedDimensions(created);
      return *made.error;
    }
    created.push_back(*made);
  }
  for (std::size_t i = 0; i < members.size(); ++i) *members[i] = created[i];
  // Set on this path only, which tells a frame made here from one whose earlier texts are to be
  // restored.
  inverse.flag = true;
  // Reversed, so that a dimension using an earlier one comes before it: 20 to 25 are listed as 25
  // down to 20.
  inverse.createdSymbols.assign(created.rbegin(), created.rend());
  out.subject = c.subject;
  return Done{};
}

}  // namespace dulko::doc::part_kinds
