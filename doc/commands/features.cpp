// The dispatch of the feature commands and the course every new feature takes.
#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

#include "doc/commands/feature_kinds.h"

namespace dulko::doc {

namespace kinds = feature_kinds;

// Kinds that share a function, such as fillet and chamfer, hand over the whole command, whose kind
// still tells them apart. A kind without a case here changes nothing and reports success.
Result<Done, Error> Document::runFeatureCommand(const Command& c, RunOutput& out) {
  switch (c.kind) {
    case CommandKind::CreateExtrude: return kinds::extrude(*this, c, out);
    case CommandKind::CreateRevolve: return kinds::revolve(*this, c, out);
    case CommandKind::CreateSweep: return kinds::sweep(*this, c, out);
    case CommandKind::CreateThread: return kinds::thread(*this, c, out);
    case CommandKind::CreatePlane: return kinds::plane(*this, c, out);
    case CommandKind::CreatePlaneAlongPath: return kinds::planeAlongPath(*this, c, out);
    case CommandKind::CreatePlaneBetween: return kinds::planeBetween(*this, c, out);
    case CommandKind::CreateFillet:
    case CommandKind::CreateChamfer: return kinds::bevel(*this, c, out);
    case CommandKind::CreateShell: return kinds::shell(*this, c, out);
    case CommandKind::CreateCombine: return kinds::combine(*this, c, out);
    case CommandKind::CreateMove:
    case CommandKind::CreateCopy: return kinds::transform(*this, c, out);
    case CommandKind::CreateRemove: return kinds::remove(*this, c, out);
    case CommandKind::CreatePatternGrid:
    case CommandKind::CreatePatternCircular: return kinds::pattern(*this, c, out);
    case CommandKind::CreateMirror: return kinds::mirror(*this, c, out);
    case CommandKind::CreateImport: return kinds::importAsset(*this, c, out);
    case CommandKind::PasteBody: return kinds::paste(*this, c, out);
    case CommandKind::CreateCanvas: return kinds::canvas(*this, c, out);
    case CommandKind::DeleteFeature: return kinds::deleteFeature(*this, c, out);
    case CommandKind::SetFeatureSuppressed: return kinds::setSuppressed(*this, c, out);
    case CommandKind::RenameBody: return kinds::renameBody(*this, c, out);
    case CommandKind::SetBodyMaterial: return kinds::setMaterial(*this, c, out);
    case CommandKind::RenameFeature: return kinds::renameFeature(*this, c, out);
    default: break;
  }
  return Done{};
}

namespace feature_kinds {

// Leaves one empty slot at the front of the minted ids, because a feature's dimensions are usually
// minted before its own id is drawn. Dimensions 7 and 8 followed by feature id 9 give 9, 7, 8.
NewFeature::NewFeature(Document& d, Out& out) : d_(d), out_(out) {
  // The feature's place: position 0 of the minted ids, filled when its id is drawn.
  out_.mintedIds.assign(1, kNoId);
  out_.mintedSymbolNames.clear();
}

// mintDimension records the id and name in the output; the id is also kept in dimensions_, so that
// a later failure can take it out of the symbol table. If this one fails, those made before it are
// dropped.
Result<Id, Error> NewFeature::dimension(const std::string& text, expr::Unit unit) {
  auto made = d_.mintDimension(text, unit, out_);
  if (!made) return dropDimensions(*made.error);
  dimensions_.push_back(*made);
  return made;
}

// Draws with mintId rather than mintNext, which would append the id instead of filling the
// reserved front slot. It must succeed before finish, which reads id_.
Result<Id, Error> NewFeature::id() {
  auto drawn = d_.mintId();
  if (!drawn) return dropDimensions(*drawn.error);
  id_ = *drawn;
  out_.mintedIds[0] = id_;
  return drawn;
}

// For ids the feature needs besides its own; they follow whatever has been minted so far. A
// failure drops the dimensions, but nothing here winds the id counter back.
Result<Id, Error> NewFeature::extraId() {
  auto drawn = d_.mintNext(out_);
  if (!drawn) return dropDimensions(*drawn.error);
  return drawn;
}

// The last step: it has no way to report failure, so whatever can be refused must be settled
// before it. The new feature joins the active part, and undoList goes into the inverse in the
// order the caller gave.
void NewFeature::finish(FeatureKind kind, Payload payload, std::vector<Id> undoList) {
  Feature f;
  f.id = id_;
  f.kind = kind;
  f.name = d_.mintFeatureName(kind);
  f.part = d_.activePart;
  f.payload = std::move(payload);
  out_.subject = id_;
  // Copied before f is moved into the document below.
  out_.mintedName = f.name;
  out_.inverse.kind = InverseKind::RemoveFeature;
  out_.inverse.subject = id_;
  out_.inverse.createdSymbols = std::move(undoList);
  d_.features.push_back(std::move(f));
}

// Hands the error back so that a caller can clean up and return in one statement. Clearing the
// list keeps a second failure from removing the same ids again.
Error NewFeature::dropDimensions(Error error) {
  d_.dropCreatedDimensions(dimensions_);
  dimensions_.clear();
  return error;
}

// quoteDisplayName affects the wording of the refusal only, not which features are accepted.
Result<const Feature*, Error> bodyFeature(const Document& d, Id subject, bool quoteDisplayName) {
  const Feature* f = d.feature(subject);
  if (f == nullptr) return Document::notFound("body");
  if (!f->bodyOperation()) {
    return makeError(ErrorCode::WrongFeatureKind,
                     "'" + (quoteDisplayName ? f->displayName() : f->name) + "' is not a body");
  }
  return f;
}

// A datum plane is either one that a part owns or a feature of kind plane, so both places are
// asked.
bool isDatumPlane(const Document& d, Id plane) {
  if (plane == kNoId) return false;
  if (d.partOwningPlane(plane) != nullptr) return true;
  const Feature* f = d.feature(plane);
  return f != nullptr && f->kind == FeatureKind::plane;
}

std::vector<Ref> wholeRefs(const std::vector<Id>& ids) {
  std::vector<Ref> refs;
  refs.reserve(ids.size());
  for (Id id : ids) refs.push_back(wholeFeatureRef(id));
  return refs;
}

// Works on a copy, since stampProfile changes the reference it is given and the caller's list must
// stay as it was.
std::vector<Ref> stampedProfiles(const Document& d, const std::vector<Ref>& profiles) {
  std::vector<Ref> stamped = profiles;
  for (Ref& r : stamped) d.stampProfile(r);
  return stamped;
}

// insert reports false for an id already in the set: 4, 7, 4 stops at the third, and an empty list
// has no repeat.
bool hasRepeat(const std::vector<Id>& ids) {
  std::unordered_set<Id> seen;
  seen.reserve(ids.size());
  for (Id id : ids) {
    if (!seen.insert(id).second) return true;
  }
  return false;
}

// Saturates instead of wrapping: 4294967296 becomes 4294967295, where a bare cast would give 0.
std::uint32_t ordinal(Id value) {
  return static_cast<std::uint32_t>(std::min<Id>(value, std::numeric_limits<std::uint32_t>::max()));
}

// Both kinds of slash are refused on every platform. A name of 255 bytes passes and one of 256
// does not.
Result<Done, Error> checkFileName(const std::string& name, const char* whose) {
  constexpr std::size_t kLongest = 255;  // bytes
  if (name.find_first_of("/\\") != std::string::npos) {
    return invalid(std::string(whose) + " file name is a name, not a path");
  }
  if (name.size() > kLongest) {
    return invalid(std::string(whose) + " file name is longer than " + std::to_string(kLongest) + " characters");
  }
  return Done{};
}

// A document may have no asset store; then no digest counts as present.
bool hasAsset(const Document& d, const std::string& digest) { return d.assets != nullptr && d.assets->has(digest); }

}  // namespace feature_kinds

}  // namespace dulko::doc
