/*
 * Gives a failure one plain value: a numbered code to branch on, a message to show and, for text
 * being read, the place where reading stopped making sense.
 */
#pragma once
#include <cstdint>
#include <string>

namespace dulko {

enum class ErrorCode : std::uint32_t {
  ExprSyntax = 0,
  ExprUnknownName = 1,
  ExprUnitMismatch = 2,
  ExprCycle = 3,
  ExprDivideByZero = 4,
  ExprDomain = 5,
  ExprUnknownFunction = 6,
  ExprArgumentCount = 7,
  NameInUse = 8,
  NameInvalid = 9,
  NotFound = 10,
  InvalidArgument = 11,
  StillReferenced = 12,
  LostReference = 13,
  InvalidPlane = 14,
  WrongFeatureKind = 15,
  GroupState = 16,
  DatumGeometry = 17,
  DocumentInvalid = 18,
  DocumentVersion = 19,
  SolverUnsupported = 20,
  SolverDegenerate = 21,
  SolverInconsistent = 22,
  SolverFailed = 23,
  Kernel = 24,
};

struct Error {
  ErrorCode code = ErrorCode::InvalidArgument;
  std::string message;
  std::int32_t position = -1;  // byte offset in the text being read, -1 when none

  // Compares the message and position too, so two errors with the same code but different wording
  // are unequal; compare `code` to test the kind.
  friend bool operator==(const Error&, const Error&) = default;
};

inline Error makeError(ErrorCode code, std::string message, std::int32_t position = -1) {
  return Error{code, std::move(message), position};
}

}  // namespace dulko
