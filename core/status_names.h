#pragma once
// The words of the C interface's statuses, indexed by status. Scripts name them too ("!expect"),
// and a script is read without an engine, so the one list lives here.
#include <array>

namespace dulko {

inline constexpr std::array<const char*, 29> kStatusNames = {
    "ok",
    "invalid-argument",
    "not-found",
    "out-of-memory",
    "expr-syntax",
    "expr-unknown-name",
    "expr-unknown-function",
    "expr-argument-count",
    "expr-unit-mismatch",
    "expr-divide-by-zero",
    "expr-domain",
    "expr-cycle",
    "name-in-use",
    "name-invalid",
    "still-referenced",
    "lost-reference",
    "invalid-plane",
    "wrong-feature-kind",
    "document-invalid",
    "document-version",
    "solver-unsupported",
    "solver-degenerate",
    "solver-inconsistent",
    "solver-failed",
    "nothing-to-undo",
    "nothing-to-redo",
    "internal",
    "document-locked",
    "rolled-back",
};

}  // namespace dulko
