#pragma once

#include <QString>

#include <stdexcept>

// Text conversion and integer arithmetic that report failure as errors carrying the messages
// the user reads in the error display.

class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class EDivByZero : public std::runtime_error
{
public:
    EDivByZero() : std::runtime_error("Division by zero") {}
};

// Strips the characters of code 32 or less (spaces and control characters) from both ends.
QString Trim(const QString& Text);

// Converts a decimal integer with an optional sign, nothing else around it. Raises
// EConvertError "'<Text>' is not a valid integer value" for anything else, or a value outside
// 32 bits.
int StrToInt(const QString& Text);

// Integer division truncating toward zero. Raises EDivByZero instead of dividing by zero,
// which in C++ would be undefined (a crash on x86).
int IntDiv(int Dividend, int Divisor);
