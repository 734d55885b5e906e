/*
 * Carries out the commands that create, redefine, rename or delete a symbol, and prepares the
 * inverse of each. Creation is handled first because there is no symbol to look up yet; the other
 * kinds need an existing subject. Those record the old state before touching the table, and the
 * record reaches the output only when the change has succeeded. Deletion first searches features,
 * parts and mates for an owner and refuses if it finds one.
 */
#include <string>
#include <utility>

#include "doc/model/document.h"
#include "doc/commands/interpreter.h"

namespace dulko::doc {
namespace {

// What stores `symbol` as its own value: "'" + a feature's display name + "'", else the same for
// a part's frame, else "a mate" for a relation offset; empty when nothing does.
std::string ownerOf(const Document& d, Id symbol) {
  std::vector<Id> owned;
  for (const Feature& f : d.features) {
    owned.clear();
    f.collectOwnedDimensions(owned);
    for (Id id : owned) {
      if (id == symbol) return "'" + f.displayName() + "'";
    }
  }
  for (const Part& p : d.parts) {
    for (Id id : {p.offsetX, p.offsetY, p.offsetZ, p.rotateX, p.rotateY, p.rotateZ}) {
      if (id == symbol) return "'" + p.name + "'";
    }
  }
  for (const Relation& r : d.relations) {
    if (r.offset == symbol) return "a mate";
  }
  return {};
}

}  // namespace

Result<Done, Error> Document::runSymbolCommand(const Command& command, RunOutput& out) {
  switch (command.kind) {
    case CommandKind::CreateParameter: {
      auto added = symbols.addParameter(command.name, command.expression, command.unit);
      if (!added) return *added.error;
      const Id id = *added;
      out.subject = id;
      out.mintedIds.push_back(id);
      out.inverse.kind = InverseKind::RemoveSymbol;
      out.inverse.subject = id;
      return Done{};
    }
    case CommandKind::CreateDimension: {
      auto id = mintDimension(command.expression, command.unit, out);
      if (!id) return *id.error;
      out.subject = *id;
      out.inverse.kind = InverseKind::RemoveSymbol;
      out.inverse.subject = *id;
      return Done{};
    }
    default: break;
  }

  // Creations have returned by now, so the subject must exist. A missing symbol is reported before
  // an unsupported kind is.
  const expr::Symbol* symbol = symbols.find(command.subject);
  if (symbol == nullptr) return notFound("symbol");
  Inverse inverse;
  inverse.subject = command.subject;
  switch (command.kind) {
    case CommandKind::SetParameterExpression:
    case CommandKind::SetDimensionExpression: {
      inverse.kind = InverseKind::RestoreDefinition;
      // The old definition has to be rendered before setDefinition replaces it.
      inverse.text = symbols.renderDefinition(command.subject);
      inverse.unit = symbol->unit;
      auto set = symbols.setDefinition(command.subject, command.expression);
      if (!set) return *set.error;
      break;
    }
    case CommandKind::RenameParameter: {
      inverse.kind = InverseKind::RestoreSymbolName;
      // Copied before the rename, while the record still holds the old name.
      inverse.name = symbol->name;
      auto renamed = symbols.rename(command.subject, command.name);
      if (!renamed) return *renamed.error;
      break;
    }
    case CommandKind::DeleteParameter:
    case CommandKind::DeleteDimension: {
      // A stored dimension must keep naming a symbol: its owner would be left with a dead id.
      std::string owner = ownerOf(*this, command.subject);
      if (!owner.empty()) {
        return makeError(ErrorCode::StillReferenced,
                         "'" + symbol->name + "' belongs to " + owner + " — change or delete that instead");
      }
      // Everything is read while the symbol still exists, as the pointer must not be used after
      // the removal. The symbol's own kind picks the restore, so a parameter comes back as a
      // parameter even if the command was DeleteDimension.
      inverse.kind = symbol->kind == expr::SymbolKind::Parameter ? InverseKind::RestoreParameter
                                                                 : InverseKind::RestoreDimension;
      inverse.name = symbol->name;
      inverse.text = symbols.renderDefinition(command.subject);
      inverse.unit = symbol->unit;
      auto removed = symbols.remove(command.subject);
      if (!removed) return *removed.error;
      break;
    }
    default: return makeError(ErrorCode::InvalidArgument, "unknown command kind");
  }
  out.subject = command.subject;
  // The error returns above leave out.inverse untouched because the record is built in a local.
  out.inverse = std::move(inverse);
  return Done{};
}

}  // namespace dulko::doc
