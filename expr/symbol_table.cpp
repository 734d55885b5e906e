#include "expr/symbol_table.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace dulko::expr {

// Marks the span of one outermost evaluation: values remembered inside it are forgotten when it
// ends, so no later evaluation ever sees a value of definitions that have changed since.
class EvaluationScope {
 public:
  explicit EvaluationScope(const SymbolTable& table) : table_(table) { ++table_.scopeDepth_; }
  ~EvaluationScope() {
    if (--table_.scopeDepth_ == 0) table_.memo_.clear();
  }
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

std::uint64_t dimensionNumber(const std::string& name) {
  if (name.size() < 2 || name[0] != 'd') return 0;
  std::uint64_t n = 0;
  for (std::size_t i = 1; i < name.size(); ++i) {
    const char c = name[i];
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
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

Result<Done, Error> checkAssignable(const Expression& expression, Unit declared, const ValueSource& values,
                                    const std::string& name) {
  auto v = expression.evaluate(values);
  if (!v.ok()) return *v.error;
  if (isAssignable(v->unit, declared)) return Done{};
  return makeError(ErrorCode::ExprUnitMismatch, quoted(name) + " is a " + unitName(declared) + " but that is a " +
                                                    unitName(v->unit));
}

// --- Copy and move ---

void SymbolTable::adoptCounter(const SymbolTable& other) {
  idCounter = other.idCounter == &other.ownNextId ? &ownNextId : other.idCounter;
}

SymbolTable::SymbolTable(const SymbolTable& other)
    : NameResolver(), ValueSource(), NameSource(),
      symbols(other.symbols),
      names(other.names),
      users(other.users),
      ownNextId(other.ownNextId),
      nextDimensionNumber(other.nextDimensionNumber) {
  adoptCounter(other);
}

SymbolTable::SymbolTable(SymbolTable&& other) noexcept
    : NameResolver(), ValueSource(), NameSource(),
      symbols(std::move(other.symbols)),
      names(std::move(other.names)),
      users(std::move(other.users)),
      ownNextId(other.ownNextId),
      nextDimensionNumber(other.nextDimensionNumber) {
  adoptCounter(other);
}

SymbolTable& SymbolTable::operator=(const SymbolTable& other) {
  if (this != &other) {
    SymbolTable copy(other);
    *this = std::move(copy);
  }
  return *this;
}

SymbolTable& SymbolTable::operator=(SymbolTable&& other) noexcept {
  if (this != &other) {
    symbols = std::move(other.symbols);
    names = std::move(other.names);
    users = std::move(other.users);
    ownNextId = other.ownNextId;
    nextDimensionNumber = other.nextDimensionNumber;
    adoptCounter(other);
    evaluating.clear();
    memo_.clear();
    childHeights_.clear();
  }
  return *this;
}

// --- Queries ---

std::uint64_t SymbolTable::lookup(std::string_view name) const {
  auto it = names.find(name);
  return it == names.end() ? kNoId : it->second;
}

Result<Quantity, Error> SymbolTable::valueOf(std::uint64_t id) const {
  auto it = symbols.find(id);
  if (it == symbols.end()) return noSuchSymbol();
  const Symbol& symbol = it->second;
  EvaluationScope scope(*this);

  auto noteHeight = [this](std::size_t height) {
    if (!childHeights_.empty()) childHeights_.back() = std::max(childHeights_.back(), height);
  };
  auto known = memo_.find(id);
  if (known != memo_.end()) {
    // Still being computed: it is on the evaluation stack.
    if (known->second.inProgress) {
      return makeError(ErrorCode::ExprCycle, quoted(symbol.name) + " depends on itself");
    }
    // Reuse the value only where evaluating afresh would not cross the chain bound; otherwise
    // walk again so that the failure is the one a fresh walk reports.
    if (evaluating.size() + known->second.height <= kMaxSymbolChain) {
      noteHeight(known->second.height);
      return known->second.value;
    }
  }
  if (evaluating.size() >= kMaxSymbolChain) {
    return makeError(ErrorCode::ExprDomain, quoted(symbol.name) + " depends on too long a chain of parameters");
  }

  evaluating.push_back(id);
  childHeights_.push_back(0);
  memo_[id] = Memo{};
  auto v = symbol.expression.evaluate(*this);
  const std::size_t height = childHeights_.back() + 1;
  childHeights_.pop_back();
  evaluating.pop_back();

  if (!v.ok()) {
    memo_.erase(id);
    return *v.error;
  }
  if (!isAssignable(v->unit, symbol.unit)) {
    memo_.erase(id);
    return makeError(ErrorCode::ExprUnitMismatch, quoted(symbol.name) + " is a " + unitName(symbol.unit) +
                                                      " but its value is a " + unitName(v->unit));
  }
  const Quantity value{v->value, symbol.unit};
  memo_[id] = Memo{false, value, height};
  noteHeight(height);
  return value;
}

std::string SymbolTable::nameOf(std::uint64_t id) const {
  const Symbol* s = find(id);
  return s != nullptr ? s->name : std::string("?");
}

const Symbol* SymbolTable::find(std::uint64_t id) const {
  auto it = symbols.find(id);
  return it == symbols.end() ? nullptr : &it->second;
}

const Symbol* SymbolTable::findByName(std::string_view name) const { return find(lookup(name)); }

std::vector<std::uint64_t> SymbolTable::ids() const {
  std::vector<std::uint64_t> out;
  out.reserve(symbols.size());
  for (const auto& entry : symbols) out.push_back(entry.first);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::uint64_t> SymbolTable::dependents(std::uint64_t id) const {
  auto it = users.find(id);
  if (it == users.end()) return {};
  std::vector<std::uint64_t> out = it->second;
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::uint64_t> SymbolTable::transitiveDependents(std::uint64_t id) const {
  std::vector<std::uint64_t> out{id};
  std::unordered_set<std::uint64_t> seen{id};
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto it = users.find(out[i]);
    if (it == users.end()) continue;
    for (std::uint64_t user : it->second) {
      if (seen.insert(user).second) out.push_back(user);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool SymbolTable::reaches(std::uint64_t from, std::uint64_t to) const {
  if (from == to) return true;
  std::vector<std::uint64_t> stack{from};
  std::unordered_set<std::uint64_t> visited;
  while (!stack.empty()) {
    const std::uint64_t top = stack.back();
    stack.pop_back();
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

Result<Quantity, Error> SymbolTable::evaluateText(std::string_view text, Unit expected) const {
  auto compiled = Expression::compile(text, *this);
  if (!compiled.ok()) return *compiled.error;
  EvaluationScope scope(*this);
  auto v = compiled->evaluate(*this);
  if (!v.ok()) return *v.error;
  if (!isAssignable(v->unit, expected)) {
    return makeError(ErrorCode::ExprUnitMismatch,
                     std::string("expected a ") + unitName(expected) + " but that is a " + unitName(v->unit));
  }
  return Quantity{v->value, expected};
}

// --- Edits ---

Result<std::uint64_t, Error> SymbolTable::addParameter(std::string name, std::string_view text, Unit unit) {
  if (!isValidParameterName(name)) {
    return makeError(ErrorCode::NameInvalid, quoted(name) + " is not a usable name");
  }
  if (names.contains(name)) return makeError(ErrorCode::NameInUse, quoted(name) + " already exists");
  auto compiled = Expression::compile(text, *this);
  if (!compiled.ok()) return *compiled.error;
  {
    EvaluationScope scope(*this);
    auto checked = checkAssignable(*compiled, unit, *this, name);
    if (!checked.ok()) return *checked.error;
  }
  const std::uint64_t id = (*idCounter)++;
  Symbol s{id, name, SymbolKind::Parameter, unit, std::move(*compiled)};
  names.emplace(std::move(name), id);
  link(id, s.expression);
  symbols.emplace(id, std::move(s));
  return id;
}

Result<std::uint64_t, Error> SymbolTable::addDimension(std::string_view text, Unit unit) {
  auto compiled = Expression::compile(text, *this);
  if (!compiled.ok()) return *compiled.error;
  // A dimension renamed or restored to "d" + n may already hold the name the counter gives
  // next; skip past taken names rather than mint a duplicate.
  std::uint64_t number = nextDimensionNumber;
  std::string name = dimensionName(number);
  while (names.contains(name)) {
    ++number;
    if (number > std::numeric_limits<std::uint32_t>::max()) {
      return makeError(ErrorCode::NameInUse, "no dimension name is left");
    }
    name = dimensionName(number);
  }
  {
    EvaluationScope scope(*this);
    auto checked = checkAssignable(*compiled, unit, *this, name);
    if (!checked.ok()) return *checked.error;
  }
  const std::uint64_t id = (*idCounter)++;
  // The largest number is minted once and then stays taken; the counter cannot wrap to d0.
  nextDimensionNumber = number < std::numeric_limits<std::uint32_t>::max()
                            ? static_cast<std::uint32_t>(number + 1)
                            : static_cast<std::uint32_t>(number);
  Symbol s{id, name, SymbolKind::Dimension, unit, std::move(*compiled)};
  names.emplace(std::move(name), id);
  link(id, s.expression);
  symbols.emplace(id, std::move(s));
  return id;
}

Result<Done, Error> SymbolTable::setDefinition(std::uint64_t id, std::string_view text) {
  auto it = symbols.find(id);
  if (it == symbols.end()) return noSuchSymbol();
  Symbol& symbol = it->second;
  auto compiled = Expression::compile(text, *this);
  if (!compiled.ok()) return *compiled.error;
  for (std::uint64_t ref : compiled->refs) {
    if (ref == id || reaches(ref, id)) {
      return makeError(ErrorCode::ExprCycle, quoted(symbol.name) + " would depend on itself");
    }
  }
  {
    EvaluationScope scope(*this);
    auto checked = checkAssignable(*compiled, symbol.unit, *this, symbol.name);
    if (!checked.ok()) return *checked.error;
  }
  unlink(id, symbol.expression);
  symbol.expression = std::move(*compiled);
  link(id, symbol.expression);
  return Done{};
}

Result<Done, Error> SymbolTable::rename(std::uint64_t id, std::string name) {
  auto it = symbols.find(id);
  if (it == symbols.end()) return noSuchSymbol();
  Symbol& symbol = it->second;
  if (name == symbol.name) return Done{};
  // Every name must read back as a name once definitions are rendered and compiled again; a
  // dimension may also take the "d" + number form, which undo relies on.
  const bool usable = symbol.kind == SymbolKind::Parameter
                          ? isValidParameterName(name)
                          : isValidParameterName(name) || isDimensionName(name);
  if (!usable) return makeError(ErrorCode::NameInvalid, quoted(name) + " is not a usable name");
  if (names.contains(name)) return makeError(ErrorCode::NameInUse, quoted(name) + " already exists");
  names.erase(symbol.name);
  names.emplace(name, id);
  symbol.name = std::move(name);
  return Done{};
}

Result<Done, Error> SymbolTable::remove(std::uint64_t id) {
  auto it = symbols.find(id);
  if (it == symbols.end()) return noSuchSymbol();
  const std::size_t count = dependents(id).size();
  if (count != 0) {
    return makeError(ErrorCode::StillReferenced,
                     quoted(it->second.name) + " is used by " + std::to_string(count) + " other expression(s)");
  }
  names.erase(it->second.name);
  unlink(id, it->second.expression);
  symbols.erase(it);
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

Result<Done, Error> SymbolTable::restore(std::uint64_t id, std::string name, std::string_view text, Unit unit,
                                         SymbolKind kind) {
  // Id 0 names nothing, and the largest id would wrap the counter to 0.
  if (id == kNoId || id == std::numeric_limits<std::uint64_t>::max() || symbols.contains(id) ||
      names.contains(name)) {
    return makeError(ErrorCode::NameInUse, quoted(name) + " cannot be restored");
  }
  auto compiled = Expression::compile(text, *this);
  if (!compiled.ok()) return *compiled.error;
  const std::uint64_t number = kind == SymbolKind::Dimension ? dimensionNumber(name) : kNoDimensionNumber;
  Symbol s{id, name, kind, unit, std::move(*compiled)};
  names.emplace(std::move(name), id);
  link(id, s.expression);
  symbols.emplace(id, std::move(s));
  if (id >= *idCounter) *idCounter = id + 1;
  // The largest 32-bit number cannot be passed: the next number would wrap to 0.
  if (number >= nextDimensionNumber && number < std::numeric_limits<std::uint32_t>::max()) {
    nextDimensionNumber = static_cast<std::uint32_t>(number + 1);
  }
  return Done{};
}

// --- Links ---

void SymbolTable::link(std::uint64_t id, const Expression& expression) {
  for (std::uint64_t ref : expression.refs) users[ref].push_back(id);
}

void SymbolTable::unlink(std::uint64_t id, const Expression& expression) {
  for (std::uint64_t ref : expression.refs) {
    auto it = users.find(ref);
    if (it == users.end()) continue;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
    if (list.empty()) users.erase(it);
  }
}

void SymbolTable::clear() {
  symbols.clear();
  names.clear();
  users.clear();
  evaluating.clear();
  memo_.clear();
  childHeights_.clear();
  nextDimensionNumber = 1;
}

}  // namespace dulko::expr
