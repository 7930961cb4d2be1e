// A value or a failure text. Kept deliberately small: the code base reports failures as
// human-readable descriptions (they end up on stderr or in a page's rejected promise), so the
// error side is always a string.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace halvik {

struct Failure {
    std::string description;
};

inline Failure fail(std::string description) {
    return Failure{std::move(description)};
}

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(implicit)
    Result(Failure failure)                                                // NOLINT(implicit)
        : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(state_).description; }

  private:
    std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}  // NOLINT(implicit)

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& error() const { return failure_.description; }

  private:
    Failure failure_;
    bool ok_ = true;
};

using Status = Result<void>;

}  // namespace halvik
