#pragma once
// Fixtures of the command tests: commands of the parameter and dimension kinds, and a snapshot
// of everything a command may change, to show that undo and a refused load restore it exactly.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "doc/model/document.h"

namespace dulko::doc::testing {

// The error a plain refusal carries.
inline Error invalid(const std::string& message) { return makeError(ErrorCode::InvalidArgument, message); }

// A refusal with exactly this code and message, at no position.
inline void expectError(const Result<Done, Error>& r, ErrorCode code, const std::string& message) {
  ASSERT_FALSE(r.ok()) << "expected: " << message;
  EXPECT_EQ(*r.error, makeError(code, message));
}

inline Command createParameter(std::string name, std::string expression, expr::Unit unit = expr::Unit::Length) {
  Command c(CommandKind::CreateParameter);
  c.name = std::move(name);
  c.expression = std::move(expression);
  c.unit = unit;
  return c;
}

inline Command createDimension(std::string expression, expr::Unit unit = expr::Unit::Length) {
  Command c(CommandKind::CreateDimension);
  c.expression = std::move(expression);
  c.unit = unit;
  return c;
}

inline Command onSymbol(CommandKind kind, Id subject, std::string text = "") {
  Command c(kind);
  c.subject = subject;
  if (kind == CommandKind::RenameParameter) {
    c.name = std::move(text);
  } else {
    c.expression = std::move(text);
  }
  return c;
}

// One symbol as the table holds it, its definition rendered.
struct SymbolState {
  Id id = kNoId;
  std::string name;
  expr::SymbolKind kind = expr::SymbolKind::Parameter;
  expr::Unit unit = expr::Unit::Length;
  std::string text;
  std::vector<Id> users;

  friend bool operator==(const SymbolState&, const SymbolState&) = default;
  friend std::ostream& operator<<(std::ostream& os, const SymbolState& s) {
    return os << s.id << " " << s.name << " = " << s.text;
  }
};

inline std::vector<SymbolState> symbolStates(const expr::SymbolTable& table) {
  std::vector<SymbolState> out;
  for (Id id : table.ids()) {
    const expr::Symbol* s = table.find(id);
    out.push_back({id, s->name, s->kind, s->unit, table.renderDefinition(id), table.dependents(id)});
  }
  return out;
}

// The model content: what undo must give back exactly (counters only grow, so they are apart).
struct ModelState {
  std::vector<Feature> features;
  std::vector<Part> parts;
  Id activePart = kNoId;
  std::vector<Relation> relations;
  std::vector<SymbolState> symbols;

  explicit ModelState(const Document& d)
      : features(d.features), parts(d.parts), activePart(d.activePart), relations(d.relations),
        symbols(symbolStates(d.symbols)) {}

  friend bool operator==(const ModelState&, const ModelState&) = default;
};

// Everything, history and settings included: what a refused load must leave alone.
struct DocumentState {
  ModelState model;
  Id nextId;
  std::uint32_t nextDimension;
  NameCounters counters;
  History history;
  std::uint64_t historyCursor, nextSerial, groupMark, revision;
  bool groupOpen, reevaluate;
  std::vector<Id> dirtyFeatures;
  Id sketchScope;
  DocumentMode mode;

  explicit DocumentState(const Document& d)
      : model(d), nextId(d.nextId), nextDimension(d.symbols.nextDimensionNumber()), counters(d.counters),
        history(d.history), historyCursor(d.historyCursor), nextSerial(d.nextSerial), groupMark(d.groupMark),
        revision(d.revision), groupOpen(d.groupOpen), reevaluate(d.reevaluate), dirtyFeatures(d.dirtyFeatures),
        sketchScope(d.sketchScope), mode(d.mode) {}

  friend bool operator==(const DocumentState&, const DocumentState&) = default;
};

// Applies a command that must succeed and returns what it allocated.
inline Applied mustApply(Document& d, const Command& c) {
  auto applied = d.apply(c);
  if (!applied.ok()) {
    ADD_FAILURE() << "refused: " << applied.error->message;
    return {};
  }
  return *applied;
}

}  // namespace dulko::doc::testing
