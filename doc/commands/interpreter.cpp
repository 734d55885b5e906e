/*
 * Runs one command against a document: it looks up the kind, makes the checks common to all kinds,
 * and calls the member that handles the kind's group. The handler changes the document and fills a
 * RunOutput with the ids and names it minted and the inverse for undo. The minting helpers here
 * append to that same output, so the order of the calls is the order of the ids in it. run undoes
 * nothing when a handler fails, which is why the helpers that drop dimensions stand beside those
 * that make them.
 */
#include "doc/commands/interpreter.h"

#include <array>
#include <utility>

#include "core/utf8_text.h"
#include "doc/commands/command_kinds.h"
#include "doc/model/document.h"

namespace dulko::doc {
namespace {

// The member that runs each group of kinds, indexed by `KindGroup`.
using GroupHandler = Result<Done, Error> (Document::*)(const Command&, Document::RunOutput&);

// run reads only the handler, by index; the group in each row is there so that the check below can
// compare it with the row's position.
constexpr std::array<std::pair<KindGroup, GroupHandler>, kKindGroupCount> kGroupHandlers = {{
    {KindGroup::symbols, &Document::runSymbolCommand},
    {KindGroup::sketch, &Document::runSketchCommand},
    {KindGroup::sketchTools, &Document::runSketchToolCommand},
    {KindGroup::features, &Document::runFeatureCommand},
    {KindGroup::parts, &Document::runPartCommand},
}};

// A missing row leaves a trailing entry with group 0, which fails the order check.
constexpr bool handlersInGroupOrder() {
  for (std::size_t i = 0; i < kGroupHandlers.size(); ++i) {
    if (static_cast<std::size_t>(kGroupHandlers[i].first) != i) return false;
  }
  return true;
}
static_assert(handlersInGroupOrder(), "every kind group needs its handler, in KindGroup order");

// What the user calls the command's `name`.
const char* nameWord(CommandKind kind) {
  switch (kind) {
    case CommandKind::SetBodyMaterial: return "the material name";
    case CommandKind::RenameBody: return "the body name";
    case CommandKind::RenamePart: return "the part name";
    case CommandKind::RenameFeature: return "the feature name";
    default: return "the name";
  }
}

// Every text a command carries is stored, saved and shown as it is given: a byte that is not
// UTF-8 would make the saved document no JSON text. One check here serves C callers and
// scripts alike.
Result<Done, Error> checkTextsAreUtf8(const Command& c) {
  // When several texts are bad, the first in this order is the one reported; the expressions list
  // comes after them all.
  const std::pair<const std::string*, const char*> texts[] = {
      {&c.name, nameWord(c.kind)}, {&c.textContent, "the text"}, {&c.font, "the font key"},
      {&c.fileName, "the file name"}, {&c.expression, "the expression"}, {&c.expression2, "the expression"},
      {&c.source, "the source digest"}, {&c.asset, "the asset digest"}};
  auto refuse = [](const std::string& text, const char* what) {
    return makeError(ErrorCode::InvalidArgument,
                     std::string(what) + " " + notUtf8(text) + " — write the text in UTF-8");
  };
  for (const auto& [text, what] : texts) {
    if (!isUtf8(*text)) return refuse(*text, what);
  }
  for (const std::string& text : c.expressions) {
    if (!isUtf8(text)) return refuse(text, "the expression");
  }
  return Done{};
}

}  // namespace

// The feature's own id must stay first: duplicatePart has already mapped it and starts reading at
// index 1.
void collectMinted(const Feature& feature, std::vector<Id>& out) {
  out.push_back(feature.id);
  if (const SketchPayload* s = feature.sketch()) {
    auto ids = [&out](const auto& items) {
      for (const auto& item : items) out.push_back(item.id);
    };
    ids(s->points);
    ids(s->lines);
    ids(s->arcs);
    ids(s->circles);
    ids(s->cubics);
    // Texts cannot go through the lambda above, because their glyphs are bare ids. Text 20 with
    // glyphs 21 and 22 gives 20, 21, 22.
    for (const SketchText& t : s->texts) {
      out.push_back(t.id);
      out.insert(out.end(), t.glyphs.begin(), t.glyphs.end());
    }
    ids(s->constraints);
  } else if (const auto* bevel = std::get_if<BevelPayload>(&feature.payload)) {
    out.insert(out.end(), bevel->flats.begin(), bevel->flats.end());
  }
}

// The checks here come before the handler, so a command they refuse leaves the document untouched.
// On failure the caller gets the error alone, and the partly filled output is discarded.
Result<Document::RunOutput, Error> Document::run(const Command& command) {
  const CommandKindInfo* info = commandKindInfo(command.kind);
  if (info == nullptr) return makeError(ErrorCode::InvalidArgument, "unknown command kind");
  if (auto texts = checkTextsAreUtf8(command); !texts) return *texts.error;
  if (info->activePartOnly && command.subject != kNoId) {
    // A subject that is no feature, such as a part or an unknown id, passes here and is left to
    // the handler.
    if (const Feature* f = feature(command.subject)) {
      auto inPart = checkFeatureInActivePart(*f);
      if (!inPart) return *inPart.error;
    }
  }
  RunOutput out;
  // Taken before the handler draws an id, so it marks where the counter stood when this command
  // began.
  freshFloor_ = nextId;
  const GroupHandler handler = kGroupHandlers[static_cast<std::size_t>(info->group)].second;
  Result<Done, Error> done = (this->*handler)(command, out);
  if (!done) return *done.error;
  return out;
}

Result<Id, Error> Document::mintId() { return dulko::mintNextId(nextId); }

Result<Id, Error> Document::mintNext(RunOutput& out) {
  auto id = mintId();
  if (id) out.mintedIds.push_back(*id);
  return id;
}

// Puts a dimension back under its recorded id and name when both are given; with either missing it
// makes a new one. nameOut is written only on success.
Result<Id, Error> Document::makeDimension(const std::string& expression, expr::Unit unit, Id recorded,
                                          const std::string* recordedName, std::string& nameOut) {
  if (recorded != kNoId && recordedName != nullptr) {
    auto restored = symbols.restoreDimension(recorded, *recordedName, expression, unit);
    if (!restored) return *restored.error;
    nameOut = *recordedName;
    return recorded;
  }
  auto added = symbols.addDimension(expression, unit);
  if (!added) return *added.error;
  nameOut = symbols.nameOf(*added);
  return *added;
}

// The two lists grow together here, but mintedIds also takes ids that are no dimensions, so a
// position in one need not match the other.
Result<Id, Error> Document::mintDimension(const std::string& expression, expr::Unit unit, RunOutput& out) {
  std::string name;
  auto id = makeDimension(expression, unit, kNoId, nullptr, name);
  if (!id) return id;
  out.mintedIds.push_back(*id);
  out.mintedSymbolNames.push_back(std::move(name));
  return id;
}

// Uses the counter, then advances it: at 3 it gives "Part 3" and leaves 4. createPart and
// duplicatePart call it after their last step that can fail, so a refused command uses up no
// number.
std::string Document::mintPartName() {
  std::string name("Part ");
  name += std::to_string(counters.part++);
  return name;
}

// Goes from last to first, so that a dimension written in terms of an earlier one is gone before
// the earlier one's turn.
void Document::dropCreatedDimensions(const std::vector<Id>& ids) {
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) (void)symbols.remove(*it);
}

// For a dimension the caller has just made: it is removed before the error is built, so the
// refusal does not leave it behind.
Error Document::refuseDegenerateDimension(Id dimension, std::string message) {
  (void)symbols.remove(dimension);
  return makeError(ErrorCode::SolverDegenerate, std::move(message));
}

// Equal anchors make two references the same, whatever else they carry; the one already listed
// stays as it is.
void Document::addRefOnce(std::vector<Ref>& list, const Ref& ref) {
  for (const Ref& r : list) {
    if (r.anchor == ref.anchor) return;
  }
  list.push_back(ref);
}

// Unlike in dropCreatedDimensions, the order says nothing about which copy uses which. If 13 uses
// 12, then 12 would still be in use when its turn came.
void Document::dropCopiedDimensions(const std::vector<Id>& ids) {
  // Emptied first, so copies that use each other can all be removed in copy order.
  for (Id id : ids) (void)symbols.setDefinition(id, "0");
  for (Id id : ids) (void)symbols.remove(id);
}

}  // namespace dulko::doc
