#pragma once
// What the fuzz targets share: a check that stops the run with a finding,
// and a reader that takes the input apart into the values a target needs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

// A failed check is a finding: libFuzzer keeps the input that caused it.
#define PRUEFE(bedingung)                                                                          \
    do {                                                                                           \
        if (!(bedingung)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #bedingung);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// Takes values from the front of the input; past its end every value is 0 and
// every text empty, so any input is a valid one.
class Eingabe
{
public:
    Eingabe(const std::uint8_t* data, std::size_t size)
        : FRest(reinterpret_cast<const char*>(data), size)
    {}

    bool leer() const { return FRest.empty(); }

    std::uint8_t byte()
    {
        if (FRest.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(FRest.front());
        FRest.remove_prefix(1);
        return b;
    }

    template <class T> T zahl()
    {
        std::uint64_t wert = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            wert = (wert << 8) | byte();
        return static_cast<T>(wert);
    }

    // A text up to the next '|' (which is dropped), or to the end. The
    // separator keeps seeds readable; it stands for no character of its own.
    std::string text()
    {
        const std::size_t ende = FRest.find('|');
        std::string t(FRest.substr(0, ende));
        FRest.remove_prefix(ende == std::string_view::npos ? FRest.size() : ende + 1);
        return t;
    }

    std::string rest()
    {
        std::string t(FRest);
        FRest = {};
        return t;
    }

private:
    std::string_view FRest;
};

using Gross = __int128;

// The programs' reading of an integer, written plainly: leading blanks, an
// optional sign, decimal digits or hexadecimal ones after "$", "x" or "0x",
// nothing after them. Digits are read into a wide value that stops growing
// far beyond 64 bits, so every text gives a value or none, with no overflow
// to care about; the caller compares it with its range.
inline std::optional<Gross> referenzGanzzahl(std::string_view t)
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
    return negativ ? -wert : wert;
}

// The remainder of wert * x^4 divided by x^4 + x + 1 (10011 in base 2), by
// long division: the generator is laid under every set bit from the top.
inline unsigned referenzCrc(std::uint32_t wert)
{
    std::uint32_t rest = wert << 4;
    for (int bit = 19; bit >= 4; --bit) {
        if ((rest >> bit) & 1u)
            rest ^= 0x13u << (bit - 4);
    }
    return rest;
}
