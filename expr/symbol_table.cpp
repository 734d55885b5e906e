/*
 * Stores parameters and dimensions, evaluates their definitions and tracks which symbol uses
 * which. symbols_ holds the definitions by id, names_ maps a name to its id, and users_ holds the
 * reverse of the refs inside the definitions; edits have to keep the three in step. valueOf drives
 * one WalkStack through enter and leave, with evaluating_ and childHeights_ as parallel stacks and
 * memo_ as the store of finished values. Edits that take a text compile it before they change a
 * map, then call link, which records the uses and drops the remembered values that the new
 * definition makes stale.
 */
#include "expr/symbol_table.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace dulko::expr {

// Marks the span of one outermost evaluation. Values computed inside it stay remembered after it
// ends (the edits forget those that a changed definition reaches); a failure remembers nothing.
class EvaluationScope {
 public:
  explicit EvaluationScope(const SymbolTable& table) : table_(table) { ++table_.scopeDepth_; }
  ~EvaluationScope() {
    // Scopes nest: addParameter opens one, and a valueOf call made during its check opens another.
    // Only the scope that brings the count back to 0 clears what is left on the stack.
    if (--table_.scopeDepth_ == 0) table_.abandon(0);
  }
  // A copy would lower scopeDepth_ a second time without having raised it.
  EvaluationScope(const EvaluationScope&) = delete;
  EvaluationScope& operator=(const EvaluationScope&) = delete;

 private:
  const SymbolTable& table_;
};

namespace {

Error noSuchSymbol() { return makeError(ErrorCode::ExprUnknownName, "no such symbol"); }

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// The number of a name of the form "d" + digits, 0 when it has another form; a number that does
// not fit 32 bits comes back as kNoDimensionNumber (such a name never moves the counter).
constexpr std::uint64_t kNoDimensionNumber = std::numeric_limits<std::uint64_t>::max();

// "d12" gives 12 and "d007" gives 7, while "d", "d1x" and "width" give 0. "d0" gives 0 as well, so
// it cannot be told from a name of another form.
std::uint64_t dimensionNumber(const std::string& name) {
  if (name.size() < 2 || name[0] != 'd') return 0;
  std::uint64_t n = 0;
  for (std::size_t i = 1; i < name.size(); ++i) {
    const char c = name[i];
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after every digit keeps n below 2^32 before the next multiplication by 10, so the
    // 64-bit value cannot overflow however long the name is.
    if (n > std::numeric_limits<std::uint32_t>::max()) return kNoDimensionNumber;
  }
  return n;
}

std::string dimensionName(std::uint64_t number) {
  std::string name("d");
  name += std::to_string(number);  // appended, not "d" + ...: g++ 12 warns falsely on that form
  return name;
}

}  // namespace

// An empty `written` selects the short message, which names only the symbol. With a text, the
// message reads like: "30 deg" is an angle, but 'd3' is a length, followed by a hint on what to
// write.
Result<Done, Error> checkAssignable(const Expression& expression, Unit declared, const ValueSource& values,
                                    const std::string& name, std::string_view written) {
  auto v = expression.evaluate(values);
  if (!v.ok()) return *v.error;
  if (isAssignable(v->unit, declared)) return Done{};
  if (written.empty()) {
    return makeError(ErrorCode::ExprUnitMismatch, quoted(name) + " is " + withArticle(declared) + " but that is " +
                                                      withArticle(v->unit));
  }
  // A dimension's name was minted, not written: the text is what the user knows.
  std::string hint = declared == Unit::Length  ? "write a length; a plain number is read in mm"
                     : declared == Unit::Angle ? "write an angle; a plain number is read in degrees"
                                               : "write a plain number";
  return makeError(ErrorCode::ExprUnitMismatch, "\"" + std::string(written) + "\" is " + withArticle(v->unit) +
                                                    ", but " + quoted(name) + " is " + withArticle(declared) +
                                                    " — " + hint);
}

// --- Copy and move ---

