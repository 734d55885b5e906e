#pragma once
#include <optional>
#include <type_traits>
#include <utility>

#include "core/error.h"

namespace dulko {

// The empty value of an operation that succeeds without one.
struct Done {
  friend bool operator==(const Done&, const Done&) = default;
};

// Exactly one of value and error is engaged.
template <class T, class E = Error>
struct Result {
  static_assert(!std::is_same_v<T, E>, "a Result cannot hold the same type as value and error");

  std::optional<T> value;
  std::optional<E> error;

  Result(T v) : value(std::move(v)) {}  // NOLINT: implicit on purpose, `return value;`
  Result(E e) : error(std::move(e)) {}  // NOLINT: implicit on purpose, `return error;`

  static Result success(T v) { return Result(std::move(v)); }
  static Result failure(E e) { return Result(std::move(e)); }

  bool ok() const { return value.has_value(); }
  explicit operator bool() const { return ok(); }

  T& operator*() & { return *value; }
  const T& operator*() const& { return *value; }
  // By value, so `for (x : *makeResult())` does not dangle.
  T operator*() && { return std::move(*value); }
  T* operator->() { return &*value; }
  const T* operator->() const { return &*value; }
};

}  // namespace dulko
