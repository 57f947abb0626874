/*
 * Parses integer text under the programs' rules and raises a conversion error in the chosen
 * language when parsing fails. tryParseInteger skips blanks, reads a sign and a hex prefix, builds
 * the magnitude unsigned with an overflow test before each digit, and then checks the signed
 * result against the caller's range. StrToInt and StrToInt64 pass their type's limits and throw
 * convertError when it returns nullopt. The language is a process-wide atomic that convertError
 * reads, German until setMessageLanguage changes it.
 */
#include "convert.h"

#include <atomic>
#include <limits>

namespace platform {
namespace {

std::atomic<MessageLanguage> gLanguage{MessageLanguage::German};

// Gives the digit's value in base, or -1; letters count only up to f, and base 10 rejects 'a'
// because 10 is not below 10.
int digitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

} // namespace

void setMessageLanguage(MessageLanguage language)
{
    gLanguage = language;
}

MessageLanguage messageLanguage()
{
    return gLanguage;
}

std::optional<std::int64_t> tryParseInteger(std::string_view text, std::int64_t min,
                                            std::int64_t max)
{
    std::size_t i = 0;
    // Only spaces are skipped, not tabs, and nothing is skipped after the digits.
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // A lone '$', 'x' or 'X' selects hexadecimal; "0x" needs a following character to count, so
    // "0" alone stays decimal zero.
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Empty or all-blank text, and a sign or prefix with no digits after it, fail here.
    if (i == text.size())
        return std::nullopt;

    // The magnitude is gathered as unsigned up to what a 64-bit value can
    // hold, so that the most negative value fits; the range is tested on
    // the signed value, which works for ranges that do not contain 0 too.
    constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;
    const std::uint64_t limit = negative ? kMaxMagnitude : kMaxMagnitude - 1;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0)
            return std::nullopt;
        // Tests before multiplying that magnitude*base+d stays within limit:
        // "-9223372036854775808" reaches exactly 2^63 and passes, while the same digits without
        // the sign fail.
        if (magnitude > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base))
            return std::nullopt;
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
    // Negating magnitude-1 and then subtracting 1 reaches the most negative value without
    // overflow; "-0" yields 0.
    const std::int64_t value = !negative        ? static_cast<std::int64_t>(magnitude)
                               : magnitude == 0 ? 0
                                                : -static_cast<std::int64_t>(magnitude - 1) - 1;
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

EConvertError convertError(std::string_view text)
{
    const QString quoted = QLatin1Char('\'') + fromAnsi(text) + QLatin1Char('\'');
    if (gLanguage == MessageLanguage::English)
        return EConvertError(quoted + QStringLiteral(" is not a valid integer value"));
    return EConvertError(quoted + QStringLiteral(" ist kein gültiger Integerwert"));
}

std::int32_t StrToInt(std::string_view text)
{
    const auto value = tryParseInteger(text, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max());
    if (!value)
        throw convertError(text);
    // The cast is exact because the range was already limited to 32 bits.
    return static_cast<std::int32_t>(*value);
}

std::int64_t StrToInt64(std::string_view text)
{
    const auto value = tryParseInteger(text, std::numeric_limits<std::int64_t>::min(),
                                       std::numeric_limits<std::int64_t>::max());
    if (!value)
        throw convertError(text);
    return *value;
}

AnsiString IntToStr(std::int64_t value)
{
    return std::to_string(value);
}

} // namespace platform
