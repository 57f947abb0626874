/*
 * Computes the frames' 4-bit check code one value bit at a time, and a baud rate's
 * whole-millisecond bit time, on which the nanosecond form and the sendability test build.
 */
#include "uUtil.h"

#include "uAufzeichnung.h" // kMs

#include <algorithm>
#include <cmath>
#include <stdexcept>

std::uint8_t Crc4(std::uint16_t wert)
{
    unsigned r = 0;
    for (int bit = 15; bit >= 0; --bit) {
        // f is the register's top bit XOR the next value bit; when it is 1, the shifted register
        // takes the generator's low terms x + 1 (0x3).
        const unsigned f = ((r >> 3) ^ (wert >> bit)) & 1u;
        r = (r << 1) & 0xFu;
        if (f != 0)
            r ^= 0x3u;
    }
    return static_cast<std::uint8_t>(r);
}

std::int32_t Bitzeit(std::int32_t baud)
{
    if (baud < 1)
        throw std::domain_error("Bitzeit: Rate unter 1");
    // Rounded by hand so that no floating-point environment can change it.
    const double q = 1000.0 / baud;
    double n = std::floor(q);
    const double rest = q - n;
    // Halves go to even: at 400 Bd, q is 2.5, n is 2 and even, so 2 ms stays.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(n, 2.0) != 0.0))
        n += 1.0;
    return static_cast<std::int32_t>(n);
}

std::int64_t BitzeitNs(std::int32_t baud)
{
    return Bitzeit(baud) * station::kMs;
}

bool RateSendbar(std::int32_t baud, std::int32_t schnellste)
{
    return baud >= 1 && Bitzeit(baud) >= Bitzeit(std::max(schnellste, 1));
}
