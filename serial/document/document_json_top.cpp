// Reading a whole document: format and version, the id counter, the name counters, meta, symbols,
// parts, the timeline and the relations, in that order, then the counters against the names.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "expr/expression.h"
#include "serial/document/document_json.h"
#include "serial/document/document_json_counters.h"
#include "serial/document/document_json_reader.h"
#include "serial/document/document_json_refs.h"
#include "serial/document/json.h"

namespace dulko::serial {

namespace {

using Loaded = doc::Document::Loaded;

// Returns a reference, so the same call serves to fill a counter, test it and raise it. The
// dimension counter is a field of its own, outside the array, so its slot has to be tested before
// it could be used as an index.
std::uint32_t& counterOf(Loaded& l, int slot) {
  return slot == kDimensionCounter ? l.dimensionCounter : l.counters[static_cast<std::size_t>(slot)];
}

// The position of a word is cast to expr::Unit in readTop, so "length" becomes the value 2. The
// order here must follow that enum; inserting or swapping a word would load existing documents
// with the wrong units.
constexpr const char* kUnitWords[] = {"number", "ratio", "length", "angle"};

// Definitions are compiled here only to find those that name no other symbol.
class NoNames : public expr::NameResolver {
 public:
  std::uint64_t lookup(std::string_view) const override { return kNoId; }
};

class NoValues : public expr::ValueSource {
 public:
  // Evaluation is reached only for definitions whose refs are empty, so this answer just completes
  // the interface.
  Result<expr::Quantity, Error> valueOf(std::uint64_t) const override {
    return makeError(ErrorCode::ExprUnknownName, "no such symbol", -1);
  }
};

// Why a definition that uses no other symbol has no finite value, or empty. Such a value never
// changes, and the commands that define a symbol refuse it; a definition that uses other
// symbols may lose its value through a later edit of theirs, so the file may hold it.
std::string noFiniteValue(const std::string& text) {
  auto compiled = expr::Expression::compile(text, NoNames{});
  // Text that does not compile passes here on purpose: checkSymbolUses compiles it again with the
  // listed names and refuses it with a message that quotes the definition.
  if (!compiled || !compiled->refs.empty()) return {};
  auto value = compiled->evaluate(NoValues{});
  if (value) return {};
  const ErrorCode code = value.error->code;
  // Only a domain error or a division by zero counts as having no finite value. Any other
  // evaluation error gives an empty string, which the caller takes as no objection.
  return code == ErrorCode::ExprDomain || code == ErrorCode::ExprDivideByZero ? value.error->message : std::string();
}

// Names a record's symbols by their place in the list, counted from 1, and remembers the last
// name that is none of them.
class ListedNames : public expr::NameResolver {
 public:
  explicit ListedNames(const std::vector<Loaded::SymbolRecord>& symbols) {
    // Stored as i + 1, and checkSymbolUses takes the 1 off again, so the two must change together.
    // A place must also never equal kNoId, which lookup returns for a name not listed.
    for (std::size_t i = 0; i < symbols.size(); ++i) places_.emplace(symbols[i].name, i + 1);
  }
  std::uint64_t lookup(std::string_view name) const override {
    auto it = places_.find(std::string(name));
    if (it != places_.end()) return it->second;
    missing = name;
    return kNoId;
  }
  // Mutable because the interface makes lookup const. It is not cleared between definitions, so it
  // means something only right after a compile that failed with ExprUnknownName.
  mutable std::string missing;

