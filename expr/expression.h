#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ids.h"
#include "core/result.h"
#include "expr/parser.h"
#include "expr/units.h"

namespace dulko::expr {

// Gives the id of the symbol with exactly this name, or kNoId. Used when text is compiled.
class NameResolver {
 public:
  virtual ~NameResolver() = default;
  virtual std::uint64_t lookup(std::string_view name) const = 0;
};

// Gives the current value of a symbol. Used when an expression is evaluated.
class ValueSource {
 public:
  virtual ~ValueSource() = default;
  virtual Result<Quantity, Error> valueOf(std::uint64_t id) const = 0;
};

// Gives the name to write for a symbol. Used when an expression is rendered.
class NameSource {
 public:
  virtual ~NameSource() = default;
  virtual std::string nameOf(std::uint64_t id) const = 0;
};

enum class FnKind : std::uint32_t {
  Trig = 0,
  InverseTrig = 1,
  Sqrt = 2,
  Abs = 3,
  Rounding = 4,
  MinMax = 5,
};

struct FnSpec {
  std::string_view name;
  FnKind kind;
  std::uint32_t arity;
};

// The built-in functions; names match exactly and case-sensitively.
inline constexpr std::array<FnSpec, 13> kFunctions = {{
    {"sin", FnKind::Trig, 1},
    {"cos", FnKind::Trig, 1},
    {"tan", FnKind::Trig, 1},
    {"asin", FnKind::InverseTrig, 1},
    {"acos", FnKind::InverseTrig, 1},
    {"atan", FnKind::InverseTrig, 1},
    {"sqrt", FnKind::Sqrt, 1},
    {"abs", FnKind::Abs, 1},
    {"floor", FnKind::Rounding, 1},
    {"ceil", FnKind::Rounding, 1},
    {"round", FnKind::Rounding, 1},
    {"min", FnKind::MinMax, 2},
    {"max", FnKind::MinMax, 2},
}};

// The row of kFunctions called `name`, or null.
const FnSpec* findFunction(std::string_view name);

// A compiled expression: the parse tree with every name resolved to a symbol id, and the ids it
// uses, each once, in order of first use. It holds ids, not names, so renames never touch it.
struct Expression {
  Ast ast;
  std::vector<std::uint64_t> refs;

  static Result<Expression, Error> compile(std::string_view text, const NameResolver& names);

  Result<Quantity, Error> evaluate(const ValueSource& values) const;

  // The canonical text under the names the source gives now; empty for an empty tree.
  std::string render(const NameSource& names) const;
};

// The walks of expressions being evaluated, each above the one that waits for its value. A walk
// pauses where it needs the value of a symbol; the caller either supplies the value or begins
// the walk of that symbol's definition on top, whose value then lands where the paused walk
// needs it. So a chain of symbols that use one another is evaluated on this stack alone, never
// on the call stack. After a failure the stack is left as it was and must be dropped.
class WalkStack {
 public:
  struct Step {
    bool finished = false;         // the walk begun last has ended; its value is on top
    std::uint64_t symbol = kNoId;  // otherwise: the symbol whose value it needs (push it)
  };

  // Begins a walk of `expression` above those in progress; fails on an empty or malformed tree.
  Result<Done, Error> begin(const Expression& expression);
  // Walks the expression begun last until it needs a value or ends, in the order and with the
  // errors of Expression::evaluate.
  Result<Step, Error> advance();

  void push(Quantity value) { operands_.push_back(value); }
  Quantity& top() { return operands_.back(); }
  Quantity pop() {
    const Quantity q = operands_.back();
    operands_.pop_back();
    return q;
  }

 private:
  struct Frame {
    std::uint32_t node;
    std::uint32_t stage;
  };
  struct Walk {
    const Expression* expression;
    std::size_t firstFrame;  // frames below belong to the walks underneath
  };
  std::vector<Walk> walks_;
  std::vector<Frame> frames_;
  std::vector<Quantity> operands_;
};

// The text of one number: whole numbers below 1e15 in magnitude as plain integers, everything
// else with ten significant digits as "%.10g" in the "C" locale writes it.
std::string formatNumber(double x);

}  // namespace dulko::expr