void SymbolTable::adoptCounter(const SymbolTable& other) {
  // A pointer to the source's own counter must not be taken over, because it would dangle once the
  // source is gone. The callers copy ownNextId_ as well, so a table that switches to its own
  // counter goes on from the number the source had reached.
  idCounter_ = other.idCounter_ == &other.ownNextId_ ? &ownNextId_ : other.idCounter_;
}

// The evaluation stack and the remembered values are not copied; the copy starts with none and
// computes its values on demand.
SymbolTable::SymbolTable(const SymbolTable& other)
    : NameResolver(), ValueSource(), NameSource(),
      symbols_(other.symbols_),
      names_(other.names_),
      users_(other.users_),
      ownNextId_(other.ownNextId_),
      nextDimensionNumber_(other.nextDimensionNumber_) {
  adoptCounter(other);
}

SymbolTable::SymbolTable(SymbolTable&& other) noexcept
    : NameResolver(), ValueSource(), NameSource(),
      symbols_(std::move(other.symbols_)),
      names_(std::move(other.names_)),
      users_(std::move(other.users_)),
      ownNextId_(other.ownNextId_),
      nextDimensionNumber_(other.nextDimensionNumber_) {
  // The move leaves other.idCounter_ and other.ownNextId_ as they were, so comparing them here
  // still works.
  adoptCounter(other);
}

SymbolTable& SymbolTable::operator=(const SymbolTable& other) {
  if (this != &other) {
    // All copying happens in the temporary, so an exception thrown there leaves this table
    // unchanged. If the source used its own counter, the temporary uses its own too, and the move
    // assignment then settles on this table's.
    SymbolTable copy(other);
    *this = std::move(copy);
  }
  return *this;
}

SymbolTable& SymbolTable::operator=(SymbolTable&& other) noexcept {
  if (this != &other) {
    symbols_ = std::move(other.symbols_);
    names_ = std::move(other.names_);
    users_ = std::move(other.users_);
    ownNextId_ = other.ownNextId_;
    nextDimensionNumber_ = other.nextDimensionNumber_;
    adoptCounter(other);
    // Remembered values and stack entries belong to the symbols just replaced; the same id may now
    // have another definition.
    evaluating_.clear();
    memo_.clear();
    childHeights_.clear();
  }
  return *this;
}

// --- Queries ---

std::uint64_t SymbolTable::lookup(std::string_view name) const {
  auto it = names_.find(name);
  return it == names_.end() ? kNoId : it->second;
}

// Evaluates the symbol and every symbol below it on one WalkStack, however long the chain:
// the steps are those of a recursive evaluation in which each symbol's value is computed by
// walking its definition (enter), and checked and remembered when the walk ends (leave).
Result<Quantity, Error> SymbolTable::valueOf(std::uint64_t id) const {
  if (!symbols_.contains(id)) return noSuchSymbol();
  EvaluationScope scope(*this);
  // Entries below this depth are not this call's: a failure removes only what lies above it, and
  // the walk is complete when the stack has shrunk back to it.
  const std::size_t depth = evaluating_.size();
  auto fail = [&](const Error& error) -> Result<Quantity, Error> {
    abandon(depth);
    return error;
  };
  WalkStack walk;
  auto entered = enter(id, walk);
  if (!entered.ok()) return fail(*entered.error);
  if (entered->has_value()) return **entered;
  // With a = b + 1 and b = 2, enter(a) begins a's definition and advance asks for b. enter(b)
  // begins b's on the same walk, advance reports it finished, and leave(b) records 2. The value
  // stays on the walk as a's operand, so only a value that was already known has to be pushed.
  // Then a finishes with 3, the stack is back at `depth`, and the value is popped as the result.
  for (;;) {
    auto step = walk.advance();
    if (!step.ok()) return fail(*step.error);
    if (!step->finished) {
      auto next = enter(step->symbol, walk);
      if (!next.ok()) return fail(*next.error);
      if (next->has_value()) walk.push(**next);
      continue;
    }
    auto left = leave(walk);
    if (!left.ok()) return fail(*left.error);
    if (evaluating_.size() == depth) return walk.pop();
  }
}

