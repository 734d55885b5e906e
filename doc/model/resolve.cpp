#include "doc/model/resolve.h"

#include "doc/model/document.h"
#include "sketch/regions.h"

namespace dulko::doc {
namespace {

Error lost(const char* message) { return makeError(ErrorCode::LostReference, message); }

Error wrongKind(const char* message) { return makeError(ErrorCode::WrongFeatureKind, message); }

}  // namespace

// Only the document's records are read: a face or edge reference resolves while its feature
// makes a body, whichever face of that body its name matches later.
Result<ResolvedRef, Error> Document::resolve(const Ref& ref) const {
  switch (ref.anchorKind) {
    case AnchorKind::plane: {
      if (ref.anchor == kNoId) return lost("that plane does not exist");
      // Origin planes of every part count, not only the active part's.
      if (partOwningPlane(ref.anchor) != nullptr) return ResolvedRef{ResolvedKind::plane, ref.anchor};
      const Feature* f = feature(ref.anchor);
      if (f == nullptr || f->kind != FeatureKind::plane) return lost("that plane does not exist");
      return ResolvedRef{ResolvedKind::plane, ref.anchor};
    }
    case AnchorKind::feature: {
      const Feature* f = feature(ref.anchor);
      if (f == nullptr) return lost("the referenced feature is gone");
      switch (ref.selector) {
        case Selector::faceIndex:
          if (!f->bodyOperation()) return wrongKind("a sketch's host face must belong to a body");
          break;
        case Selector::edgeIndex:
          if (!f->bodyOperation()) return wrongKind("a fillet's edge must belong to a body");
          break;
        case Selector::profileIndex: {
          const SketchPayload* s = f->sketch();
          if (s == nullptr) return wrongKind("a profile must come from a sketch");
          auto match = sketch::matchRegion(*s, ref.profileEntities, ref.selectorIndex);
          if (!match) return *match.error;
          return ResolvedRef{ResolvedKind::feature, ref.anchor, static_cast<std::uint32_t>(match->index),
                             !match->exact};
        }
        default:  // whole, or a selector value no writer makes
          break;
      }
      return ResolvedRef{ResolvedKind::feature, ref.anchor, ref.selectorIndex};
    }
    case AnchorKind::sketchEntity:
      if (sketchOwningCurve(ref.anchor) == nullptr) return lost("that sketch curve does not exist");
      return ResolvedRef{ResolvedKind::sketchCurve, ref.anchor};
    default:
      return lost("reference points nowhere");
  }
}

}  // namespace dulko::doc
