// A value or a human-readable message: how host operations report failure.
// Nothing is thrown across the command boundary; every operation answers one of these.
#pragma once

#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace frostpad {

struct Error {
    std::string message;
    // What kind of failure it was, for a caller that tells the user why in words of its own
    // (the store's causes are in store_failure.h); empty when nobody named it.
    std::string kind;
};

inline Error make_error(std::string message) { return Error{std::move(message), {}}; }

// The system's description of an errno value, e.g. "No such file or directory".
inline Error errno_error(int error_number) {
    return make_error(std::generic_category().message(error_number));
}

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    const std::string& error() const { return std::get<1>(data_).message; }
    // The failure whole, its kind included, to hand on unchanged.
    const Error& failure() const { return std::get<1>(data_); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

private:
    std::variant<T, Error> data_;
};

// An operation with nothing to return but a possible failure.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace frostpad