// A failure may come after the symbol was pushed, when walk.begin fails. The caller therefore has
// to call abandon, which also removes the entry still marked in progress.
Result<std::optional<Quantity>, Error> SymbolTable::enter(std::uint64_t id, WalkStack& walk) const {
  auto it = symbols_.find(id);
  if (it == symbols_.end()) return noSuchSymbol();
  const Symbol& symbol = it->second;
  auto known = memo_.find(id);
  if (known != memo_.end()) {
    // Still being computed: it is on the evaluation stack.
    if (known->second.inProgress) {
      return makeError(ErrorCode::ExprCycle, quoted(symbol.name) + " depends on itself");
    }
    // Reuse the value only where evaluating afresh would not cross the chain bound; otherwise
    // walk again so that the failure is the one a fresh walk reports.
    if (evaluating_.size() + known->second.height <= kMaxSymbolChain) {
      // A reused value still counts towards the height of the symbol that uses it. Without this
      // the parent would be remembered as shorter than it is, and later checks against the bound
      // would let too long a chain through.
      if (!childHeights_.empty()) childHeights_.back() = std::max(childHeights_.back(), known->second.height);
      return std::optional<Quantity>(known->second.value);
    }
  }
  if (evaluating_.size() >= kMaxSymbolChain) {
    return makeError(ErrorCode::ExprDomain, quoted(symbol.name) + " depends on too long a chain of parameters");
  }
  // evaluating_ and childHeights_ grow and shrink together, one entry per symbol being walked. The
  // fresh Memo has inProgress set, which is how a second meeting with this id further down is
  // recognised as a cycle.
  evaluating_.push_back(id);
  childHeights_.push_back(0);
  memo_[id] = Memo{};
  auto begun = walk.begin(symbol.expression);
  if (!begun.ok()) return *begun.error;
  return std::optional<Quantity>();
}

// Has to run while the finished value is on top of the walk and its symbol is on top of
// evaluating_.
Result<Done, Error> SymbolTable::leave(WalkStack& walk) const {
  const std::uint64_t id = evaluating_.back();
  const Symbol& symbol = symbols_.at(id);
  // A symbol that uses no others has height 1; one whose tallest used symbol has height 3 gets 4.
  const std::size_t height = childHeights_.back() + 1;
  childHeights_.pop_back();
  evaluating_.pop_back();
  Quantity& v = walk.top();
  if (!isAssignable(v.unit, symbol.unit)) {
    // The id has already left evaluating_, so abandon would no longer find it. Without this erase
    // its entry would stay in progress, and the next evaluation would report a cycle that does not
    // exist.
    memo_.erase(id);
    return makeError(ErrorCode::ExprUnitMismatch, quoted(symbol.name) + " is " + withArticle(symbol.unit) +
                                                      " but its value is " + withArticle(v.unit));
  }
  // Changes the value in place on the walk, so the symbol above sees the declared unit too. A
  // length defined as a plain 5 goes on as 5 with unit Length, not as a number.
  v.unit = symbol.unit;
  memo_[id] = Memo{false, v, height};
  // Passes the height on to the symbol that asked for this one, now on top of the stack.
  if (!childHeights_.empty()) childHeights_.back() = std::max(childHeights_.back(), height);
  return Done{};
}

// A failure leaves every symbol still being walked: none of them has a value.
void SymbolTable::abandon(std::size_t depth) const {
  // Works from the top down and drops the in-progress marks along with the stack entries; values
  // that were finished before the failure stay remembered.
  while (evaluating_.size() > depth) {
    memo_.erase(evaluating_.back());
    evaluating_.pop_back();
    childHeights_.pop_back();
  }
}

std::string SymbolTable::nameOf(std::uint64_t id) const {
  const Symbol* s = find(id);
  return s != nullptr ? s->name : std::string("?");
}

const Symbol* SymbolTable::find(std::uint64_t id) const {
  auto it = symbols_.find(id);
  return it == symbols_.end() ? nullptr : &it->second;
}

// An unknown name becomes kNoId, which find then looks up like any other id.
const Symbol* SymbolTable::findByName(std::string_view name) const { return find(lookup(name)); }

