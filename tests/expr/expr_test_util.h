/*
 * Writes syntax trees as plain text and supplies symbols from memory, so tests can check parsing,
 * evaluation and rendering without a real symbol table. FakeSymbols serves all three steps from
 * one set of ids: a compile asks lookup for an id, evaluation asks valueOf, and writing asks
 * nameOf. A name must be added before text that uses it is compiled.
 */
#pragma once
// Helpers shared by the expression tests.
#include <map>
#include <string>

#include "expr/expression.h"
#include "expr/parser.h"

namespace dulko::expr::testing {

// Short names of the units, for tables of cases.
inline constexpr Unit N = Unit::Number, R = Unit::Ratio, L = Unit::Length, A = Unit::Angle;

// The tree as a prefix form, e.g. "(+ 2 (* 3 4))", so shapes compare as text.
inline std::string shape(const Ast& ast, std::uint32_t index) {
  const Node& n = ast.nodes[index];
  switch (n.kind) {
    case NodeKind::Number: {
      std::string s = formatNumber(n.number);
      // Number and Ratio print without a suffix, so two shapes that differ only there compare
      // equal.
      if (n.unit == Unit::Length) s += "mm";
      if (n.unit == Unit::Angle) s += "deg";
      return s;
    }
    // A name node that carries no text prints its symbol number instead, e.g. "#1024".
    case NodeKind::Name: return n.name.empty() ? std::string("#").append(std::to_string(n.symbol)) : n.name;
    case NodeKind::Negate: return std::string("(neg ") + shape(ast, n.lhs) + ")";
    case NodeKind::Binary: {
      const char* op = n.op == BinaryOp::Add        ? "+"
                       : n.op == BinaryOp::Subtract ? "-"
                       : n.op == BinaryOp::Multiply ? "*"
                       : n.op == BinaryOp::Divide   ? "/"
                                                    : "^";
      std::string s("(");
      s += op;
      s += ' ';
      s += shape(ast, n.lhs);
      s += ' ';
      s += shape(ast, n.rhs);
      s += ')';
      return s;
    }
    case NodeKind::Call: {
      std::string s("(");
      s += n.name;
      for (auto a : n.args) {
        s += ' ';
        s += shape(ast, a);
      }
      return s + ")";
    }
  }
  return "?";
}

// An empty tree has no root node to index, so it is answered before the walk starts.
inline std::string shape(const Ast& ast) { return ast.empty() ? "" : shape(ast, ast.root); }

// A fixed set of names with fixed values (or failures), standing in for a symbol table.
class FakeSymbols : public NameResolver, public ValueSource, public NameSource {
 public:
  void add(std::string name, std::uint64_t id, Result<Quantity, Error> value) {
    ids_[name] = id;
    names_[id] = name;
    // Replaces the value if the id is already there, and needs no default constructor of Result as
    // operator[] would.
    values_.insert_or_assign(id, std::move(value));
  }
  std::uint64_t lookup(std::string_view name) const override {
    auto it = ids_.find(std::string(name));
    return it == ids_.end() ? kNoId : it->second;
  }
  Result<Quantity, Error> valueOf(std::uint64_t id) const override {
    // Counts failed requests too, since it runs before the search.
    ++calls;
    auto it = values_.find(id);
    if (it == values_.end()) return makeError(ErrorCode::ExprUnknownName, "no such symbol");
    return it->second;
  }
  std::string nameOf(std::uint64_t id) const override {
    auto it = names_.find(id);
    return it == names_.end() ? "?" : it->second;
  }
  // Changes only what nameOf answers; lookup still finds the id under the name given to add.
  void setName(std::uint64_t id, std::string name) { names_[id] = std::move(name); }

  mutable int calls = 0;

 private:
  std::map<std::string, std::uint64_t> ids_;
  std::map<std::uint64_t, std::string> names_;
  std::map<std::uint64_t, Result<Quantity, Error>> values_;
};

}  // namespace dulko::expr::testing
