#pragma once
// The part, duplicate, relation, accept and re-host command kinds, one function each, that the
// document's part dispatch calls. Each checks its command in its fixed order before it changes
// anything.
#include <string>
#include <vector>

#include "core/error.h"
#include "core/result.h"
#include "doc/model/document.h"

namespace dulko::doc::part_kinds {

using Out = Document::RunOutput;

inline Error invalid(std::string message) { return makeError(ErrorCode::InvalidArgument, std::move(message)); }

// A dimension as undo re-creates it, its text rendered with the names current now; an id that
// names no symbol gives an empty name and text and the unit length.
SavedSymbol savedDimension(const Document& d, Id id);

// Removes the listed dimensions, each only once no symbol uses it any more and always the
// earliest listed such one next, appending each removed one to `saved`; an id that names no
// symbol is dropped without an entry. Stops when none of those left can go.
void removeInUseOrder(Document& d, const std::vector<Id>& listed, std::vector<SavedSymbol>& saved);

// Parts.
Result<Done, Error> createPart(Document& d, Out& out);
Result<Done, Error> renamePart(Document& d, const Command& c, Out& out);
Result<Done, Error> deletePart(Document& d, const Command& c, Out& out);
Result<Done, Error> activatePart(Document& d, const Command& c, Out& out);
Result<Done, Error> setPartFrame(Document& d, const Command& c, Out& out);
Result<Done, Error> duplicatePart(Document& d, const Command& c, Out& out);

// Relations.
Result<Done, Error> createMate(Document& d, const Command& c, Out& out);
Result<Done, Error> deleteRelation(Document& d, const Command& c, Out& out);
Result<Done, Error> setRelationSuppressed(Document& d, const Command& c, Out& out);
Result<Done, Error> setRelationOffset(Document& d, const Command& c, Out& out);

// Picks taken again from what is built now.
Result<Done, Error> acceptProfile(Document& d, const Command& c, Out& out);
Result<Done, Error> acceptFace(Document& d, const Command& c, Out& out);
Result<Done, Error> acceptEdge(Document& d, const Command& c, Out& out);

// Moving a sketch to another host.
Result<Done, Error> setSketchPlane(Document& d, const Command& c, Out& out);
Result<Done, Error> setSketchFace(Document& d, const Command& c, Out& out);

}  // namespace dulko::doc::part_kinds
