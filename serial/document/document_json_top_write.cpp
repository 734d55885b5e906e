// Writing a whole document: the top-level members, the name counters, the parts, the symbols in
// an order the load can restore them in, the timeline and the relations.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "serial/document/document_json.h"
#include "serial/document/document_json_counters.h"
#include "serial/document/document_json_refs.h"
#include "serial/document/document_json_writer.h"

namespace dulko::serial {

namespace {

std::uint32_t documentCounter(const doc::Document& d, int slot) {
  if (slot == kDimensionCounter) return d.symbols.nextDimensionNumber();
  if (slot == kPartCounter) return d.counters.part;
  const std::uint32_t* c = d.counters.of(static_cast<doc::FeatureKind>(slot));
  return c != nullptr ? *c : 1;
}

// The counters as written: each above the largest number behind its prefix in a name the
// document holds, as the reader wants them. A part renamed "Part 7" while the counter stands at 3
// would otherwise make a file that does not load; the counter moves past it instead.
std::array<std::uint32_t, kNamePrefixCount> writtenCounters(const doc::Document& d) {
  std::array<std::uint32_t, kNamePrefixCount> highest{};
  auto raise = [&highest](std::size_t i, const std::string& name) {
    highest[i] = std::max(highest[i], ordinalAfter(name, kNamePrefixes[i]));
  };
  std::array<std::size_t, doc::kFeatureKindCount> kindIndex{};
  for (std::size_t i = 0; i < kNamePrefixCount; ++i) {
    if (kCounters[i].slot >= 0 && kCounters[i].slot < doc::kFeatureKindCount) {
      kindIndex[static_cast<std::size_t>(kCounters[i].slot)] = i;
    }
  }
  for (Id id : d.symbols.ids()) {
    const expr::Symbol* s = d.symbols.find(id);
    if (s->kind == expr::SymbolKind::Dimension) raise(0, s->name);
  }
  for (const doc::Feature& f : d.features) {
    const auto k = static_cast<std::size_t>(f.kind);
    if (k < kindIndex.size()) raise(kindIndex[k], f.name);
  }
  for (const doc::Part& p : d.parts) raise(kNamePrefixCount - 1, p.name);

  std::array<std::uint32_t, kNamePrefixCount> out{};
  for (std::size_t i = 0; i < kNamePrefixCount; ++i) {
    out[i] = std::max(documentCounter(d, kCounters[i].slot), highest[i] + 1);
  }
  return out;
}

const char* unitWord(expr::Unit unit) {
  switch (unit) {
    case expr::Unit::Number: return "number";
    case expr::Unit::Ratio: return "ratio";
    case expr::Unit::Angle: return "angle";
    default: return "length";
  }
}

std::string partText(const doc::Part& p) {
  std::vector<std::string> m = {intMember("id", p.id), stringMember("name", p.name), intMember("planeXY", p.planeXY),
                                intMember("planeXZ", p.planeXZ), intMember("planeYZ", p.planeYZ)};
  for (std::string t : {idMember("offsetX", p.offsetX), idMember("offsetY", p.offsetY), idMember("offsetZ", p.offsetZ),
                        idMember("rotateX", p.rotateX), idMember("rotateY", p.rotateY), idMember("rotateZ", p.rotateZ)}) {
    if (!t.empty()) m.push_back(std::move(t));
  }
  return inlineObject(m);
}

std::string relationText(const doc::Relation& r) {
  std::vector<std::string> m = {intMember("id", r.id), stringMember("kind", "mate"), key("moved") + writeRef(r.moved),
                                key("fixed") + writeRef(r.fixed)};
  if (r.flipped) m.push_back(boolMember("flipped", true));
  if (r.suppressed) m.push_back(boolMember("suppressed", true));
  m.push_back(numberMember("movedU", r.movedU));
  m.push_back(numberMember("movedV", r.movedV));
  m.push_back(numberMember("fixedU", r.fixedU));
  m.push_back(numberMember("fixedV", r.fixedV));
  m.push_back(numberMember("twist", r.twist));
  if (std::string offset = idMember("offset", r.offset); !offset.empty()) m.push_back(std::move(offset));
  return inlineObject(m);
}

}  // namespace

std::vector<Id> symbolWriteOrder(const expr::SymbolTable& table) {
  // A symbol's walk is the largest, over what it uses, of that symbol's walk, plus one where the
  // used symbol has the larger id (the walk passes it only after the user). Computed once per
  // symbol in dependency order, then sorted by walk and id: the walks' output without the walks.
  const std::vector<Id> ids = table.ids();
  const std::size_t n = ids.size();
  std::unordered_map<Id, std::size_t> index;
  index.reserve(n);
  for (std::size_t i = 0; i < n; ++i) index.emplace(ids[i], i);

  std::vector<std::vector<std::size_t>> users(n);
  std::vector<std::size_t> waiting(n, 0);  // uses not yet placed
  std::vector<std::vector<std::size_t>> uses(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<std::size_t>& u = uses[i];
    for (Id ref : table.find(ids[i])->expression.refs) {
      const auto it = index.find(ref);
      if (it != index.end()) u.push_back(it->second);
    }
    std::sort(u.begin(), u.end());
    u.erase(std::unique(u.begin(), u.end()), u.end());
    waiting[i] = u.size();
    for (std::size_t dep : u) users[dep].push_back(i);
  }

  std::vector<std::uint64_t> walk(n, 0);  // 0: not placed (in or behind a cycle)
  std::vector<std::size_t> ready;
  for (std::size_t i = 0; i < n; ++i) {
    if (waiting[i] == 0) ready.push_back(i);
  }
  while (!ready.empty()) {
    const std::size_t i = ready.back();
    ready.pop_back();
    std::uint64_t w = 1;
    for (std::size_t dep : uses[i]) w = std::max(w, walk[dep] + (dep > i ? 1 : 0));
    walk[i] = w;
    for (std::size_t user : users[i]) {
      if (--waiting[user] == 0) ready.push_back(user);
    }
  }

  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  const std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
  auto rank = [&](std::size_t i) { return walk[i] == 0 ? last : walk[i]; };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
  std::vector<Id> out;
  out.reserve(n);
  for (std::size_t i : order) out.push_back(ids[i]);
  return out;
}

std::string writeDocument(const doc::Document& d) {
  std::vector<std::string> top;
  top.push_back(stringMember("format", "dulko-document"));
  top.push_back(intMember("version", kDocumentVersion));
  top.push_back(intMember("nextId", d.nextId));

  std::vector<std::string> counters;
  const auto values = writtenCounters(d);
  for (std::size_t i = 0; i < kNamePrefixCount; ++i) counters.push_back(intMember(kCounters[i].member, values[i]));
  top.push_back(key("counters") + inlineObject(counters));
  top.push_back(key("meta") + inlineObject({stringMember("mode", d.mode == doc::DocumentMode::ai ? "ai" : "manual"),
                                            intMember("revision", d.revision)}));
  top.push_back(intMember("activePart", d.activePart));

  std::vector<std::string> items;
  for (const doc::Part& p : d.parts) items.push_back(partText(p));
  top.push_back(arrayMember("parts", items, 2, true));

  items.clear();
  for (Id id : symbolWriteOrder(d.symbols)) {
    const expr::Symbol* s = d.symbols.find(id);
    items.push_back(inlineObject({intMember("id", id),
                                  stringMember("kind", s->kind == expr::SymbolKind::Dimension ? "dimension" : "parameter"),
                                  stringMember("name", s->name), stringMember("unit", unitWord(s->unit)),
                                  stringMember("expression", d.symbols.renderDefinition(id))}));
  }
  top.push_back(arrayMember("symbols", items, 2, true));

  items.clear();
  for (const doc::Feature& f : d.features) items.push_back(writeFeature(f, 4));
  top.push_back(arrayMember("features", items, 2, true));

  items.clear();
  for (const doc::Relation& r : d.relations) items.push_back(relationText(r));
  if (std::string relations = arrayMember("relations", items, 2, false); !relations.empty()) {
    top.push_back(std::move(relations));
  }

  std::string text = blockObject(top, 0);
  text += '\n';
  return text;
}

}  // namespace dulko::serial
