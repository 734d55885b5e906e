#pragma once
// The reader of "dcmd" command scripts: one statement per line, read in one pass without
// recursion; every malformed input gives a ParseError with its line and column.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "serial/script/script.h"

namespace dulko::serial {

// The whole script, or the first failure.
Result<Script, ParseError> parse(std::string_view text);

// Reads a script one statement at a time, so that a caller can carry out each statement and let it
// go instead of holding them all. Failures are those `parse` gives, met at their line: a caller
// that must not act on a failing script reads it through once first (countStatements).
class StatementReader {
 public:
  explicit StatementReader(std::string_view text);  // the text must outlive the reader

  // The next statement into `out` (reset first): false at the end of the script or at a failure,
  // which `error` then holds.
  bool next(Statement& out);
  const std::optional<ParseError>& error() const { return error_; }

 private:
  std::string_view takeLine();

  std::string_view text_;
  std::size_t start_ = 0;  // of the next line; past the end when every line is read
  std::uint64_t lineNumber_ = 0;
  bool headerSeen_ = false;
  bool done_ = false;
  std::optional<ParseError> error_;
};

// Reads the whole script, keeping one statement at a time: how many it holds, or the first failure.
Result<std::size_t, ParseError> countStatements(std::string_view text);

// Whether a raw line closes a "!load" block: "!end_load" with only blanks, tabs and carriage
// returns around it.
bool isEndLoad(const std::string& line);

struct Token {
  std::string spelling;  // for a quoted token, the text between the quotes with escapes resolved
  bool quoted = false;
  std::uint32_t column = 0;  // 1-based byte column of the first byte (the opening quote)
};

// The tokens of one line outside a "!load" block; fails "unterminated string" at the opening quote.
// The error's line is left 0.
Result<std::vector<Token>, ParseError> tokenizeLine(std::string_view line);

// A cursor over the tokens of one line that keeps its first failure. Every grammar rule is a
// sequence of these calls that stops at the first false and never backs up.
struct LineParser {
  std::vector<Token> tokens;
  std::uint64_t position = 0;
  std::int32_t line = 0;
  ParseError error;

  // The token at the cursor; past the end an empty token of column 0.
  const Token& peek() const;
  bool atEnd() const { return position >= tokens.size(); }
  bool failed() const { return !error.message.empty(); }
  // Whether a token is left and it is spelled `w`, quoted or not.
  bool nextIs(std::string_view w) const { return !atEnd() && peek().spelling == w; }

  // Any token, quoted or not.
  bool text(std::string& out);
  // A quoted token; the cursor stays on a failure.
  bool quoted(std::string& out);
  // The unquoted keyword `w` if it is next; records nothing otherwise.
  bool take(std::string_view w);
  // As take, failing "expected '<w>'".
  bool word(std::string_view w);
  // A token that reads as a number over its whole spelling, as strtod reads it in the "C" locale.
  bool number(double& out);
  // A number that can stand for an id, an index or a count: finite, truncated toward zero, within
  // [-2^63, 2^64); negative values wrap modulo 2^64. The cursor stays on a failure.
  bool integer(std::uint64_t& out);
  // As integer, keeping the truncated value itself (body indices of the export checks).
  bool truncated(double& out);
  // "$name" (the name without "$") or a number taken as an id.
  bool symbol(SymbolRef& out);
  bool expectEnd();
  // Records `message` unless a failure is already recorded; always false.
  bool fail(std::string message);
};

// Six hexadecimal digits as 0xRRGGBB.
bool parseRgb(std::string_view text, std::uint32_t& out);
// A body with a face index or "facing" and a direction, into subject, count or byFacing/facing.
bool parseFacePick(LineParser& parser, Directive& directive);

// One command line, the command word included, into a fresh statement. False when refused; a
// refusal without a recorded message is reported as "could not parse line".
bool parseCommand(LineParser& parser, CommandStatement& out);

// Clause readers shared by the command forms; same failure rule as the LineParser operations.
bool parsePoint(LineParser& parser, double& x, double& y);
bool parsePoint3(LineParser& parser, std::array<double, 3>& out);
bool parseFaceClause(LineParser& parser, ProfileClause& out);
bool parsePlaneTerm(LineParser& parser, SymbolRef& out);
bool parsePlaneSide(LineParser& parser, PlaneSideClause& out);
bool parseExtent(LineParser& parser, std::uint8_t& extent, std::string& expression,
                 PlaneSideClause& to);
// Edge clauses of a fillet ("radius") or a chamfer ("distance").
bool parseEdgeClauses(LineParser& parser, std::string_view sizeWord, std::vector<EdgeClause>& out);
// The clauses after the fixed part of a text line; "angle" only when `withAngle`.
bool parseTextClauses(LineParser& parser, CommandStatement& out, bool withAngle);
// Optional "->" and the names it binds.
bool captures(LineParser& parser, std::vector<std::string>& out);

}  // namespace dulko::serial
