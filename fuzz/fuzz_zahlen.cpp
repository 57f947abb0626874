// The integer conversions against a plain reading of the same rule: leading
// blanks, an optional sign, decimal digits or hexadecimal ones after "$", "x"
// or "0x", nothing after them, and the value within the caller's range.

#include "platform/convert.h"
#include "pruefe.h"

#include <limits>
#include <optional>

namespace {

std::optional<Gross> referenz(std::string_view t, std::int64_t min, std::int64_t max)
{
    const std::optional<Gross> wert = referenzGanzzahl(t);
    if (!wert || *wert < min || *wert > max)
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
