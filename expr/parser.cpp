/*
 * Builds the expression tree by recursive descent, with one method for each level of binding from
 * parseExpr down to parsePrimary. Each method takes the tokens it understands and returns the
 * index of its node in one flat vector, or the first error, which the callers pass up unchanged. A
 * node is appended after its operands, so children have lower indices than their parent. Function
 * names and symbols are stored as text and not checked here.
 */
#include "expr/parser.h"

#include "core/constants.h"
#include "expr/lexer.h"

namespace dulko::expr {

namespace {

using Index = Result<std::uint32_t, Error>;

Error syntaxError(std::string message, std::uint32_t position) {
  return makeError(ErrorCode::ExprSyntax, std::move(message), static_cast<std::int32_t>(position));
}

class Parser {
 public:
  // The list must end with an End token, as tokenize leaves it; on an empty list size() - 1 would
  // wrap around and current() would have nothing to read.
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {
    // Every node is made by a token of its own, so this is the one allocation of the tree.
    ast_.nodes.reserve(tokens_.size() - 1);
  }

  // Good for one call, as the tree is moved out at the end.
  Result<Ast, Error> run() {
    if (current().kind == TokenKind::End) return syntaxError("empty expression", 0);
    Index root = parseExpr();
    if (!root.ok()) return *root.error;
    if (current().kind != TokenKind::End) {
      // A word right after a number was most likely meant as its unit.
      const bool afterNumber = index_ > 0 && tokens_[index_ - 1].kind == TokenKind::Number;
      // For 5 cm the number is taken without a unit and cm is left over, so the message can name
      // it.
      if (afterNumber && current().kind == TokenKind::Identifier) {
        return syntaxError("unexpected trailing input: '" + current().text +
                               "' is not a unit — the units are mm and deg, and a product is written with *",
                           current().position);
      }
      return syntaxError("unexpected trailing input", current().position);
    }
    ast_.root = *root;
    return std::move(ast_);
  }

 private:
  // One more level of nesting, opened by the token `at`. Recursion is the parser's only
  // unbounded resource, so text from users and files is held to kMaxParseDepth levels.
  class Nesting {
   public:
    // The destructor gives the level back on every way out, errors included. So depth_ counts
    // levels open now, not those met so far: (1) + (2) never goes above 1.
    explicit Nesting(Parser& p) : p_(p) { ++p_.depth_; }
    ~Nesting() { --p_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    bool tooDeep() const { return p_.depth_ > kMaxParseDepth; }

   private:
    Parser& p_;
  };

  static Error tooDeep(const Token& at) {
    return syntaxError("expression is nested too deeply", at.position);
  }

  const Token& current() const { return tokens_[index_]; }
  const Token& next() const {
    return index_ + 1 < tokens_.size() ? tokens_[index_ + 1] : tokens_.back();
  }
  // Never steps past End, which keeps current() in range. Token references stay valid across a
  // take, since only index_ moves.
  void take() {
    if (current().kind != TokenKind::End) ++index_;
  }

  std::uint32_t append(Node node) {
    ast_.nodes.push_back(std::move(node));
    return static_cast<std::uint32_t>(ast_.nodes.size() - 1);
  }

  std::uint32_t appendBinary(BinaryOp op, std::uint32_t lhs, std::uint32_t rhs, std::uint32_t position) {
    Node n;
    n.kind = NodeKind::Binary;
    n.op = op;
    n.lhs = lhs;
    n.rhs = rhs;
    n.position = position;
    return append(std::move(n));
  }

  // Each result becomes the left side of the next operator: 10 - 4 - 3 is (10 - 4) - 3 = 3. Being
  // a loop, a long chain uses no nesting levels.
  Index parseExpr() {
    Index lhs = parseTerm();
    if (!lhs.ok()) return lhs;
    std::uint32_t node = *lhs;
    while (current().kind == TokenKind::Plus || current().kind == TokenKind::Minus) {
      const BinaryOp op = current().kind == TokenKind::Plus ? BinaryOp::Add : BinaryOp::Subtract;
      const std::uint32_t position = current().position;
      take();
      Index rhs = parseTerm();
      if (!rhs.ok()) return rhs;
      node = appendBinary(op, node, *rhs, position);
    }
    return node;
  }

  Index parseTerm() {
    Index lhs = parsePower();
    if (!lhs.ok()) return lhs;
    std::uint32_t node = *lhs;
    while (current().kind == TokenKind::Star || current().kind == TokenKind::Slash) {
      const BinaryOp op = current().kind == TokenKind::Star ? BinaryOp::Multiply : BinaryOp::Divide;
      const std::uint32_t position = current().position;
      take();
      Index rhs = parsePower();
      if (!rhs.ok()) return rhs;
      node = appendBinary(op, node, *rhs, position);
    }
    return node;
  }

