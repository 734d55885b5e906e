// Edits of a feature already in the timeline: delete it, suppress it, give it a label, and name
// or colour its body. The interpreter's guard has refused a feature of another part already.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "doc/commands/feature_kinds.h"

namespace dulko::doc::feature_kinds {
namespace {

// A feature that makes or changes a body; rename body and body material accept a combine too.
Result<Feature*, Error> commandBody(Document& d, Id subject) {
  auto body = bodyFeature(d, subject, true);
  if (!body) return *body.error;
  return d.findFeature(subject);
}

}  // namespace

Result<Done, Error> deleteFeature(Document& d, const Command& c, Out& out) {
  const std::size_t index = d.featureIndexOf(c.subject);
  if (index == d.features.size()) return Document::notFound("feature");
  const Feature& doomed = d.features[index];

  std::vector<Id> owned;
  doomed.collectOwnedDimensions(owned);
  // Dimensions used only among themselves go together; one used from outside keeps the feature.
  for (Id dimension : owned) {
    for (Id user : d.symbols.dependents(dimension)) {
      if (std::find(owned.begin(), owned.end(), user) == owned.end()) {
        return makeError(ErrorCode::StillReferenced,
                         "'" + d.symbols.nameOf(dimension) + "' is used by another expression");
      }
    }
  }

  Inverse& inverse = out.inverse;
  inverse.kind = InverseKind::RestoreFeature;
  inverse.subject = c.subject;
  inverse.feature = doomed;
  inverse.index = index;
  // Each removed dimension is one no symbol uses any more, so its users are gone before it and
  // every removal succeeds; undo re-creates them last to first.
  std::vector<Id> left = std::move(owned);
  for (auto free = left.begin(); free != left.end();) {
    if (!d.symbols.dependents(*free).empty()) {
      ++free;
      continue;
    }
    if (const expr::Symbol* symbol = d.symbols.find(*free)) {
      inverse.savedSymbols.push_back(SavedSymbol{*free, symbol->name, d.symbols.renderDefinition(*free), symbol->unit,
                                                 expr::SymbolKind::Dimension});
      (void)d.symbols.remove(*free);
    }
    left.erase(free);
    free = left.begin();
  }

  d.noteLeaving(d.features[index]);
  d.features.erase(d.features.begin() + static_cast<std::ptrdiff_t>(index));
  d.noteFeaturesChanged();
  d.reevaluate = true;
  // A part's rollback or the sketch scope naming the feature stay: undo gives the feature back
  // under the same id, and regeneration skips a marker that names nothing.
  d.failDependentsOf(c.subject, inverse.states);
  out.subject = c.subject;
  return Done{};
}

Result<Done, Error> setSuppressed(Document& d, const Command& c, Out& out) {
  Feature* f = d.findFeature(c.subject);
  if (f == nullptr) return Document::notFound("feature");
  out.inverse.kind = InverseKind::RestoreSuppressed;
  out.inverse.subject = f->id;
  out.inverse.flag = f->suppressed;
  f->suppressed = c.flag;
  out.subject = f->id;
  return Done{};
}

Result<Done, Error> renameBody(Document& d, const Command& c, Out& out) {
  auto body = commandBody(d, c.subject);
  if (!body) return *body.error;
  Feature& f = **body;
  out.inverse.kind = InverseKind::RestoreBodyName;
  out.inverse.subject = f.id;
  out.inverse.name = std::exchange(f.bodyName, c.name);
  out.subject = f.id;
  return Done{};
}

Result<Done, Error> setMaterial(Document& d, const Command& c, Out& out) {
  auto body = commandBody(d, c.subject);
  if (!body) return *body.error;
  // Clearing the material ignores the colour given with it.
  if (!c.name.empty() && c.rgb > 0xFFFFFFu) return invalid("a material's colour is six hex digits, 000000 to ffffff");
  Feature& f = **body;
  out.inverse.kind = InverseKind::RestoreMaterial;
  out.inverse.subject = f.id;
  out.inverse.name = std::exchange(f.materialName, c.name);
  out.inverse.rgb = std::exchange(f.materialRgb, c.name.empty() ? 0u : c.rgb);
  out.subject = f.id;
  return Done{};
}

Result<Done, Error> renameFeature(Document& d, const Command& c, Out& out) {
  Feature* f = d.findFeature(c.subject);
  if (f == nullptr) return Document::notFound("feature");
  out.inverse.kind = InverseKind::RestoreLabel;
  out.inverse.subject = f->id;
  out.inverse.name = std::exchange(f->label, c.name);
  out.subject = f->id;
  return Done{};
}

}  // namespace dulko::doc::feature_kinds
