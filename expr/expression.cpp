/*
 * Compiles expression text into a tree, evaluates it with units and writes it back as text.
 * Expression::compile takes the parsed tree and swaps names for symbol ids; Expression::evaluate
 * then drives a WalkStack, which pauses at each symbol until its value is pushed. Units and values
 * are joined as the walk leaves an operator or call. Rendering is a walk of its own that asks for
 * names afresh. Both walks depend on a child's index being lower than its parent's, as the parser
 * lays nodes out.
 */
#include "expr/expression.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "core/constants.h"

namespace dulko::expr {

namespace {

// Angles are held in degrees: trigonometry multiplies by this on the way in, the inverse functions
// divide by it on the way out.
constexpr double kRadiansPerDegree = kPi / 180;

std::int32_t at(const Node& node) { return static_cast<std::int32_t>(node.position); }

// A hand-made tree may break the parser's ordering; walking it must still end.
bool validChild(std::uint32_t child, std::uint32_t parent) { return child < parent; }

Error malformed(const Node& node) {
  return makeError(ErrorCode::ExprSyntax, "expression is malformed", at(node));
}

// Settles the unit before the value, so a refused unit is reported even where the value would
// overflow too. An operator outside the enum leaves through the default, so an empty unit means a
// refused pairing.
Result<Quantity, Error> applyBinary(const Node& node, Quantity l, Quantity r) {
  std::optional<Unit> unit;
  switch (node.op) {
    case BinaryOp::Add:
    case BinaryOp::Subtract: unit = combineAdditive(l.unit, r.unit); break;
    case BinaryOp::Multiply: unit = combineMultiply(l.unit, r.unit); break;
    case BinaryOp::Divide:
      // Division by zero is reported before any unit mismatch.
      if (r.value == 0.0) return makeError(ErrorCode::ExprDivideByZero, "division by zero", at(node));
      unit = combineDivide(l.unit, r.unit);
      break;
    case BinaryOp::Power: unit = combinePower(l.unit, r.unit); break;
    default: return malformed(node);
  }
  if (!unit) {
    Error error = unitMismatch("cannot combine", l.unit, r.unit, at(node));
    if (node.op == BinaryOp::Multiply) {
      // Only lengths and angles refuse to multiply: there is no unit for areas and the like.
      error.message += l.unit == r.unit ? std::string(" — a product of two ") + unitName(l.unit) + "s"
                                        : std::string(" — a product of a length and an angle");
      error.message += " has no unit here; write one factor as a plain number (w * 2, not w * 2 mm)";
    }
    return error;
  }
  double v = 0.0;
  switch (node.op) {
    case BinaryOp::Add: v = l.value + r.value; break;
    case BinaryOp::Subtract: v = l.value - r.value; break;
    case BinaryOp::Multiply: v = l.value * r.value; break;
    case BinaryOp::Divide: v = l.value / r.value; break;
    case BinaryOp::Power: v = std::pow(l.value, r.value); break;
  }
  // Catches overflow and powers with no real result: -8 ^ 0.5 is read as (-8) ^ 0.5, for which
  // std::pow gives NaN.
  if (!std::isfinite(v)) {
    return makeError(ErrorCode::ExprDomain, "result is not a finite number", at(node));
  }
  return Quantity{v, *unit};
}

// args points at the call's operands in written order. The caller must have checked their count
// against fn.arity: args[0] is read for every kind, args[1] for MinMax alone.
Result<Quantity, Error> applyFunction(const Node& node, const FnSpec& fn, const Quantity* args) {
  const double x = args[0].value;
  const Unit u = args[0].unit;
  // The kind picks the unit rules, the name picks the function within it. The last choice of each
  // chain below is untested, so another function added to Trig would be computed as tan until it
  // gets a branch.
  const std::string name(fn.name);
  switch (fn.kind) {
    case FnKind::Trig: {
      // A plain number counts as degrees, so sin(30) and sin(30 deg) both give 0.5. A ratio is
      // refused, which makes sin(sin(30)) an error.
      if (u != Unit::Angle && u != Unit::Number) {
        return makeError(ErrorCode::ExprUnitMismatch, name + " needs an angle, got " + unitName(u), at(node));
      }
      const double radians = x * kRadiansPerDegree;
      const double v = name == "sin" ? std::sin(radians) : name == "cos" ? std::cos(radians) : std::tan(radians);
      return Quantity{v, Unit::Ratio};
    }
    case FnKind::InverseTrig: {
      if (u != Unit::Number && u != Unit::Ratio) {
        return makeError(ErrorCode::ExprUnitMismatch, name + " needs a plain number, got " + unitName(u),
                         at(node));
      }
      if (name != "atan" && (x < -1.0 || x > 1.0)) {
        return makeError(ErrorCode::ExprDomain, name + " needs -1 to 1", at(node));
      }
      const double radians = name == "asin" ? std::asin(x) : name == "acos" ? std::acos(x) : std::atan(x);
      return Quantity{radians / kRadiansPerDegree, Unit::Angle};
    }
    case FnKind::Sqrt:
      if (u != Unit::Number && u != Unit::Ratio) {
        return makeError(ErrorCode::ExprUnitMismatch, "sqrt needs a plain number, got " + std::string(unitName(u)),
                         at(node));
      }
      if (x < 0.0) return makeError(ErrorCode::ExprDomain, "sqrt of a negative", at(node));
      return Quantity{std::sqrt(x), u};
    case FnKind::Abs: return Quantity{std::fabs(x), u};
    // The value is rounded in millimetres or degrees and keeps its unit: round(2.4 mm) is 2 mm.
    // Halves go away from zero, so round(-2.5) is -3.
    case FnKind::Rounding: {
      const double v = name == "floor" ? std::floor(x) : name == "ceil" ? std::ceil(x) : std::round(x);
      return Quantity{v, u};
    }
    case FnKind::MinMax: {
      const auto unit = combineAdditive(u, args[1].unit);
      if (!unit) return unitMismatch(name + " cannot compare", u, args[1].unit, at(node));
      const double v = name == "min" ? std::fmin(x, args[1].value) : std::fmax(x, args[1].value);
      return Quantity{v, *unit};
    }
  }
  return malformed(node);
}

// Higher binds tighter. Negate ranks above Power because the parser reads a sign as part of the
// base: -2 ^ 2 means (-2) ^ 2, and the tree for -(2 ^ 2) has to keep its parentheses.
int precedence(const Node& node) {
  switch (node.kind) {
    case NodeKind::Binary:
      switch (node.op) {
        case BinaryOp::Multiply:
        case BinaryOp::Divide: return 2;
        case BinaryOp::Power: return 3;
        default: return 1;
      }
    case NodeKind::Negate: return 4;
    default: return 5;
  }
}

const char* operatorText(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add: return " + ";
    case BinaryOp::Subtract: return " - ";
    case BinaryOp::Multiply: return " * ";
    case BinaryOp::Divide: return " / ";
    case BinaryOp::Power: return " ^ ";
  }
  return " ? ";
}

void renderNumber(const Node& node, std::string& out) {
  // An overflowing literal must read back as one: "inf" would read as a name.
  if (std::isinf(node.number)) {
    out += node.number < 0 ? "-1e999" : "1e999";
  } else {
    out += formatNumber(node.number);
  }
  if (node.unit == Unit::Length) out += " mm";
  if (node.unit == Unit::Angle) out += " deg";
}

// Appends the text of the node at `index`. The walk keeps its own stack: a long chain such as
// 1 + 1 + ... builds a tree as deep as the chain is long.
void renderNode(const Ast& ast, std::uint32_t index, const NameSource& names, int parentPrecedence, bool tight,
                std::string& out) {
  // One node in progress. stage counts the visits so far, and each visit writes the next piece of
  // the node's text.
  struct Frame {
    std::uint32_t node;
    int parentPrecedence;
    bool tight;
    bool parenthesised;
    std::uint32_t stage;
  };
  std::vector<Frame> stack;
  stack.push_back({index, parentPrecedence, tight, false, 0});
  auto finish = [&]() {
    if (stack.back().parenthesised) out += ')';
    stack.pop_back();
  };
  // A bad child leaves a ? and no frame; the parent then goes on with its next stage, so a broken
  // tree still renders to the end.
  auto push = [&](std::uint32_t child, std::uint32_t parent, int prec, bool childTight) {
    if (!validChild(child, parent)) {
      out += '?';
      return;
    }
    stack.push_back({child, prec, childTight, false, 0});
  };
  while (!stack.empty()) {
    const std::uint32_t i = stack.back().node;
    const Node& node = ast.nodes[i];
    const int p = precedence(node);
    if (stack.back().stage == 0) {
      Frame& f = stack.back();
      // In a * (b + c) the sum has 1 against 2 and is wrapped; in a - b - c the left difference
      // ties but is not tight.
      f.parenthesised = p < f.parentPrecedence || (p == f.parentPrecedence && f.tight);
      if (f.parenthesised) out += '(';
    }
    const std::uint32_t stage = stack.back().stage++;
    switch (node.kind) {
      case NodeKind::Number:
        renderNumber(node, out);
        finish();
        break;
      case NodeKind::Name:
        out += names.nameOf(node.symbol);
        finish();
        break;
      case NodeKind::Negate:
        if (stage == 0) {
          out += '-';
          push(node.lhs, i, 4, false);
        } else {
          finish();
        }
        break;
      case NodeKind::Binary:
        // Tight on the side against which the operator groups: the right for + - * /, the left
        // for ^, so a - (b - c) and (a ^ b) ^ c keep their parentheses.
        if (stage == 0) {
          push(node.lhs, i, p, node.op == BinaryOp::Power);
        } else if (stage == 1) {
          out += operatorText(node.op);
          push(node.rhs, i, p, node.op != BinaryOp::Power);
        } else {
          finish();
        }
        break;
      case NodeKind::Call:
        // The stage doubles as the index of the next argument. Arguments are pushed with
        // precedence 0, so none is wrapped: the commas already part them.
        if (stage == 0) {
          out += node.name;
          out += '(';
        }
        if (stage < node.args.size()) {
          if (stage > 0) out += ", ";
          push(node.args[stage], i, 0, false);
        } else {
          out += ')';
          finish();
        }
        break;
      default:
        out += '?';
        finish();
        break;
    }
  }
}

}  // namespace