 private:
  std::unordered_map<std::string, std::uint64_t> places_;
};

// The names of a loop, the first few of a long one: "'a', 'b' and 'c'", "'a', 'b', 'c' and 7 more".
std::string listOfNames(const std::vector<std::string>& names) {
  constexpr std::size_t kShown = 4;
  // Four names are all shown, while five become three "and 2 more". Dropping to three once the
  // list is too long means the text never ends in "and 1 more", where the name itself would fit.
  const std::size_t shown = names.size() > kShown ? kShown - 1 : names.size();
  std::string out;
  for (std::size_t i = 0; i < shown; ++i) {
    // In a shortened list i + 1 never reaches names.size(), so only commas are written here and
    // the "and" comes from the line that adds the remaining count.
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += "'" + names[i] + "'";
  }
  if (shown < names.size()) out += " and " + std::to_string(names.size() - shown) + " more";
  return out;
}

// A definition as a message quotes it: a long one cut after its first characters.
std::string quotedDefinition(const std::string& text) {
  constexpr std::size_t kLongest = 60;
  if (text.size() <= kLongest) return "\"" + text + "\"";
  // Indexes the first byte to be dropped, which exists because the text is longer than 60 bytes.
  // If a two-byte UTF-8 character fills bytes 59 and 60, the cut steps back to 59 and the
  // character is dropped whole.
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters only
  return "\"" + text.substr(0, cut) + "...\"";
}

// A loop among the definitions `uses` holds, as the names along it, or empty. Walked with a
// stack of its own: a file may chain very many symbols.
std::vector<std::string> findLoop(const std::vector<Loaded::SymbolRecord>& symbols,
                                  const std::vector<std::vector<std::size_t>>& uses) {
  // Open means the symbol is on the current path; closed means all its uses were followed without
  // meeting a loop. A closed symbol is never entered again, so the work grows with the number of
  // symbols plus uses, even when many definitions share the same ones.
  enum : std::uint8_t { unseen, open, closed };
  std::vector<std::uint8_t> state(symbols.size(), unseen);
  std::vector<std::pair<std::size_t, std::size_t>> path;  // symbol, next use to follow
  // Each symbol is tried as a start, because a loop may not be reachable from the first one.
  for (std::size_t start = 0; start < symbols.size(); ++start) {
    if (state[start] != unseen) continue;
    path.emplace_back(start, 0);
    state[start] = open;
    while (!path.empty()) {
      // These names refer into the last element of path, so they are valid only until path grows
      // or shrinks. That is why the state is set before pop_back, and `to` is copied and `next`
      // advanced before emplace_back.
      auto& [at, next] = path.back();
      if (next == uses[at].size()) {
        state[at] = closed;
        path.pop_back();
        continue;
      }
      const std::size_t to = uses[at][next++];
      // Reaching an open symbol closes a loop. If a uses b, b uses c and c uses b, the path is a,
      // b, c and the result is b, c: the names that merely lead into the loop are left out. A
      // symbol that uses itself gives a single name.
      if (state[to] == open) {
        std::vector<std::string> loop;
        auto first = std::find_if(path.begin(), path.end(), [to](const auto& step) { return step.first == to; });
        for (auto it = first; it != path.end(); ++it) loop.push_back(symbols[it->first].name);
        return loop;
      }
      if (state[to] == unseen) {
        state[to] = open;
        path.emplace_back(to, 0);
      }
    }
  }
  return {};
}

}  // namespace

// The document restores each symbol from those listed before it, the order the writer keeps: a
// definition that names no symbol of the file, or one listed after it, is refused here by the
// symbol's name, and a loop of definitions as a loop.
bool Reader::checkSymbolUses(const JsonValue& list) {
  // list must be the array these records were read from: readTop adds one record for each item or
  // stops, so symbols[i] and list.items[i] are the same symbol and the offsets below point at the
  // right text.
  const std::vector<Loaded::SymbolRecord>& symbols = loaded.symbols;
  const ListedNames names(symbols);
  std::vector<std::vector<std::size_t>> uses(symbols.size());
  // symbols.size() stands for "none found". A late use is only noted, not refused at once, because
  // it may be part of a loop, and that can be told only when the uses of all symbols are known.
  std::size_t firstLate = symbols.size();  // the first symbol that uses one listed after it
  std::size_t late = 0;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const Loaded::SymbolRecord& s = symbols[i];
    const std::uint64_t offset = offsetOf(list.items[i], "expression");
    // Unlike the compile in noFiniteValue, this one knows the listed names, so a failure here is
    // either a name the file lacks or text that cannot be read.
    auto compiled = expr::Expression::compile(s.expression, names);
    if (!compiled) {
      const Error& e = *compiled.error;
      if (e.code == ErrorCode::ExprUnknownName) {
        fail("'" + s.name + "' is defined as " + quotedDefinition(s.expression) + ", and '" + names.missing +
                 "' is no parameter or dimension of the document — define it, or write a number",
             offset, e.code);
      } else {
        fail("'" + s.name + "' is defined as " + quotedDefinition(s.expression) +
                 ", which cannot be read: " + e.message +
                 (e.position >= 0 ? " (at byte " + std::to_string(e.position) + " of the definition)" : ""),
             offset, e.code);
      }
      return false;
    }
    for (std::uint64_t place : compiled->refs) {
      const std::size_t used = static_cast<std::size_t>(place - 1);
      uses[i].push_back(used);
      // The equality catches a symbol that uses itself. For example, the symbol at index 0 using
      // the third in the list gets place 3, so used is 2 and the use is late. Only the first such
      // symbol is kept for the message.
      if (used >= i && firstLate == symbols.size()) {
        firstLate = i;
        late = used;
      }
    }
  }
  // When each use points to an earlier symbol no loop can exist, so the search is needed only
  // after a late use.
  if (firstLate == symbols.size()) return true;
  // A loop is reported ahead of the order error, since no reordering of the list could cure it.
  // The loop found need not contain firstLate.
  if (std::vector<std::string> loop = findLoop(symbols, uses); !loop.empty()) {
    // Always finds an element: loop[0] was copied from this list, and readTop has already refused
    // repeated names, so it is also the right one.
    const auto at = std::find_if(symbols.begin(), symbols.end(), [&](const auto& s) { return s.name == loop[0]; });
    const std::uint64_t offset = offsetOf(list.items[static_cast<std::size_t>(at - symbols.begin())], "expression");
    fail(loop.size() == 1 ? "'" + loop[0] + "' is defined by itself — a definition cannot use its own symbol"
                          : listOfNames(loop) + " are defined by each other in a cycle — no value can be found; "
                                                "define one of them without the others",
         offset, ErrorCode::ExprCycle);
    return false;
  }
  fail("'" + symbols[firstLate].name + "' uses '" + symbols[late].name +
           "', which the file lists after it — list each symbol after the symbols it uses",
       offsetOf(list.items[firstLate], "expression"), ErrorCode::ExprUnknownName);
  return false;
}

