#pragma once
// A map from ids to positions in one flat table (open addressing, linear probing). A solve
// indexes every item of the sketch, and node-based maps spent more on allocating their nodes
// than the solve of a part it did not touch costs.
#include <cstddef>
#include <limits>
#include <vector>

#include "core/ids.h"

namespace dulko::sketch {

class IdIndex {
 public:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // Room for `n` ids without growing.
  explicit IdIndex(std::size_t n = 0) { reset(n); }

  // Adds id -> value unless the id is there already (the first position of an id wins); says
  // whether it added.
  bool emplace(Id id, std::size_t value) {
    if (4 * (count_ + 1) > 3 * slots_.size()) grow();
    for (std::size_t i = slotOf(id);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.value == kNone) {
        s = {id, value};
        ++count_;
        return true;
      }
      if (s.id == id) return false;
    }
  }

  // The value of an id, kNone when absent.
  std::size_t find(Id id) const {
    for (std::size_t i = slotOf(id);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.value == kNone) return kNone;
      if (s.id == id) return s.value;
    }
  }
  bool contains(Id id) const { return find(id) != kNone; }
  std::size_t size() const { return count_; }

 private:
  struct Slot {
    Id id = kNoId;
    std::size_t value = kNone;
  };

  void reset(std::size_t n) {
    std::size_t capacity = 16;
    while (3 * capacity < 4 * (n + 1)) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    count_ = 0;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    reset(old.size());
    for (const Slot& s : old)
      if (s.value != kNone) emplace(s.id, s.value);
  }
  std::size_t slotOf(Id id) const {
    return static_cast<std::size_t>((id * 0x9e3779b97f4a7c15ull) >> 32) & mask_;
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

// The ids as a set (each maps to 0).
inline IdIndex idSet(const std::vector<Id>& ids) {
  IdIndex set(ids.size());
  for (Id id : ids) set.emplace(id, 0);
  return set;
}

// Id to position in an item list; the first item of an id wins, as a front-to-back scan would.
template <class Item>
IdIndex indexOf(const std::vector<Item>& items) {
  IdIndex index(items.size());
  for (std::size_t i = 0; i < items.size(); i++) index.emplace(items[i].id, i);
  return index;
}

// The item of an id, or null.
template <class Item>
const Item* lookup(const std::vector<Item>& items, const IdIndex& index, Id id) {
  const std::size_t i = index.find(id);
  return i == IdIndex::kNone ? nullptr : &items[i];
}

}  // namespace dulko::sketch
