#pragma once
// The one exception family of the project. Every failure inside our code is an
// `Exception` (or a descendant) carrying the system's message as UTF-8; the
// boundaries the host or a C caller crosses catch it and turn it into an
// HRESULT. Descendants exist only where a caller needs to tell them apart.

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A text that does not have the form a conversion needs (a GUID, a number).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened, read or written; the message names the path.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// The message stored for a failure that is not one of our exceptions.
inline constexpr std::string_view kUnexpectedErrorText = "Непредвиденная ошибка";

// What a caught exception says, for a result or a list of errors: its own
// message, or kUnexpectedErrorText when it carries none.
inline std::string ExceptionText(const std::exception& e) {
    return *e.what() ? e.what() : std::string(kUnexpectedErrorText);
}
