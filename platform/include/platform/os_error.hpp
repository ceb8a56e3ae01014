#pragma once
// Errors of the operating-system layer, returned as values. The code is the
// system's own: an errno value on POSIX, a Windows error code (what
// GetLastError() gives) on Windows; kind() names it the same way on both.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace platform {

struct OsError {
    int code = 0;  // errno value on POSIX, Windows error code on Windows

    // The kind name of this error code, e.g. "NotFound", "PermissionDenied".
    std::string_view kind() const;
    // The system's message text for the code.
    std::string message() const;
    // Diagnostic form: OsError { code: 2, kind: NotFound, message: "No such file or directory" }
    std::string render() const;

    // The calling thread's last error: errno on POSIX, GetLastError() on Windows.
    static OsError last();
};

// Either a value or an error, an OsError unless said otherwise.
template <class T, class E = OsError>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(E error) : v_(std::move(error)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    const E& error() const { return std::get<1>(v_); }

private:
    std::variant<T, E> v_;
};

// An operation without a value: absent means success.
using Status = std::optional<OsError>;

}  // namespace platform
