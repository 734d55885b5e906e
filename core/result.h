#pragma once
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/error.h"

namespace dulko {

// The empty value of an operation that succeeds without one.
struct [[nodiscard]] Done {
  friend bool operator==(const Done&, const Done&) = default;
};

namespace detail {

// Taking the value of a failed Result is a programming error: say which error was ignored and
// stop, in every build, rather than read an empty optional.
template <class E>
[[noreturn, gnu::cold, gnu::noinline]] void abortOnError(const std::optional<E>& error) {
  if constexpr (std::is_same_v<E, Error>) {
    if (error) {
      std::fprintf(stderr, "dulko: the value of a failed result was used; error %u: %s\n",
                   static_cast<unsigned>(error->code), error->message.c_str());
      std::abort();
    }
  }
  std::fputs("dulko: the value of a failed result was used\n", stderr);
  std::abort();
}

}  // namespace detail

// Exactly one of value and error is engaged.
template <class T, class E = Error>
struct [[nodiscard]] Result {
  static_assert(!std::is_same_v<T, E>, "a Result cannot hold the same type as value and error");

  std::optional<T> value;
  std::optional<E> error;

  Result(T v) : value(std::move(v)) {}  // NOLINT: implicit on purpose, `return value;`
  Result(E e) : error(std::move(e)) {}  // NOLINT: implicit on purpose, `return error;`

  static Result success(T v) { return Result(std::move(v)); }
  static Result failure(E e) { return Result(std::move(e)); }

  bool ok() const { return value.has_value(); }
  explicit operator bool() const { return ok(); }

  T& operator*() & { return checked(); }
  const T& operator*() const& { return checked(); }
  // By value, so `for (x : *makeResult())` does not dangle.
  T operator*() && { return std::move(checked()); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &checked(); }

 private:
  T& checked() {
    if (!value) [[unlikely]] detail::abortOnError(error);
    return *value;
  }
  const T& checked() const {
    if (!value) [[unlikely]] detail::abortOnError(error);
    return *value;
  }
};

}  // namespace dulko