bool Reader::readParts(const JsonValue& document) {
  const JsonValue* list = document.member("parts");
  // Without the key the document gets one default part on the fixed origin planes. It is entered
  // in originPlaneParts and partIds just as a listed part is, so later lookups need no special
  // case.
  if (list == nullptr) {
    doc::Part p;
    p.id = kDefaultPartId;
    p.name = "Part 1";
    p.planeXY = kOriginPlaneXY;
    p.planeXZ = kOriginPlaneXZ;
    p.planeYZ = kOriginPlaneYZ;
    for (Id plane : {kOriginPlaneXY, kOriginPlaneXZ, kOriginPlaneYZ}) originPlaneParts[plane] = kDefaultPartId;
    partIds.insert(kDefaultPartId);
    loaded.parts.push_back(std::move(p));
  } else {
    if (list->kind != JsonKind::array) {
      fail("'parts' must be an array", list->offset);
      return false;
    }
    // An empty array is refused although an absent one is filled in. The check also guarantees
    // that front() below has an element.
    if (list->items.empty()) {
      fail("a document holds at least one part", list->offset);
      return false;
    }
    static constexpr const char* kPlaneKeys[] = {"planeXY", "planeXZ", "planeYZ"};
    static constexpr const char* kFrameKeys[] = {"offsetX", "offsetY", "offsetZ", "rotateX", "rotateY", "rotateZ"};
    for (const JsonValue& item : list->items) {
      doc::Part p;
      if (!wantObject(item, "a part") || !wantInteger(item, "id", p.id)) return false;
      if (p.id != kDefaultPartId && !mintable(p.id)) {
        fail("a part id must be the default part's or one this document could have minted", offsetOf(item, "id"));
        return false;
      }
      if (!declared.emplace(p.id, Slot::part).second) {
        fail("id " + std::to_string(p.id) + " appears twice", item.offset);
        return false;
      }
      if (!wantString(item, "name", p.name)) return false;
      if (p.name.empty()) {
        fail("a part has no name", offsetOf(item, "name"));
        return false;
      }
      // The last prefix entry belongs to parts. The largest ordinal found in a part's name is kept
      // here and compared with the counter in checkCounters.
      std::uint32_t& highest = highestOrdinals[kNamePrefixCount - 1];
      highest = std::max(highest, ordinalAfter(p.name, kNamePrefixes[kNamePrefixCount - 1]));

      Id* planes[] = {&p.planeXY, &p.planeXZ, &p.planeYZ};
      for (int i = 0; i < 3; ++i) {
        Id& plane = *planes[i];
        if (!wantInteger(item, kPlaneKeys[i], plane)) return false;
        const std::uint64_t at = offsetOf(item, kPlaneKeys[i]);
        // The three fixed plane ids bypass declare, so originPlaneParts is what keeps them unique.
        // Since each plane is entered as soon as it is read, the same fixed id under two keys of
        // one part is refused too. The range test relies on the ids running in order from XY to
        // YZ.
        if (plane >= kOriginPlaneXY && plane <= kOriginPlaneYZ) {
          if (originPlaneParts.count(plane) != 0) {
            fail("origin plane " + std::to_string(plane) + " belongs to two parts", at);
            return false;
          }
        } else if (!declare(plane, Slot::originPlane, at)) {
          return false;
        }
        originPlaneParts[plane] = p.id;
      }

      Id* frame[] = {&p.offsetX, &p.offsetY, &p.offsetZ, &p.rotateX, &p.rotateY, &p.rotateZ};
      int set = 0;
      for (int i = 0; i < 6; ++i) {
        if (!optDimension(item, kFrameKeys[i], kFrameKeys[i], *frame[i])) return false;
        // Counts the fields that hold a dimension, so that a frame with, say, three of its six
        // keys is refused rather than loaded half placed.
        set += *frame[i] != kNoId ? 1 : 0;
      }
      if (set != 0 && set != 6) {
        fail("a part frame is six placement dimensions or none", item.offset);
        return false;
      }
      partIds.insert(p.id);
      loaded.parts.push_back(std::move(p));
    }
  }

  // Without 'activePart' the part with the smallest id becomes active, not the first listed: ids
  // 40 and 30 in that order give 30.
  Id smallest = loaded.parts.front().id;
  for (const doc::Part& p : loaded.parts) smallest = std::min(smallest, p.id);
  if (!optInteger(document, "activePart", loaded.activePart, smallest)) return false;
  if (partIds.count(loaded.activePart) == 0) {
    fail("'activePart' must name a part in this document", offsetOf(document, "activePart"));
    return false;
  }
  return true;
}