  // The exponent comes from a call to itself, so powers group to the right: 2 ^ 3 ^ 2 is 2 ^ 9 =
  // 512. The base comes from parseUnary, so -2 ^ 2 is 4, and a signed exponent such as 2 ^ -1
  // works too.
  Index parsePower() {
    Index base = parseUnary();
    if (!base.ok()) return base;
    if (current().kind != TokenKind::Caret) return base;
    const Token& caret = current();
    const std::uint32_t position = caret.position;
    Nesting nesting(*this);
    if (nesting.tooDeep()) return tooDeep(caret);
    take();
    Index exponent = parsePower();
    if (!exponent.ok()) return exponent;
    return appendBinary(BinaryOp::Power, *base, *exponent, position);
  }

  Index parseUnary() {
    const Token& sign = current();
    if (sign.kind != TokenKind::Minus && sign.kind != TokenKind::Plus) return parsePrimary();
    const bool negate = sign.kind == TokenKind::Minus;
    const std::uint32_t position = sign.position;
    Nesting nesting(*this);
    if (nesting.tooDeep()) return tooDeep(sign);
    take();
    Index operand = parseUnary();
    // A plus sign adds no node: +x is the node of x.
    if (!operand.ok() || !negate) return operand;
    Node n;
    n.kind = NodeKind::Negate;
    n.lhs = *operand;
    n.position = position;
    return append(std::move(n));
  }

  Index parsePrimary() {
    const Token& token = current();
    if (token.kind == TokenKind::Number) {
      Node n;
      n.kind = NodeKind::Number;
      n.number = token.number;
      n.position = token.position;
      take();
      // The unit joins the literal before any operator sees it, so 6 / 2 mm divides by 2 mm. Only
      // a Number token gets this: (2) mm and pi mm end as trailing input.
      if (current().kind == TokenKind::Identifier) {
        if (current().text == "mm") {
          n.unit = Unit::Length;
          take();
        } else if (current().text == "deg") {
          n.unit = Unit::Angle;
          take();
        }
      }
      return append(std::move(n));
    }
    if (token.kind == TokenKind::Identifier) {
      // pi, mm and deg are tested before names and calls, so a symbol with one of these names
      // cannot be reached from text.
      if (token.text == "pi") {
        Node n;
        n.kind = NodeKind::Number;
        n.number = kPi;
        n.position = token.position;
        take();
        return append(std::move(n));
      }
      if (token.text == "mm" || token.text == "deg") {
        return syntaxError("'" + token.text + "' is a unit, not a value", token.position);
      }
      if (next().kind == TokenKind::LeftParen) return parseCall();
      Node n;
      n.kind = NodeKind::Name;
      n.name = token.text;
      n.position = token.position;
      take();
      return append(std::move(n));
    }
    if (token.kind == TokenKind::LeftParen) {
      Nesting nesting(*this);
      if (nesting.tooDeep()) return tooDeep(token);
      take();
      Index inner = parseExpr();
      if (!inner.ok()) return inner;
      if (current().kind != TokenKind::RightParen) {
        return syntaxError("expected ')'", current().position);
      }
      take();
      // Parentheses leave no node of their own; rendering puts them back by precedence.
      return inner;
    }
    return syntaxError("expected a value", token.position);
  }

  // Called with the name as current token and "(" as the next, which is why two tokens are taken
  // unseen. f() passes with no arguments, since the count is checked at evaluation; f(a,) fails,
  // as parseExpr finds no value after the comma.
  Index parseCall() {
    Node n;
    n.kind = NodeKind::Call;
    n.name = current().text;
    n.position = current().position;
    take();  // the name
    Nesting nesting(*this);
    if (nesting.tooDeep()) return tooDeep(current());
    take();  // "("
    if (current().kind != TokenKind::RightParen) {
      while (true) {
        Index arg = parseExpr();
        if (!arg.ok()) return arg;
        n.args.push_back(*arg);
        if (current().kind != TokenKind::Comma) break;
        take();
      }
    }
    if (current().kind != TokenKind::RightParen) {
      return syntaxError("expected ')' after arguments", current().position);
    }
    take();
    return append(std::move(n));
  }

  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  int depth_ = 0;
  Ast ast_;
};

}  // namespace

Result<Ast, Error> parse(std::string_view text) {
  auto tokens = tokenize(text);
  if (!tokens.ok()) return *tokens.error;
  Parser parser(std::move(*tokens));
  return parser.run();
}

}  // namespace dulko::expr
