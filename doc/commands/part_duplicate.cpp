// Duplicate part: a new part holding a copy of every feature of another, with every id that
// belonged to the source part minted anew and every dimension copied under a new name.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/model/id_walk.h"
#include "doc/commands/interpreter.h"
#include "doc/commands/part_kinds.h"
#include "sketch/solve.h"

namespace dulko::doc::part_kinds {
namespace {

using IdMap = std::unordered_map<Id, Id>;

// Names a symbol by its copy's current name when it has one, else by its own.
class TwinNames : public expr::NameSource {
 public:
  TwinNames(const expr::SymbolTable& symbols, const IdMap& map) : symbols_(symbols), map_(map) {}
  ~TwinNames() override = default;

  std::string nameOf(std::uint64_t id) const override {
    auto it = map_.find(id);
    return symbols_.nameOf(it != map_.end() ? it->second : id);
  }

 private:
  const expr::SymbolTable& symbols_;
  const IdMap& map_;
};

// One run of the command: the id map and the dimension copies made so far.
class Duplication {
 public:
  Duplication(Document& d, Out& out) : d_(d), out_(out) {}

  // Draws a new id for `from` (0: for nothing) and maps it.
  Result<Id, Error> mint(Id from) {
    auto drawn = d_.mintNext(out_);
    if (!drawn) return fail(*drawn.error);
    if (from != kNoId) map_.emplace(from, *drawn);
    return drawn;
  }

  // A new dimension standing for `source`, defined as "0" until every copy exists.
  Result<Id, Error> copyDimension(Id source) {
    // A dimension listed twice keeps its one copy.
    if (auto it = map_.find(source); it != map_.end()) return it->second;
    const expr::Symbol* s = d_.symbols.find(source);
    if (s == nullptr) return fail(makeError(ErrorCode::NotFound, "the part names a dimension that does not exist"));
    auto made = d_.mintDimension("0", s->unit, out_);
    if (!made) return fail(*made.error);
    if (*made >= d_.nextId && isUsableId(*made)) d_.nextId = *made + 1;
    map_.emplace(source, *made);
    copies_.emplace_back(source, *made);
    return made;
  }

  // Every copy gets its source's text, written with the copies' names.
  Result<Done, Error> defineCopies() {
    const TwinNames names(d_.symbols, map_);
    for (const auto& [source, copy] : copies_) {
      const expr::Symbol* s = d_.symbols.find(source);
      auto set = d_.symbols.setDefinition(copy, s->expression.render(names));
      if (!set) return fail(*set.error);
    }
    return Done{};
  }

  const IdMap& map() const { return map_; }
  std::vector<Id> copies() const {
    std::vector<Id> ids;
    ids.reserve(copies_.size());
    for (const auto& pair : copies_) ids.push_back(pair.second);
    return ids;
  }

 private:
  Error fail(Error error) {
    d_.dropCopiedDimensions(copies());
    copies_.clear();
    return error;
  }

  Document& d_;
  Out& out_;
  IdMap map_;
  std::vector<std::pair<Id, Id>> copies_;
};

}  // namespace

Result<Done, Error> duplicatePart(Document& d, const Command& c, Out& out) {
  const Part* found = d.part(c.subject);
  if (found == nullptr) return Document::notFound("part");
  const Part source = *found;

  std::vector<std::size_t> listed;
  for (std::size_t i = 0; i < d.features.size(); ++i) {
    if (d.features[i].part == source.id) listed.push_back(i);
  }

  Duplication dup(d, out);
  Part copy;
  const std::pair<Id*, Id> drawn[] = {{&copy.id, kNoId},
                                      {&copy.planeXY, source.planeXY},
                                      {&copy.planeXZ, source.planeXZ},
                                      {&copy.planeYZ, source.planeYZ}};
  for (const auto& [member, from] : drawn) {
    auto id = dup.mint(from);
    if (!id) return *id.error;
    *member = *id;
  }
  for (std::size_t i : listed) {
    if (auto id = dup.mint(d.features[i].id); !id) return *id.error;
  }
  std::vector<Id> ids;
  for (std::size_t i : listed) {
    const Feature& f = d.features[i];
    ids.clear();
    f.collectOwnedDimensions(ids);
    for (Id dimension : ids) {
      if (auto made = dup.copyDimension(dimension); !made) return *made.error;
    }
    ids.clear();
    collectMinted(f, ids);
    for (std::size_t k = 1; k < ids.size(); ++k) {
      if (auto id = dup.mint(ids[k]); !id) return *id.error;
    }
  }
  if (source.hasFrame()) {
    const Id frame[] = {source.offsetX, source.offsetY, source.offsetZ, source.rotateX, source.rotateY, source.rotateZ};
    Id* members[] = {&copy.offsetX, &copy.offsetY, &copy.offsetZ, &copy.rotateX, &copy.rotateY, &copy.rotateZ};
    for (std::size_t k = 0; k < 6; ++k) {
      auto made = dup.copyDimension(frame[k]);
      if (!made) return *made.error;
      *members[k] = *made;
    }
  }
  if (auto defined = dup.defineCopies(); !defined) return *defined.error;

  // Nothing can fail from here: names are minted and the copies go in.
  copy.name = d.mintPartName();
  const IdMap& map = dup.map();
  const auto renew = [&map](Id& id) {
    if (auto it = map.find(id); it != map.end()) id = it->second;
  };
  std::vector<Feature> copies;
  copies.reserve(listed.size());
  for (std::size_t j = 0; j < listed.size(); ++j) {
    Feature f = d.features[listed[j]];
    forEachId(f, renew);
    f.part = copy.id;
    f.name = d.mintFeatureName(f.kind);
    out.mintedFeatureNames.push_back(f.name);
    f.state = FeatureState::ok;
    f.failure.clear();
    if (Sketch* s = f.sketch()) sketch::forgetSolve(*s);
    copies.push_back(std::move(f));
  }
  for (Feature& f : copies) d.features.push_back(std::move(f));

  out.subject = copy.id;
  out.mintedName = copy.name;
  out.inverse.kind = InverseKind::RemoveDuplicate;
  out.inverse.subject = copy.id;
  out.inverse.createdSymbols = dup.copies();
  d.parts.push_back(std::move(copy));
  return Done{};
}

}  // namespace dulko::doc::part_kinds
