#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ids.h"
#include "core/result.h"
#include "expr/expression.h"
#include "expr/units.h"

namespace dulko::expr {

// Deepest chain of symbols that one evaluation follows (a uses b uses c ...).
inline constexpr std::size_t kMaxSymbolChain = 1000;

enum class SymbolKind : std::uint8_t {
  Parameter = 0,  // named by the user
  Dimension = 1,  // named "d" and a number by the table
};

struct Symbol {
  std::uint64_t id = kNoId;
  std::string name;
  SymbolKind kind = SymbolKind::Parameter;
  Unit unit = Unit::Number;  // every value of the symbol carries this unit
  Expression expression;
};

// Hashes std::string and std::string_view alike, so names are looked up without a copy.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The named parameters and dimensions of one document, with the links of which symbols use
// which. It resolves names, gives values and gives names to every expression.
//
// Ids come from a counter that the table does not own: the document owns it (its next id, from
// which every object of the document is minted with mintNextId) and hands the table a pointer
// to it once, by construction; the document is never copied or moved, so the pointer stays
// valid. A table made without one draws from a counter of its own.
//
// Not thread-safe, not even for const use: evaluation keeps its stack inside the table.
class SymbolTable : public NameResolver, public ValueSource, public NameSource {
 public:
  SymbolTable() = default;
  // Draws ids from `*idCounter`, which must outlive the table; null means the table's own.
  explicit SymbolTable(std::uint64_t* idCounter) : idCounter_(idCounter != nullptr ? idCounter : &ownNextId_) {}
  ~SymbolTable() override = default;
  // A copy or move, made or assigned, draws ids from the counter the source drew from, unless
  // that was the source's own counter; then it uses its own.
  SymbolTable(const SymbolTable& other);
  SymbolTable(SymbolTable&& other) noexcept;
  SymbolTable& operator=(const SymbolTable& other);
  SymbolTable& operator=(SymbolTable&& other) noexcept;

  // --- Queries (never fail) ---
  std::uint64_t lookup(std::string_view name) const override;
  Result<Quantity, Error> valueOf(std::uint64_t id) const override;
  std::string nameOf(std::uint64_t id) const override;  // "?" for an unknown id

  const Symbol* find(std::uint64_t id) const;
  const Symbol* findByName(std::string_view name) const;
  std::size_t size() const { return symbols_.size(); }
  std::vector<std::uint64_t> ids() const;                                   // ascending
  std::vector<std::uint64_t> dependents(std::uint64_t id) const;            // direct users, ascending
  std::vector<std::uint64_t> transitiveDependents(std::uint64_t id) const;  // id and all that follow it
  bool reaches(std::uint64_t from, std::uint64_t to) const;
  std::string renderDefinition(std::uint64_t id) const;  // empty for an unknown id
  Result<Quantity, Error> evaluateText(std::string_view text, Unit expected) const;

  // The counter new ids are drawn from (the document's, or the table's own).
  const std::uint64_t* counter() const { return idCounter_; }
  // The number the next dimension's name takes; a document load sets the stored one.
  std::uint32_t nextDimensionNumber() const { return nextDimensionNumber_; }
  void setNextDimensionNumber(std::uint32_t number) { nextDimensionNumber_ = number; }

  // --- Edits: all or nothing ---
  Result<std::uint64_t, Error> addParameter(std::string name, std::string_view text, Unit unit);
  Result<std::uint64_t, Error> addDimension(std::string_view text, Unit unit);
  Result<Done, Error> setDefinition(std::uint64_t id, std::string_view text);
  Result<Done, Error> rename(std::uint64_t id, std::string name);
  Result<Done, Error> remove(std::uint64_t id);
  Result<Done, Error> restoreParameter(std::uint64_t id, std::string name, std::string_view text, Unit unit);
  Result<Done, Error> restoreDimension(std::uint64_t id, std::string name, std::string_view text, Unit unit);

  // Removes every symbol, name and link; the next dimension is d1 again. Id counters stay.
  void clear();

 private:
  friend class EvaluationScope;
  friend struct SymbolTableInternals;  // the tests' view past the edits

  // Values already computed, kept across evaluations until a definition they follow changes, so
  // a symbol that many others share is computed once instead of once per path and per request.
  // `height` is the longest chain of symbols below and including it; a value is reused only
  // where that chain fits under kMaxSymbolChain, so results are those of evaluating afresh.
  // Failures are never remembered.
  struct Memo {
    bool inProgress = true;
    Quantity value;
    std::size_t height = 0;
  };

  std::unordered_map<std::uint64_t, Symbol> symbols_;
  std::unordered_map<std::string, std::uint64_t, NameHash, std::equal_to<>> names_;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> users_;  // only non-empty lists
  std::uint64_t ownNextId_ = kFirstDynamicId;
  std::uint64_t* idCounter_ = &ownNextId_;
  std::uint32_t nextDimensionNumber_ = 1;
  mutable std::vector<std::uint64_t> evaluating_;  // the evaluation stack, outermost first
  mutable std::unordered_map<std::uint64_t, Memo> memo_;
  mutable std::vector<std::size_t> childHeights_;  // per entry of `evaluating_`: tallest user seen
  mutable int scopeDepth_ = 0;

  // Where an evaluation meets a symbol: its value may already be known, or it fails at once, or
  // (nothing) its definition has been begun on `walk` and the symbol pushed on the stack.
  Result<std::optional<Quantity>, Error> enter(std::uint64_t id, WalkStack& walk) const;
  // The walk of the symbol on top of the stack has ended: checks and records its value.
  Result<Done, Error> leave(WalkStack& walk) const;
  void abandon(std::size_t depth) const;
  void forget(std::uint64_t id);

  Result<Done, Error> restore(std::uint64_t id, std::string name, std::string_view text, Unit unit,
                              SymbolKind kind);
  void link(std::uint64_t id, const Expression& expression);
  void unlink(std::uint64_t id, const Expression& expression);
  void adoptCounter(const SymbolTable& other);
};

// Evaluates `expression` and tests that its unit may be assigned to `declared`; the message of a
// mismatch names `name`, and quotes `written`, the expression's text, when given.
Result<Done, Error> checkAssignable(const Expression& expression, Unit declared, const ValueSource& values,
                                    const std::string& name, std::string_view written = {});

}  // namespace dulko::expr
