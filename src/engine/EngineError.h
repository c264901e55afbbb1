#pragma once

#include <QString>
#include <exception>

namespace tw::engine {

// Every engine failure reaches callers as this: a number and a text a person can read.
class EngineError : public std::exception {
  public:
    EngineError(long number, QString description)
        : number_(number), description_(std::move(description)), utf8_(description_.toUtf8()) {}

    long number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return utf8_.constData(); }

  private:
    long number_;
    QString description_;
    QByteArray utf8_;
};

// Numbers of the failures our own layer detects. They follow the numbers the Jet engine
// used for the same situations, so that a person who searches for them finds the meaning.
namespace ErrorNumber {
inline constexpr long FileNotFound = 3024;
inline constexpr long FileInUse = 3045;
inline constexpr long CannotOpen = 3051;
inline constexpr long WrongPassword = 3031;
inline constexpr long UnrecognizedFormat = 3343;
inline constexpr long ReadOnly = 3027;
inline constexpr long TableNotFound = 3078;
inline constexpr long ColumnNotFound = 3265;
inline constexpr long SyntaxError = 3000;
inline constexpr long NotSupported = 3251;
inline constexpr long Locked = 3260;
inline constexpr long Corrupt = 3049;
inline constexpr long NotOpen = 3704;
inline constexpr long Eof = 3021;
// Ours, as Jet had no such check: the table or its values cannot be split as they are (binary
// values, records that cannot be told apart). The person can mend it, so callers show the
// description as a plain message; nothing has changed.
inline constexpr long NotSplittable = 3999;
// Ours: a change took effect (the file was replaced), but the system could not confirm that
// it is on disk. It is not undone; callers report it as done, with the warning.
inline constexpr long NotDurable = 3998;
} // namespace ErrorNumber

} // namespace tw::engine
