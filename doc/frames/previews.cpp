// Previews: what a pattern, mirror, fillet or chamfer would look like, checked the way its
// command checks it; nothing in the document changes.
#include <set>

#include "doc/model/document.h"
#include "doc/frames/frame_session.h"
#include "doc/frames/frames.h"

namespace dulko::doc {

namespace {

// Only the first seed is looked at. The answer is kNoId when there is none or its feature is gone.
Id partOfFirstSeed(const Document& doc, const std::vector<Id>& seeds) {
  const Feature* f = seeds.empty() ? nullptr : doc.feature(seeds.front());
  return f ? f->part : kNoId;
}

}  // namespace

// Gives one world placement for each copy, row by row, leaving out the seeds' own place: 3 columns
// and 2 rows give 5 frames. Any failure returns its error and no partial list.
Result<std::vector<Frame>> Document::patternPreviewGrid(const std::vector<Id>& seeds, bool bodies,
                                                        const std::string& count, const std::string& stepX,
                                                        const std::string& stepY, const std::string& stepZ,
                                                        const std::string& countV, const std::string& stepVX,
                                                        const std::string& stepVY, const std::string& stepVZ) const {
  SessionScope scope(*this);
  auto checked = checkPatternSeeds(seeds, bodies, "pattern");
  if (!checked) return *checked.error;
  auto columns = symbols.evaluateText(count, expr::Unit::Number);
  if (!columns) return *columns.error;
  auto rows = symbols.evaluateText(countV, expr::Unit::Number);
  if (!rows) return *rows.error;
  auto counts = patternCountsFrom(columns->value, rows->value);
  if (!counts) return *counts.error;
  // Evaluated in the order the commands evaluate them, so the first error is the same.
  const std::string* texts[6] = {&stepX, &stepVX, &stepY, &stepVY, &stepZ, &stepVZ};
  double steps[6];
  for (int k = 0; k < 6; ++k) {
    auto v = symbols.evaluateText(*texts[k], expr::Unit::Length);
    if (!v) return *v.error;
    // Even slots hold the column steps for X, Y and Z, odd slots the row steps; the offset sum
    // below relies on this interleaving.
    steps[k] = v->value;
  }
  const Id part = partOfFirstSeed(*this, seeds);
  std::vector<Frame> frames;
  for (std::uint32_t row = 0; row < counts->second; ++row) {
    for (std::uint32_t column = 0; column < counts->first; ++column) {
      if (row == 0 && column == 0) continue;
      double offset[3];
      // With stepX 10, stepVY 5 and the other steps zero, column 2 of row 1 is offset by (20, 5,
      // 0).
      for (int k = 0; k < 3; ++k) offset[k] = column * steps[2 * k] + row * steps[2 * k + 1];
      const double noTurn[3] = {0, 0, 0};
      // The steps run along the part's own axes, so the shift goes through partLocalPlacement to
      // follow a moved or turned part.
      auto placed = partLocalPlacement(part, composedFrame(Frame{}, offset, noTurn));
      if (!placed) return *placed.error;
      frames.push_back(*placed);
    }
  }
  return frames;
}

Result<std::vector<Frame>> Document::patternPreviewCircular(const std::vector<Id>& seeds, bool bodies,
                                                            const std::string& count, const Ref& axis,
                                                            const std::string& angle) const {
  SessionScope scope(*this);
  auto checked = checkPatternSeeds(seeds, bodies, "pattern");
  if (!checked) return *checked.error;
  auto axisChecked = checkPatternAxis(axis);
  if (!axisChecked) return *axisChecked.error;
  auto n = symbols.evaluateText(count, expr::Unit::Number);
  if (!n) return *n.error;
  // The count goes through the same check as a grid's, as a single row.
  auto counts = patternCountsFrom(n->value, 1);
  if (!counts) return *counts.error;
  auto line = patternAxisWorld(axis);
  if (!line) return *line.error;
  auto step = symbols.evaluateText(angle, expr::Unit::Angle);
  if (!step) return *step.error;
  std::vector<Frame> frames;
  // Starts at 1 because copy 0 is the seed itself. The angle is the step between neighbours, not
  // the whole span: a count of 4 at 90 degrees gives turns of 90, 180 and 270.
  for (std::uint32_t i = 1; i < counts->first; ++i) {
    frames.push_back(axisPlacement(line->point, line->direction, i * step->value));
  }
  return frames;
}

Result<std::vector<Frame>> Document::mirrorPreview(const std::vector<Id>& seeds, bool bodies, const Ref& plane) const {
  SessionScope scope(*this);
  auto checked = checkPatternSeeds(seeds, bodies, "mirror");
  if (!checked) return *checked.error;
  auto side = checkPlaneSide(plane, PlaneSideUse::MirrorPlane);
  if (!side) return *side.error;
  // A local payload carries the checked side to mirrorPlacement; it is not stored in the document.
  MirrorPayload mirror;
  mirror.plane = *side;
  auto reflection = mirrorPlacement(mirror, features.size());
  if (!reflection) return *reflection.error;
  return std::vector<Frame>{*reflection};
}

// Returns the evaluated size, not a shape. The picks are checked before the size, so a bad edge is
// reported ahead of a bad expression.
Result<double> Document::bevelPreview(Id body, const std::vector<std::uint32_t>& edges, const std::string& size,
                                      bool chamfer) const {
  SessionScope scope(*this);
  const char* what = chamfer ? "chamfer" : "fillet";
  if (edges.empty()) {
    return invalidArgument(std::string("a ") + what + (chamfer ? " bevels" : " rounds") + " at least one edge");
  }
  const Feature* f = feature(body);
  if (!f) return notFound("body");
  if (!f->bodyOperation()) return makeError(ErrorCode::WrongFeatureKind, "'" + f->name + "' is not a body");
  auto active = checkFeatureInActivePart(*f);
  if (!active) return *active.error;
  // A set drops repeats, so a smaller size means a duplicate: 3, 5, 3 leaves two of three.
  if (std::set<std::uint32_t>(edges.begin(), edges.end()).size() != edges.size()) {
    return invalidArgument("that edge is picked twice");
  }
  for (std::uint32_t edge : edges) {
    // Called for its check alone; the stamped reference is dropped.
    auto picked = stampEdge(body, features.size(), edge, chamfer);
    if (!picked) return *picked.error;
  }
  auto value = symbols.evaluateText(size, expr::Unit::Length);
  if (!value) return *value.error;
  // Zero, negative sizes and NaN all fail this test and reach the error below.
  if (value->value > 0) return value->value;
  return invalidArgument(std::string("a ") + what + "'s " + (chamfer ? "distance" : "radius") + " is more than zero");
}

}  // namespace dulko::doc
