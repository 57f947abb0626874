#pragma once
// Text to integer and back, with the programs' conversion rules: leading
// blanks, an optional sign, then decimal digits, or hexadecimal digits after
// "$", "x" or "0x". Nothing may follow; a value outside the type fails.
// Failure raises EConvertError naming the whole text.

#include "ansi.h"
#include "exceptions.h"

#include <cstdint>
#include <optional>

namespace platform {

enum class MessageLanguage
{
    German,
    English
};

// The conversion message is the program's: German in two programs, English in
// one. Process-wide, like the rest of a program's run-time messages.
void setMessageLanguage(MessageLanguage language);
MessageLanguage messageLanguage();

std::optional<std::int64_t> tryParseInteger(std::string_view text, std::int64_t min,
                                            std::int64_t max);

std::int32_t StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);

// The conversion error for a text, in the program's language.
EConvertError convertError(std::string_view text);

AnsiString IntToStr(std::int64_t value);

} // namespace platform