std::vector<std::uint64_t> SymbolTable::ids() const {
  std::vector<std::uint64_t> out;
  out.reserve(symbols_.size());
  for (const auto& entry : symbols_) out.push_back(entry.first);
  // The map's iteration order is unspecified; sorting makes the result the same for equal
  // contents.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::uint64_t> SymbolTable::dependents(std::uint64_t id) const {
  auto it = users_.find(id);
  if (it == users_.end()) return {};
  std::vector<std::uint64_t> out = it->second;
  std::sort(out.begin(), out.end());
  return out;
}

// Follows users_ breadth first, with `out` serving as both queue and result. If b uses a and c
// uses b, the result for a holds a, b and c. The id itself is included even when nothing uses it.
std::vector<std::uint64_t> SymbolTable::transitiveDependents(std::uint64_t id) const {
  std::vector<std::uint64_t> out{id};
  std::unordered_set<std::uint64_t> seen{id};
  // Indexing is needed because push_back inside the loop may reallocate `out` and would invalidate
  // iterators.
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto it = users_.find(out[i]);
    if (it == users_.end()) continue;
    for (std::uint64_t user : it->second) {
      if (seen.insert(user).second) out.push_back(user);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Searches depth first along the refs, from a symbol to those it uses, which is the opposite
// direction to transitiveDependents. A symbol reaches itself, even without a reference.
bool SymbolTable::reaches(std::uint64_t from, std::uint64_t to) const {
  if (from == to) return true;
  std::vector<std::uint64_t> stack{from};
  std::unordered_set<std::uint64_t> visited;
  while (!stack.empty()) {
    const std::uint64_t top = stack.back();
    stack.pop_back();
    // A symbol shared by several paths is expanded once, which also ends the search if the links
    // should contain a loop.
    if (!visited.insert(top).second) continue;
    const Symbol* s = find(top);
    if (s == nullptr) continue;
    for (std::uint64_t ref : s->expression.refs) {
      if (ref == to) return true;
      stack.push_back(ref);
    }
  }
  return false;
}

std::string SymbolTable::renderDefinition(std::uint64_t id) const {
  const Symbol* s = find(id);
  return s != nullptr ? s->expression.render(*this) : std::string();
}

// The text is compiled and evaluated but never stored, so no symbol, name or id is created. The
// result carries the expected unit: a plain 25 asked for as a length comes back as 25 with unit
// Length.
Result<Quantity, Error> SymbolTable::evaluateText(std::string_view text, Unit expected) const {
  auto compiled = Expression::compile(text, *this);
  if (!compiled.ok()) return *compiled.error;
  EvaluationScope scope(*this);
  auto v = compiled->evaluate(*this);
  if (!v.ok()) return *v.error;
  if (!isAssignable(v->unit, expected)) {
    return makeError(ErrorCode::ExprUnitMismatch,
                     "expected " + withArticle(expected) + " but that is " + withArticle(v->unit));
  }
  return Quantity{v->value, expected};
}

// --- Edits ---

Result<std::uint64_t, Error> SymbolTable::addParameter(std::string name, std::string_view text, Unit unit) {
  if (!isValidParameterName(name)) {
    return makeError(ErrorCode::NameInvalid, quoted(name) + " is not a usable name");
  }
  if (names_.contains(name)) return makeError(ErrorCode::NameInUse, quoted(name) + " already exists");
  auto compiled = Expression::compile(text, *this);
  if (!compiled.ok()) return *compiled.error;
  {
    // The block ends the evaluation before the maps are changed.
    EvaluationScope scope(*this);
    auto checked = checkAssignable(*compiled, unit, *this, name);
    if (!checked.ok()) return *checked.error;
  }
  // The id is drawn after every other check, so a rejected name or definition does not use one up.
  auto minted = mintNextId(*idCounter_);
  if (!minted.ok()) return *minted.error;
  const std::uint64_t id = *minted;
  Symbol s{id, name, SymbolKind::Parameter, unit, std::move(*compiled)};
  // The order matters: `s` took its copy of the name before this move, and link reads s.expression
  // before `s` is moved into symbols_.
  names_.emplace(std::move(name), id);
  link(id, s.expression);
  symbols_.emplace(id, std::move(s));
  return id;
}

Result<std::uint64_t, Error> SymbolTable::addDimension(std::string_view text, Unit unit) {
  auto compiled = Expression::compile(text, *this);
  if (!compiled.ok()) return *compiled.error;
  // A dimension renamed or restored to "d" + n may already hold the name the counter gives
  // next; skip past taken names rather than mint a duplicate.
  std::uint64_t number = nextDimensionNumber_;
  std::string name = dimensionName(number);
  // With the counter at 3 and both d3 and d4 taken, the new dimension becomes d5 and the counter
  // moves on to 6. The counter itself is written only after all checks have passed, so a failed
  // call leaves it alone.
  while (names_.contains(name)) {
    ++number;
    if (number > std::numeric_limits<std::uint32_t>::max()) {
      return makeError(ErrorCode::NameInUse, "no dimension name is left");
    }
    name = dimensionName(number);
  }
  {
    EvaluationScope scope(*this);
    auto checked = checkAssignable(*compiled, unit, *this, name, text);
    if (!checked.ok()) return *checked.error;
  }
  auto minted = mintNextId(*idCounter_);
  if (!minted.ok()) return *minted.error;
  const std::uint64_t id = *minted;
  // The largest number is minted once and then stays taken; the counter cannot wrap to d0.
  nextDimensionNumber_ = number < std::numeric_limits<std::uint32_t>::max()
                            ? static_cast<std::uint32_t>(number + 1)
                            : static_cast<std::uint32_t>(number);
  Symbol s{id, name, SymbolKind::Dimension, unit, std::move(*compiled)};
  names_.emplace(std::move(name), id);
  link(id, s.expression);
  symbols_.emplace(id, std::move(s));
  return id;
}

Result<Done, Error> SymbolTable::setDefinition(std::uint64_t id, std::string_view text) {
  auto it = symbols_.find(id);
  if (it == symbols_.end()) return noSuchSymbol();
  Symbol& symbol = it->second;
  auto compiled = Expression::compile(text, *this);
  if (!compiled.ok()) return *compiled.error;
  // Evaluation alone would miss a new cycle, because it still sees the old definition of this
  // symbol. If a is b + 1 and b is to become a * 2, a has a value at that moment; reaches(a, b)
  // finds the loop.
  for (std::uint64_t ref : compiled->refs) {
    if (ref == id || reaches(ref, id)) {
      return makeError(ErrorCode::ExprCycle, quoted(symbol.name) + " would depend on itself");
    }
  }
  {
    EvaluationScope scope(*this);
    auto checked = checkAssignable(*compiled, symbol.unit, *this, symbol.name,
                                   symbol.kind == SymbolKind::Dimension ? text : std::string_view());
    if (!checked.ok()) return *checked.error;
  }
  // The old refs must be unlinked before the expression is overwritten, since they are the only
  // record of which user lists hold this id. link then adds the new ones and forgets the stale
  // values.
  unlink(id, symbol.expression);
  symbol.expression = std::move(*compiled);
  link(id, symbol.expression);
  return Done{};
}

Result<Done, Error> SymbolTable::rename(std::uint64_t id, std::string name) {
  auto it = symbols_.find(id);
  if (it == symbols_.end()) return noSuchSymbol();
  Symbol& symbol = it->second;
  // Without this early return, a symbol given its present name would be refused below as already
  // in use.
  if (name == symbol.name) return Done{};
  // Every name must read back as a name once definitions are rendered and compiled again; a
  // dimension may also take the "d" + number form, which undo relies on.
  const bool usable = symbol.kind == SymbolKind::Parameter
                          ? isValidParameterName(name)
                          : isValidParameterName(name) || isDimensionName(name);
  if (!usable) return makeError(ErrorCode::NameInvalid, quoted(name) + " is not a usable name");
  if (names_.contains(name)) return makeError(ErrorCode::NameInUse, quoted(name) + " already exists");
  // The old key is erased while symbol.name still holds it. Links and remembered values are keyed
  // by id, so a rename leaves them untouched.
  names_.erase(symbol.name);
  names_.emplace(name, id);
  symbol.name = std::move(name);
  return Done{};
}

Result<Done, Error> SymbolTable::remove(std::uint64_t id) {
  auto it = symbols_.find(id);
  if (it == symbols_.end()) return noSuchSymbol();
  const std::size_t count = dependents(id).size();
  // Refusing while users exist keeps every stored ref pointing at a symbol, and it is also why
  // dropping this one memo entry is enough.
  if (count != 0) {
    return makeError(ErrorCode::StillReferenced,
                     quoted(it->second.name) + " is used by " + std::to_string(count) + " other expression(s)");
  }
  names_.erase(it->second.name);
  unlink(id, it->second.expression);
  symbols_.erase(it);
  memo_.erase(id);
  return Done{};
}

Result<Done, Error> SymbolTable::restoreParameter(std::uint64_t id, std::string name, std::string_view text,
                                                  Unit unit) {
  return restore(id, std::move(name), text, unit, SymbolKind::Parameter);
}

Result<Done, Error> SymbolTable::restoreDimension(std::uint64_t id, std::string name, std::string_view text,
                                                  Unit unit) {
  return restore(id, std::move(name), text, unit, SymbolKind::Dimension);
}

// Puts a symbol back under a given id and name instead of minting them. Names in the text are
// resolved against the table as it stands, so the symbols it uses have to be there first.
Result<Done, Error> SymbolTable::restore(std::uint64_t id, std::string name, std::string_view text, Unit unit,
                                         SymbolKind kind) {
  // Id 0 names nothing, and the largest id would wrap the counter to 0.
  if (!isUsableId(id) || symbols_.contains(id) || names_.contains(name)) {
    return makeError(ErrorCode::NameInUse, quoted(name) + " cannot be restored");
  }
  auto compiled = Expression::compile(text, *this);
  if (!compiled.ok()) return *compiled.error;
  // A parameter gets the marker value, which fails the upper limit below, so only dimensions can
  // move the dimension counter.
  const std::uint64_t number = kind == SymbolKind::Dimension ? dimensionNumber(name) : kNoDimensionNumber;
  Symbol s{id, name, kind, unit, std::move(*compiled)};
  names_.emplace(std::move(name), id);
  link(id, s.expression);
  symbols_.emplace(id, std::move(s));
  // Keeps later ids clear of the restored one: with the counter at 10, restoring id 12 moves it to
  // 13, while restoring id 5 changes nothing.
  if (id >= *idCounter_) *idCounter_ = id + 1;
  // The largest 32-bit number cannot be passed: the next number would wrap to 0.
  if (number >= nextDimensionNumber_ && number < std::numeric_limits<std::uint32_t>::max()) {
    nextDimensionNumber_ = static_cast<std::uint32_t>(number + 1);
  }
  return Done{};
}

// --- Links ---

// Drops the remembered values of `id` and of every symbol that depends on it.
void SymbolTable::forget(std::uint64_t id) {
  if (memo_.empty()) return;
  // Walks users_ from `id`, so the links of the dependents must still be in place when this runs.
  for (std::uint64_t dependent : transitiveDependents(id)) memo_.erase(dependent);
}

// A new definition changes the values of the symbol and of all that follow it.
void SymbolTable::link(std::uint64_t id, const Expression& expression) {
  for (std::uint64_t ref : expression.refs) users_[ref].push_back(id);
  forget(id);
}

// Does not forget any value; setDefinition gets that from the link call that follows, and remove
// erases the entry itself.
void SymbolTable::unlink(std::uint64_t id, const Expression& expression) {
  for (std::uint64_t ref : expression.refs) {
    auto it = users_.find(ref);
    // Should a ref occur twice in the expression, the first pass removes all copies of `id` and
    // may erase the list, so a missing list is normal here.
    if (it == users_.end()) continue;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
    if (list.empty()) users_.erase(it);
  }
}

void SymbolTable::clear() {
  symbols_.clear();
  names_.clear();
  users_.clear();
  evaluating_.clear();
  memo_.clear();
  childHeights_.clear();
  nextDimensionNumber_ = 1;
}

}  // namespace dulko::expr
