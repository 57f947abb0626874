#pragma once
// What the fuzz targets share: a check that stops the run with a finding,
// and a reader that takes the input apart into the values a target needs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
