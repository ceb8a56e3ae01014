#pragma once
// Errors of the operating-system layer, returned as values.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace platform {

struct OsError {
    int code = 0;  // errno value

    // The kind name of this error code, e.g. "NotFound", "PermissionDenied".
    std::string_view kind() const;
    // The system's message text for the code.
    std::string message() const;
    // Diagnostic form: OsError { code: 2, kind: NotFound, message: "No such file or directory" }
    std::string render() const;

    static OsError last();  // from errno
};

// Either a value or an OsError.
template <class T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(OsError error) : v_(error) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    const OsError& error() const { return std::get<1>(v_); }

private:
    std::variant<T, OsError> v_;
};

// An operation without a value: absent means success.
using Status = std::optional<OsError>;

}  // namespace platform