bool Reader::checkCounters() {
  // Must run after all names have been read, since they feed highestOrdinals. One index i serves
  // kCounters, kNamePrefixes and highestOrdinals, while c.slot separately picks the counter;
  // kBehindOrder decides which lagging counter is reported first.
  for (int i : kBehindOrder) {
    const CounterRule& c = kCounters[i];
    const std::uint32_t highest = highestOrdinals[static_cast<std::size_t>(i)];
    std::uint32_t& counter = counterOf(loaded, c.slot);
    // A counter has to be above the highest ordinal in use: with 5 in use, 6 passes and 5 is
    // behind. Rules marked raised are then lifted to 6 silently, the others refuse the document.
    if (counter > highest) continue;
    if (c.raised) {
      counter = highest + 1;
      continue;
    }
    fail(std::string("the ") + c.member + " counter is behind '" + std::string(kNamePrefixes[i]) +
             std::to_string(highest) + "'",
         countersOffset);
    return false;
  }
  return true;
}

namespace {

// The steps of a reading in the file's order; false at the first refusal, which the reader holds
// (the version refusal apart, returned through `newer`).
bool readTop(Reader& r, const JsonValue& top, bool& newer) {
  Loaded& l = r.loaded;
  if (!r.wantObject(top, "a document")) return false;

  std::string format;
  if (!r.wantString(top, "format", format)) return false;
  if (format != "dulko-document") {
    r.fail("this is not a Dulko document", Reader::offsetOf(top, "format"));
    return false;
  }
  std::uint64_t version = 0;
  if (!r.wantInteger(top, "version", version)) return false;
  if (version == 0) {
    r.fail("'version' must be at least 1", Reader::offsetOf(top, "version"));
    return false;
  }
  // Tested before anything else is read, as a later format may differ in all that follows. No
  // error is stored in the reader on this path; `newer` alone carries the reason.
  if (version > kDocumentVersion) {
    newer = true;
    return false;
  }
  r.version = version;
  if (!r.wantInteger(top, "nextId", l.nextId)) return false;
  if (l.nextId < kFirstDynamicId) {
    r.fail("'nextId' must be at least 1024", Reader::offsetOf(top, "nextId"));
    return false;
  }

  // Counters, kept in 32 bits as the document holds them.
  const JsonValue* counters = top.member("counters");
  // Kept for checkCounters, which reports long after this object is out of reach. Without a
  // counters object the refusal points at the document itself.
  r.countersOffset = counters != nullptr ? counters->offset : top.offset;
  if (counters != nullptr) {
    if (!r.wantObject(*counters, "'counters'")) return false;
    for (int i : kReadOrder) {
      const CounterRule& c = kCounters[i];
      std::uint64_t value = 0;
      // The part counter falls back to 2 because the default part is already called "Part 1". The
      // fallbacks apply to members absent from a counters object; when the whole object is absent,
      // the initial values in Loaded stand.
      const std::uint64_t fallback = c.slot == kPartCounter ? 2 : 1;
      if (!r.optInteger(*counters, c.member, value, fallback)) return false;
      counterOf(l, c.slot) = static_cast<std::uint32_t>(value);
    }
  }
  for (const CounterRule& c : kCounters) {
    if (c.zeroRefused && counterOf(l, c.slot) == 0) {
      r.fail("name counters start at 1", r.countersOffset);
      return false;
    }
  }

  if (const JsonValue* meta = top.member("meta"); meta != nullptr) {
    if (!r.wantObject(*meta, "'meta'")) return false;
    if (meta->member("mode") != nullptr) {
      std::string mode;
      if (!r.wantString(*meta, "mode", mode)) return false;
      if (mode == "ai") {
        l.mode = doc::DocumentMode::ai;
      } else if (mode == "manual") {
        l.mode = doc::DocumentMode::manual;
      } else {
        r.fail("'mode' must be \"manual\" or \"ai\"", Reader::offsetOf(*meta, "mode"));
        return false;
      }
    }
    if (!r.optInteger(*meta, "revision", l.revision, 0)) return false;
  }

  // Symbols.
  const JsonValue* symbols = nullptr;
  if (!r.optArray(top, "symbols", symbols)) return false;
  if (symbols != nullptr) {
    l.symbols.reserve(symbols->items.size());
    for (const JsonValue& item : symbols->items) {
      Loaded::SymbolRecord s;
      std::string kind;
      if (!r.wantObject(item, "a symbol") || !r.wantInteger(item, "id", s.id) || !r.wantString(item, "kind", kind)) {
        return false;
      }
      if (kind == "parameter") {
        s.kind = expr::SymbolKind::Parameter;
      } else if (kind == "dimension") {
        s.kind = expr::SymbolKind::Dimension;
      } else {
        r.fail("'" + kind + "' is not a symbol kind", Reader::offsetOf(item, "kind"));
        return false;
      }
      const Slot slot = s.kind == expr::SymbolKind::Dimension ? Slot::dimension : Slot::parameter;
      if (!r.declare(s.id, slot, item.offset) || !r.wantString(item, "name", s.name)) return false;
      if (s.name.empty()) {
        r.fail("a symbol has no name", Reader::offsetOf(item, "name"));
        return false;
      }
      // Uniqueness matters beyond the message: ListedNames maps a name to a single place, and
      // checkSymbolUses finds a loop's first symbol again by name.
      if (!r.symbolNames.insert(s.name).second) {
        r.fail("the name '" + s.name + "' appears twice", Reader::offsetOf(item, "name"));
        return false;
      }
      // Parameters are left out, so a parameter whose name looks like a numbered dimension does
      // not push the dimension counter.
      if (s.kind == expr::SymbolKind::Dimension) {
        r.highestOrdinals[0] = std::max(r.highestOrdinals[0], ordinalAfter(s.name, kNamePrefixes[0]));
      }
      std::string unit;
      if (!r.wantString(item, "unit", unit)) return false;
      const auto* word = std::find(std::begin(kUnitWords), std::end(kUnitWords), unit);
      if (word == std::end(kUnitWords)) {
        r.fail("'" + unit + "' is not a unit kind", Reader::offsetOf(item, "unit"));
        return false;
      }
      s.unit = static_cast<expr::Unit>(word - std::begin(kUnitWords));
      if (!r.wantString(item, "expression", s.expression)) return false;
      if (std::string why = noFiniteValue(s.expression); !why.empty()) {
        r.fail("'" + s.name + "' has no finite value: " + why, Reader::offsetOf(item, "expression"));
        return false;
      }
      l.symbols.push_back(std::move(s));
    }
    // Waits for the whole list, because only then can a name listed later be told from one the
    // file does not hold.
    if (!r.checkSymbolUses(*symbols)) return false;
  }

  // The timeline has to be read before the relations, which look up their anchors with
  // featureRead.
  if (!r.readParts(top) || !r.readFeatures(top)) return false;

  // Relations.
  const JsonValue* relations = nullptr;
  if (!r.optArray(top, "relations", relations)) return false;
  if (relations != nullptr) {
    l.relations.reserve(relations->items.size());
    for (const JsonValue& item : relations->items) {
      doc::Relation rel;
      std::string kind;
      if (!r.wantObject(item, "a relation") || !r.wantInteger(item, "id", rel.id) ||
          !r.declare(rel.id, Slot::relation, item.offset) || !r.wantString(item, "kind", kind)) {
        return false;
      }
      if (kind != "mate") {
        r.fail("'" + kind + "' is not a relation kind", Reader::offsetOf(item, "kind"));
        return false;
      }
      const JsonValue* moved = item.member("moved");
      const JsonValue* fixed = item.member("fixed");
      if (moved == nullptr || fixed == nullptr) {
        r.fail("a relation names a moved and a fixed anchor", item.offset);
        return false;
      }
      if (!r.readRef(*moved, rel.moved, true) || !r.readRef(*fixed, rel.fixed, true)) return false;
      Id parts[2] = {kNoId, kNoId};
      const std::pair<const doc::Ref*, const JsonValue*> anchors[2] = {{&rel.moved, moved}, {&rel.fixed, fixed}};
      for (int i = 0; i < 2; ++i) {
        const doc::Ref& ref = *anchors[i].first;
        if (ref.anchorKind != doc::AnchorKind::feature || ref.selector != doc::Selector::faceIndex) {
          r.fail("a relation's anchor is a face of a body", anchors[i].second->offset);
          return false;
        }
        // When no feature is returned, the body test is skipped and the part stays kNoId, which
        // the comparison below takes as unknown.
        if (const doc::Feature* f = r.featureRead(ref.anchor); f != nullptr) {
          if (!f->bodyOperation()) {
            r.fail("a relation's anchor must be a body", anchors[i].second->offset);
            return false;
          }
          parts[i] = f->part;
        }
      }
      // The kNoId test keeps two anchors of unknown part from counting as the same part.
      if (parts[0] != kNoId && parts[0] == parts[1]) {
        r.fail("a relation stands between two parts", item.offset);
        return false;
      }
      if (!r.optBool(item, "flipped", rel.flipped) || !r.optBool(item, "suppressed", rel.suppressed)) return false;
      // Each of these is optional: an absent key leaves the relation's initial value, while one
      // that is present must be a number.
      for (auto [name, field] : {std::pair{"movedU", &rel.movedU}, std::pair{"movedV", &rel.movedV},
                                 std::pair{"fixedU", &rel.fixedU}, std::pair{"fixedV", &rel.fixedV},
                                 std::pair{"twist", &rel.twist}}) {
        if (item.member(name) != nullptr && !r.wantNumber(item, name, *field)) return false;
      }
      if (!r.optDimension(item, "offset", "a relation's offset", rel.offset)) return false;
      l.relations.push_back(std::move(rel));
    }
  }

  return r.checkCounters();
}

}  // namespace

Result<doc::Document::Loaded> readDocument(std::string_view text) {
  auto parsed = parseJson(text);
  if (!parsed) return *parsed.error;
  Reader reader;
  bool newer = false;
  if (!readTop(reader, *parsed, newer)) {
    // Has to come before reader.error is dereferenced, because the version refusal leaves that
    // empty.
    if (newer) return makeError(ErrorCode::DocumentVersion, "this project was saved by a newer version of Dulko");
    return *reader.error;
  }
  // The explicit move is needed, as returning a member of a local object would otherwise copy it.
  // On a refusal the partly filled record is dropped with the reader, so callers get a whole
  // document or an error.
  return std::move(reader.loaded);
}

}  // namespace dulko::serial
