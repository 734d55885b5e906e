#pragma once
// The feature command kinds, one function each, that the document's feature dispatch calls, and
// the course every new feature takes. Each kind checks its command in its fixed order before it
// changes anything; a new feature then gets its dimensions, its id, its name and its place at
// the end of the timeline.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/result.h"
#include "doc/model/document.h"

namespace dulko::doc::feature_kinds {

using Out = Document::RunOutput;

// Units of a grid pattern's eight texts: count, step x, y, z, second count, second step x, y, z.
inline constexpr std::array<expr::Unit, 8> kGridUnits = {expr::Unit::Number, expr::Unit::Length, expr::Unit::Length,
                                                         expr::Unit::Length, expr::Unit::Number, expr::Unit::Length,
                                                         expr::Unit::Length, expr::Unit::Length};
// Units of a circular pattern's two texts: count, angle.
inline constexpr std::array<expr::Unit, 2> kCircularUnits = {expr::Unit::Number, expr::Unit::Angle};

// One new feature on its way into the timeline. Its id stands first among the minted ids although
// it is drawn after its dimensions; a failure on the way removes the dimensions already made, the
// latest first.
class NewFeature {
 public:
  NewFeature(Document& d, Out& out);

  // A dimension from a text of the command, passed to the expression compiler as written.
  Result<Id, Error> dimension(const std::string& text, expr::Unit unit);
  // The feature's own id, drawn once all its dimensions exist.
  Result<Id, Error> id();
  // One more id the feature mints for itself, after its own id and dimensions.
  Result<Id, Error> extraId();
  // Names the feature, appends it to the active part and fills the output; undo removes the
  // feature and then the dimensions in `undoList` order.
  void finish(FeatureKind kind, Payload payload, std::vector<Id> undoList);

  const std::vector<Id>& dimensions() const { return dimensions_; }
  std::vector<Id> dimensionsLatestFirst() const { return {dimensions_.rbegin(), dimensions_.rend()}; }

 private:
  Error dropDimensions(Error error);

  Document& d_;
  Out& out_;
  Id id_ = kNoId;
  std::vector<Id> dimensions_;
};

// The six placement dimensions of a datum plane or a move from the command's texts: offsets
// along x, y and z (lengths), then turns about x, y and z (angles).
template <class Placed>
Result<Done, Error> placementDimensions(NewFeature& made, const std::vector<std::string>& texts, Placed& p) {
  Id* placement[] = {&p.offsetX, &p.offsetY, &p.offsetZ, &p.rotateX, &p.rotateY, &p.rotateZ};
  for (std::size_t k = 0; k < 6; ++k) {
    auto dimension = made.dimension(texts[k], k < 3 ? expr::Unit::Length : expr::Unit::Angle);
    if (!dimension) return *dimension.error;
    *placement[k] = *dimension;
  }
  return Done{};
}

// Shared checks and conversions.
inline Error invalid(std::string message) { return makeError(ErrorCode::InvalidArgument, std::move(message)); }
// The feature that makes the body `subject`: "no such body", then "'<name>' is not a body",
// quoting the display name or the minted name as the kind's messages do.
Result<const Feature*, Error> bodyFeature(const Document& d, Id subject, bool quoteDisplayName);
// An origin plane of some part, or a datum plane feature.
bool isDatumPlane(const Document& d, Id plane);
// Bare ids as whole-feature references, in order.
std::vector<Ref> wholeRefs(const std::vector<Id>& ids);
// The profiles as given, each profile-index reference stamped with its region's entities.
std::vector<Ref> stampedProfiles(const Document& d, const std::vector<Ref>& profiles);
// Whether some value occurs twice.
bool hasRepeat(const std::vector<Id>& ids);
// A face or edge ordinal for the geometry layer; a value no 32-bit ordinal can hold names no face
// or edge, and the pick then refuses it.
std::uint32_t ordinal(Id value);
// File names of imports and canvases are labels: "<whose> file name is a name, not a path", then
// "<whose> file name is longer than 255 characters".
Result<Done, Error> checkFileName(const std::string& name, const char* whose);
// Whether the borrowed asset library holds the digest; without a library nothing is stored.
bool hasAsset(const Document& d, const std::string& digest);

// Extrude, revolve, sweep and thread.
Result<Done, Error> extrude(Document& d, const Command& c, Out& out);
Result<Done, Error> revolve(Document& d, const Command& c, Out& out);
Result<Done, Error> sweep(Document& d, const Command& c, Out& out);
Result<Done, Error> thread(Document& d, const Command& c, Out& out);

// Datum planes.
Result<Done, Error> plane(Document& d, const Command& c, Out& out);
Result<Done, Error> planeAlongPath(Document& d, const Command& c, Out& out);
Result<Done, Error> planeBetween(Document& d, const Command& c, Out& out);

// Fillet, chamfer, shell, combine, move, copy and remove.
Result<Done, Error> bevel(Document& d, const Command& c, Out& out);
Result<Done, Error> shell(Document& d, const Command& c, Out& out);
Result<Done, Error> combine(Document& d, const Command& c, Out& out);
Result<Done, Error> transform(Document& d, const Command& c, Out& out);
Result<Done, Error> remove(Document& d, const Command& c, Out& out);

// Patterns and mirror.
Result<Done, Error> pattern(Document& d, const Command& c, Out& out);
Result<Done, Error> mirror(Document& d, const Command& c, Out& out);

// Import, paste and canvas.
Result<Done, Error> importAsset(Document& d, const Command& c, Out& out);
Result<Done, Error> paste(Document& d, const Command& c, Out& out);
Result<Done, Error> canvas(Document& d, const Command& c, Out& out);

// Feature edits.
Result<Done, Error> deleteFeature(Document& d, const Command& c, Out& out);
Result<Done, Error> setSuppressed(Document& d, const Command& c, Out& out);
Result<Done, Error> renameBody(Document& d, const Command& c, Out& out);
Result<Done, Error> setMaterial(Document& d, const Command& c, Out& out);
Result<Done, Error> renameFeature(Document& d, const Command& c, Out& out);

}  // namespace dulko::doc::feature_kinds
