#pragma once
// Helpers of the script reader tests: read one line under a header, and show records in failures.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "serial/script/dcmd_parser.h"

namespace dulko::serial {

inline std::ostream& operator<<(std::ostream& os, const ParseError& e) {
  return os << '"' << e.message << "\" at " << e.line << ':' << e.column;
}

inline std::ostream& operator<<(std::ostream& os, const SymbolRef& s) {
  return os << "{$" << s.name << ", " << s.id << '}';
}

namespace testing {

inline SymbolRef named(const std::string& name) { return SymbolRef{name, 0}; }
inline SymbolRef id(std::uint64_t n) { return SymbolRef{"", n}; }

// The names of the members in which two records differ, to show in a failure.
inline std::string differences(const CommandStatement& a, const CommandStatement& b) {
  std::string out;
#define DULKO_DIFF(m) \
  if (!(a.m == b.m)) out += " " #m;
  DULKO_DIFF(kind) DULKO_DIFF(subject) DULKO_DIFF(profiles) DULKO_DIFF(faces) DULKO_DIFF(edges)
  DULKO_DIFF(axis) DULKO_DIFF(path) DULKO_DIFF(op) DULKO_DIFF(direction) DULKO_DIFF(extent)
  DULKO_DIFF(extent2) DULKO_DIFF(to) DULKO_DIFF(to2) DULKO_DIFF(reversed) DULKO_DIFF(bodies)
  DULKO_DIFF(entity) DULKO_DIFF(entity2) DULKO_DIFF(seeds) DULKO_DIFF(entity3) DULKO_DIFF(entity4)
  DULKO_DIFF(constraint) DULKO_DIFF(unit) DULKO_DIFF(flag) DULKO_DIFF(leftHanded) DULKO_DIFF(points)
  DULKO_DIFF(coordinates) DULKO_DIFF(plane) DULKO_DIFF(sides) DULKO_DIFF(name) DULKO_DIFF(expression)
  DULKO_DIFF(expression2) DULKO_DIFF(expressions) DULKO_DIFF(x) DULKO_DIFF(y) DULKO_DIFF(x2)
  DULKO_DIFF(y2) DULKO_DIFF(number) DULKO_DIFF(sideCount) DULKO_DIFF(count) DULKO_DIFF(count2)
  DULKO_DIFF(rgb) DULKO_DIFF(file) DULKO_DIFF(asset) DULKO_DIFF(source) DULKO_DIFF(fileName)
  DULKO_DIFF(textContent) DULKO_DIFF(font) DULKO_DIFF(bold) DULKO_DIFF(align) DULKO_DIFF(captures)
  return out;
}

inline std::string differences(const Directive& a, const Directive& b) {
  std::string out;
  DULKO_DIFF(kind) DULKO_DIFF(subject) DULKO_DIFF(object) DULKO_DIFF(value) DULKO_DIFF(value2)
  DULKO_DIFF(value3) DULKO_DIFF(tolerance) DULKO_DIFF(count) DULKO_DIFF(word) DULKO_DIFF(block)
  DULKO_DIFF(byFacing) DULKO_DIFF(facing) DULKO_DIFF(entities)
#undef DULKO_DIFF
  return out;
}

// The one statement of `line` read under a header; fails the test when the read fails.
inline Statement readOne(const std::string& line) {
  auto r = parse("dcmd 1\n" + line + "\n");
  if (!r.ok()) {
    ADD_FAILURE() << "'" << line << "' failed: " << *r.error;
    return Statement{};
  }
  if (r->statements.size() != 1) {
    ADD_FAILURE() << "'" << line << "' gave " << r->statements.size() << " statements";
    return Statement{};
  }
  return r->statements[0];
}

// The failure of `text` read as a whole; fails the test when the read succeeds.
inline ParseError failureOf(const std::string& text) {
  auto r = parse(text);
  if (r.ok()) {
    ADD_FAILURE() << "'" << text << "' was accepted";
    return ParseError{};
  }
  return *r.error;
}

}  // namespace testing
}  // namespace dulko::serial
