#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ids.h"
#include "core/result.h"
#include "expr/units.h"

namespace dulko::expr {

// No node: the value of an unused child index and of the root of an empty tree.
inline constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;

// Deepest nesting of parentheses, argument lists, signs and exponents the parser accepts.
inline constexpr int kMaxParseDepth = 256;

enum class NodeKind : std::uint8_t {
  Number = 0,
  Name = 1,
  Negate = 2,
  Binary = 3,
  Call = 4,
};

enum class BinaryOp : std::uint8_t {
  Add = 1,
  Subtract = 2,
  Multiply = 3,
  Divide = 4,
  Power = 5,
};

struct Node {
  NodeKind kind = NodeKind::Number;
  double number = 0.0;           // Number
  Unit unit = Unit::Number;      // Number: the unit word written after the literal
  std::uint64_t symbol = kNoId;  // Name: filled in by compilation
  std::string name;              // Name: as written, until compiled; Call: the function
  BinaryOp op{};                 // Binary
  std::uint32_t lhs = kNoNode;   // Binary: left operand; Negate: operand
  std::uint32_t rhs = kNoNode;   // Binary: right operand
  std::vector<std::uint32_t> args;  // Call
  std::uint32_t position = 0;    // byte offset of the token that made the node
};

// A parse tree. Children are always appended before their parent, so every child index is lower
// than its parent's and the root is the last node.
struct Ast {
  std::vector<Node> nodes;
  std::uint32_t root = kNoNode;

  bool empty() const { return root == kNoNode; }
};

// The parse tree of `text`; every failure is ExprSyntax with the byte offset of the fault.
Result<Ast, Error> parse(std::string_view text);

}  // namespace dulko::expr