const FnSpec* findFunction(std::string_view name) {
  for (const FnSpec& fn : kFunctions) {
    if (fn.name == name) return &fn;
  }
  return nullptr;
}

// Parses first, then resolves names in reading order, so the first unknown name or function met is
// the one reported. The count of arguments is not looked at here; advance() checks it.
Result<Expression, Error> Expression::compile(std::string_view text, const NameResolver& names) {
  auto parsed = parse(text);
  if (!parsed.ok()) return *parsed.error;
  Expression e;
  e.ast = std::move(*parsed);
  std::unordered_set<std::uint64_t> seen;
  // Depth first from the root, left before right and arguments in order, as the recursive
  // definition reads; an explicit stack keeps long chains off the call stack.
  std::vector<std::uint32_t> stack{e.ast.root};
  while (!stack.empty()) {
    const std::uint32_t i = stack.back();
    stack.pop_back();
    Node& node = e.ast.nodes[i];
    switch (node.kind) {
      case NodeKind::Negate: stack.push_back(node.lhs); break;
      case NodeKind::Binary:
        stack.push_back(node.rhs);
        stack.push_back(node.lhs);
        break;
      case NodeKind::Call:
        if (findFunction(node.name) == nullptr) {
          return makeError(ErrorCode::ExprUnknownFunction, "unknown function '" + node.name + "'", at(node));
        }
        for (auto it = node.args.rbegin(); it != node.args.rend(); ++it) stack.push_back(*it);
        break;
      case NodeKind::Name: {
        const std::uint64_t id = names.lookup(node.name);
        if (id == kNoId) {
          return makeError(ErrorCode::ExprUnknownName, "unknown name '" + node.name + "'", at(node));
        }
        node.symbol = id;
        std::string().swap(node.name);
        // insert tells whether the id is new: a + b * a puts a, then b, in refs.
        if (seen.insert(id).second) e.refs.push_back(id);
        break;
      }
      case NodeKind::Number: break;
    }
  }
  return e;
}

