// The dispatch of the part, relation, accept and re-host commands, and the steps they share.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "doc/commands/part_kinds.h"

namespace dulko::doc {

namespace kinds = part_kinds;

Result<Done, Error> Document::runPartCommand(const Command& c, RunOutput& out) {
  switch (c.kind) {
    case CommandKind::CreatePart: return kinds::createPart(*this, out);
    case CommandKind::RenamePart: return kinds::renamePart(*this, c, out);
    case CommandKind::DeletePart: return kinds::deletePart(*this, c, out);
    case CommandKind::ActivatePart: return kinds::activatePart(*this, c, out);
    case CommandKind::SetPartFrame: return kinds::setPartFrame(*this, c, out);
    case CommandKind::DuplicatePart: return kinds::duplicatePart(*this, c, out);
    case CommandKind::CreateMate: return kinds::createMate(*this, c, out);
    case CommandKind::DeleteRelation: return kinds::deleteRelation(*this, c, out);
    case CommandKind::SetRelationSuppressed: return kinds::setRelationSuppressed(*this, c, out);
    case CommandKind::SetRelationOffset: return kinds::setRelationOffset(*this, c, out);
    case CommandKind::AcceptProfile: return kinds::acceptProfile(*this, c, out);
    case CommandKind::AcceptFace: return kinds::acceptFace(*this, c, out);
    case CommandKind::AcceptEdge: return kinds::acceptEdge(*this, c, out);
    case CommandKind::SetSketchPlane: return kinds::setSketchPlane(*this, c, out);
    case CommandKind::SetSketchFace: return kinds::setSketchFace(*this, c, out);
    default: break;
  }
  return Done{};
}

namespace part_kinds {

SavedSymbol savedDimension(const Document& d, Id id) {
  SavedSymbol saved{id, "", "", expr::Unit::Length, expr::SymbolKind::Dimension};
  if (const expr::Symbol* s = d.symbols.find(id)) {
    saved.name = s->name;
    saved.text = d.symbols.renderDefinition(id);
    saved.unit = s->unit;
  }
  return saved;
}

void removeInUseOrder(Document& d, const std::vector<Id>& listed, std::vector<SavedSymbol>& saved) {
  // Taking the earliest listed dimension that no symbol uses, again and again, is a topological
  // order with the smallest position first: a heap of the ready positions gives it without
  // searching the list again after each removal. `waiting` counts each one's remaining users.
  std::vector<Id> order;
  std::unordered_map<Id, std::size_t> at;
  for (Id id : listed) {
    if (at.emplace(id, order.size()).second) order.push_back(id);
  }
  std::vector<std::size_t> waiting(order.size(), 0);
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
  for (std::size_t i = 0; i < order.size(); ++i) {
    waiting[i] = d.symbols.dependents(order[i]).size();
    if (waiting[i] == 0) ready.push(i);
  }
  while (!ready.empty()) {
    const std::size_t i = ready.top();
    ready.pop();
    const expr::Symbol* s = d.symbols.find(order[i]);
    if (s == nullptr) continue;
    std::vector<Id> uses = s->expression.refs;
    std::sort(uses.begin(), uses.end());
    uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
    saved.push_back(savedDimension(d, order[i]));
    (void)d.symbols.remove(order[i]);
    for (Id used : uses) {
      auto it = at.find(used);
      if (it != at.end() && waiting[it->second] > 0 && --waiting[it->second] == 0) ready.push(it->second);
    }
  }
}

}  // namespace part_kinds

}  // namespace dulko::doc
