#pragma once
// Questions and edits on the items of one sketch that the sketch commands share: what an id is
// in a sketch, whether two curves meet at an end, what deleting an item takes with it, and the
// removal of items that keeps their old places for undo. Ids are unique within a document, so a
// search from the back finds the same item as one from the front; recent items are found first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/ids.h"
#include "doc/history/history_record.h"
#include "doc/records/sketch.h"
#include "expr/symbol_table.h"

namespace dulko::doc {

// What an id names in a sketch; the first list that holds it decides, in this order.
enum class SketchEntityKind : std::uint8_t { none = 0, point = 1, line = 2, arc = 3, circle = 4, cubic = 5, text = 6 };

SketchEntityKind entityKindIn(const Sketch& sketch, Id id);

// Removes the point, line, arc, circle, cubic, text or constraint with this id; false when the
// sketch holds none. Undo takes a command's items out with it.
bool removeSketchItem(Sketch& sketch, Id id);

// Whether an end of curve a is an end of curve b: a line's a and b, an arc's start and end, a
// cubic's p0 and p1. An id that is none of these has no ends.
bool shareAnEndpoint(const Sketch& sketch, Id a, Id b);

// The ids that deleting `entity` removes, `entity` first, each once: the curves, texts,
// constraints and dimensions that hang on it, and the points only removed curves used.
std::vector<Id> sweepFor(const Sketch& sketch, Id entity);

// Whether a line, arc, circle, cubic or text outside `removed` still uses `point`.
bool onASurvivingCurve(const Sketch& sketch, const std::vector<Id>& removed, Id point);

// Appends `id` unless it is 0 or already listed.
void mark(std::vector<Id>& ids, Id id);

// Removes the dimensions from the table, each only after those among them that use it, and keeps
// in `inverse` what undo gives back. A dimension the table does not hold is skipped.
void removeDimensions(expr::SymbolTable& symbols, const std::vector<Id>& dimensions, Inverse& inverse);

// The key an item is known by: its id, or for a distance or angle its dimension.
inline Id itemKey(const SketchPoint& x) { return x.id; }
inline Id itemKey(const SketchLine& x) { return x.id; }
inline Id itemKey(const SketchArc& x) { return x.id; }
inline Id itemKey(const SketchCircle& x) { return x.id; }
inline Id itemKey(const SketchCubic& x) { return x.id; }
inline Id itemKey(const SketchText& x) { return x.id; }
inline Id itemKey(const SketchConstraint& x) { return x.id; }
inline Id itemKey(const SketchDistance& x) { return x.dimension; }
inline Id itemKey(const SketchAngle& x) { return x.dimension; }

// The item with key `id`, or null.
template <class T>
const T* findItem(const std::vector<T>& items, Id id) {
  if (id == kNoId) return nullptr;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (itemKey(*it) == id) return &*it;
  }
  return nullptr;
}

template <class T>
T* findItem(std::vector<T>& items, Id id) {
  return const_cast<T*>(findItem(std::as_const(items), id));
}

// Removes every item whose key is in `ids`, walking from the last item to the first, and
// appends {its index at removal, the item} to `saved`: the indices are the items' places before
// the removal, in descending order, which is how undo puts them back.
template <class T>
void removeItems(std::vector<T>& items, std::vector<SavedAt<T>>& saved, const std::vector<Id>& ids) {
  std::vector<Id> keys(ids);
  std::sort(keys.begin(), keys.end());
  auto listed = [&keys](const T& item) { return std::binary_search(keys.begin(), keys.end(), itemKey(item)); };
  for (std::size_t i = items.size(); i-- > 0;) {
    if (listed(items[i])) saved.push_back({i, items[i]});
  }
  items.erase(std::remove_if(items.begin(), items.end(), listed), items.end());
}

}  // namespace dulko::doc
