// An exception as one message in words. The standard library's own exceptions say little more
// than their type ("std::bad_alloc"); this names what happened instead.
#pragma once

#include <exception>
#include <string>

// "out of memory" for a std::bad_alloc of the library (one that carries its own words keeps
// them), a size too large to hold for std::length_error, the system's reason for a
// std::system_error, "an unexpected failure (...)" for the library's exceptions for a fault of
// the program (a logic error, an empty optional read, ...) and for a text that is only a name or
// none; any other exception's own text.
std::string ExceptionText(const std::exception& e);

// The message for an exception that is no std::exception.
inline constexpr char kUnknownExceptionText[] = "an unexpected failure (an exception of no known kind)";