// Runs a single walk and asks values at each use of a symbol, so a + a asks twice. The first
// error, from either side, ends it.
Result<Quantity, Error> Expression::evaluate(const ValueSource& values) const {
  WalkStack walk;
  auto begun = walk.begin(*this);
  if (!begun.ok()) return *begun.error;
  for (;;) {
    auto step = walk.advance();
    if (!step.ok()) return *step.error;
    if (step->finished) return walk.pop();
    auto v = values.valueOf(step->symbol);
    if (!v.ok()) return *v.error;
    walk.push(*v);
  }
}

// Keeps a pointer to the expression, which must stay alive and in place until its walk ends. Only
// the root is range-checked here; children are checked as advance() reaches them.
Result<Done, Error> WalkStack::begin(const Expression& expression) {
  const Ast& ast = expression.ast;
  if (ast.empty()) return makeError(ErrorCode::ExprSyntax, "empty expression", 0);
  if (ast.root >= ast.nodes.size()) return makeError(ErrorCode::ExprSyntax, "expression is malformed", 0);
  // The height is taken before the root's frame goes on; the walk is over when frames_ has shrunk
  // back to it.
  walks_.push_back({&expression, frames_.size()});
  frames_.push_back({ast.root, 0});
  return Done{};
}

// The same order as a recursive walk (left before right, a call's arity before its arguments).
// Every node leaves exactly one operand behind, so a walk ends with its value on top of those
// of the walks beneath it.
Result<WalkStack::Step, Error> WalkStack::advance() {
  // A walk must be in progress. After a pause the symbol's own frame is already gone, and its
  // parent resumes at the next stage with the pushed value on top of operands_.
  const Walk walk = walks_.back();
  const Ast& ast = walk.expression->ast;
  while (frames_.size() > walk.firstFrame) {
    const std::uint32_t i = frames_.back().node;
    const std::uint32_t stage = frames_.back().stage++;
    const Node& node = ast.nodes[i];
    // A child below i is also inside nodes, so this one test covers range and loops alike.
    auto descend = [&](std::uint32_t child) -> bool {
      if (!validChild(child, i)) return false;
      frames_.push_back({child, 0});
      return true;
    };
    switch (node.kind) {
      case NodeKind::Number:
        operands_.push_back({node.number, node.unit});
        frames_.pop_back();
        break;
      case NodeKind::Name:
        // The caller owes exactly one push before the next advance(); the parent counts on that
        // operand.
        frames_.pop_back();
        return Step{false, node.symbol};
      case NodeKind::Negate:
        if (stage == 0) {
          if (!descend(node.lhs)) return malformed(node);
        } else {
          operands_.back().value = -operands_.back().value;
          frames_.pop_back();
        }
        break;
      case NodeKind::Binary:
        if (stage == 0) {
          if (!descend(node.lhs)) return malformed(node);
        } else if (stage == 1) {
          if (!descend(node.rhs)) return malformed(node);
        } else {
          // The right operand was pushed last and so comes off first: for 7 - 2 the stack holds 7,
          // 2, giving r = 2 and l = 7.
          const Quantity r = operands_.back();
          operands_.pop_back();
          const Quantity l = operands_.back();
          operands_.pop_back();
          auto v = applyBinary(node, l, r);
          if (!v.ok()) return *v.error;
          operands_.push_back(*v);
          frames_.pop_back();
        }
        break;
      case NodeKind::Call: {
        const FnSpec* fn = findFunction(node.name);
        // Both tests run before any argument is walked, so they win over errors inside the
        // arguments. Later stages look up the same name and so can use fn without a test.
        if (stage == 0) {
          if (fn == nullptr) {
            return makeError(ErrorCode::ExprUnknownFunction, "unknown function '" + node.name + "'", at(node));
          }
          if (node.args.size() != fn->arity) {
            return makeError(ErrorCode::ExprArgumentCount,
                             node.name + " takes " + std::to_string(fn->arity) + " argument(s)", at(node));
          }
        }
        if (stage < node.args.size()) {
          if (!descend(node.args[stage])) return malformed(node);
          break;
        }
        // The arguments are the last operands, in order. For 1 + max(3, 8) the stack is 1, 3, 8,
        // so first is 1; the result 8 then replaces both and leaves 1, 8 for the sum.
        const std::size_t first = operands_.size() - node.args.size();
        auto v = applyFunction(node, *fn, operands_.data() + first);
        if (!v.ok()) return *v.error;
        operands_.resize(first);
        operands_.push_back(*v);
        frames_.pop_back();
        break;
      }
      default: return malformed(node);
    }
  }
  // An overflowing literal ("1e400") or a function of one gives a value no operator checked.
  if (!std::isfinite(operands_.back().value)) {
    return makeError(ErrorCode::ExprDomain, "result is not a finite number", at(ast.nodes[ast.root]));
  }
  walks_.pop_back();
  return Step{true, kNoId};
}

std::string Expression::render(const NameSource& names) const {
  std::string out;
  if (ast.empty() || ast.root >= ast.nodes.size()) return out;
  renderNode(ast, ast.root, names, 0, false, out);
  return out;
}

std::string formatNumber(double x) {
  char buffer[32];
  std::to_chars_result r;
  // The finite test comes first, and below 1e15 the cast to long long fits and whole doubles are
  // exact. So 12 gives 12, while 1e15 takes the other branch and gives 1e+15.
  if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 1e15) {
    r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(x));  // -0 writes 0
  } else {
    // The precision form of to_chars writes exactly what printf("%.10g") writes in the "C" locale.
    r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 10);
  }
  return std::string(buffer, r.ptr);
}

}  // namespace dulko::expr
