// The integer conversions against a plain reading of the same rule: leading
// blanks, an optional sign, decimal digits or hexadecimal ones after "$", "x"
// or "0x", nothing after them, and the value within the caller's range.

#include "platform/convert.h"
#include "pruefe.h"

#include <limits>
#include <optional>

namespace {

using Gross = __int128;

// Digits are read into a wide value that stops growing far beyond 64 bits,
// so every text gives a value or none, with no overflow to care about.
std::optional<Gross> referenz(std::string_view t, std::int64_t min, std::int64_t max)
{
    std::size_t i = t.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return std::nullopt;
    bool negativ = false;
    if (t[i] == '+' || t[i] == '-') {
        negativ = t[i] == '-';
        ++i;
    }
    std::string_view ziffern = t.substr(i);
    int basis = 10;
    if (ziffern.substr(0, 2) == "0x" || ziffern.substr(0, 2) == "0X") {
        basis = 16;
        ziffern.remove_prefix(2);
    } else if (!ziffern.empty() && (ziffern[0] == '$' || ziffern[0] == 'x' || ziffern[0] == 'X')) {
        basis = 16;
        ziffern.remove_prefix(1);
    }
    if (ziffern.empty())
        return std::nullopt;
    const Gross decke = Gross{1} << 100;
    Gross wert = 0;
    for (const char c : ziffern) {
        int d = 99;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (basis == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (basis == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d >= basis)
            return std::nullopt;
        if (wert < decke)
            wert = wert * basis + d;
    }
    if (negativ)
        wert = -wert;
    if (wert < min || wert > max)
        return std::nullopt;
    return wert;
}

template <class T> void pruefeStrTo(std::string_view text, T (*umwandeln)(std::string_view))
{
    const auto erwartet =
        referenz(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    try {
        const T wert = umwandeln(text);
        PRUEFE(erwartet && *erwartet == wert);
    } catch (const platform::EConvertError& e) {
        PRUEFE(!erwartet);
        // The message names the whole text.
        PRUEFE(e.Message() == QLatin1Char('\'') + platform::fromAnsi(text) +
                                  QStringLiteral("' ist kein gültiger Integerwert"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Eingabe eingabe(data, size);
    const auto a = eingabe.zahl<std::int64_t>();
    const auto b = eingabe.zahl<std::int64_t>();
    const std::string text = eingabe.rest();

    // A range from the input, small ones and ones without 0 among them.
    const auto wahl = a & 3;
    const std::int64_t min = wahl == 0 ? a : wahl == 1 ? a >> 40 : (a & 0xFF) - 100;
    const std::int64_t max = wahl == 0 ? b : wahl == 1 ? b >> 40 : min + (b & 0xFF);
    const auto wert = platform::tryParseInteger(text, min, max);
    const auto erwartet = referenz(text, min, max);
    PRUEFE(wert.has_value() == erwartet.has_value());
    PRUEFE(!wert || *wert == *erwartet);

    pruefeStrTo<std::int32_t>(text, platform::StrToInt);
    pruefeStrTo<std::int64_t>(text, platform::StrToInt64);

    // Written as decimal text, a number reads back as itself.
    PRUEFE(platform::StrToInt64(platform::IntToStr(a)) == a);
    return 0;
}
