/*
 * Converts between Windows-1252 bytes and UTF-16 text one character at a time, and upper-cases
 * bytes by the code page. fromAnsi and toAnsi loop over their input and call toUnicode and
 * fromUnicode, which share the kHigh table for codes 0x80 to 0x9F; AnsiUpperCase works on the
 * bytes alone.
 */
#include "ansi.h"

#include <array>

namespace platform {
namespace {

// Unicode of the codes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t toUnicode(unsigned char c)
{
    if (c >= 0x80 && c <= 0x9F)
        return kHigh[c - 0x80];
    return c;
}

// Returns the code for u, or -1 when the code page lacks it; outside the two direct ranges it
// searches kHigh, so the entry at index i gives 0x80 + i.
int fromUnicode(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == u)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

} // namespace

QString fromAnsi(std::string_view text)
{
    QString result;
    result.resize(static_cast<qsizetype>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i)
        result[static_cast<qsizetype>(i)] = QChar(toUnicode(static_cast<unsigned char>(text[i])));
    return result;
}

AnsiString toAnsi(const QString& text)
{
    AnsiString result;
    result.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // A surrogate pair is one character outside the code page: one '?'.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        // After a surrogate pair, ch is its high surrogate, which kHigh lacks, so the pair yields
        // -1 and one '?'.
        const int code = fromUnicode(ch.unicode());
        result.push_back(code < 0 ? '?' : static_cast<char>(code));
    }
    return result;
}

AnsiString AnsiUpperCase(std::string_view text)
{
    AnsiString result(text);
    for (char& ch : result) {
        const auto c = static_cast<unsigned char>(ch);
        unsigned char u = c;
        if (c >= 'a' && c <= 'z')
            u = c - 0x20;
        else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
            u = c - 0x20;
        else if (c == 0x9A || c == 0x9C || c == 0x9E)
            u = c - 0x10; // š œ ž
        else if (c == 0xFF)
            u = 0x9F; // ÿ to Ÿ
        ch = static_cast<char>(u);
    }
    return result;
}

} // namespace platform
