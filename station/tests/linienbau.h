#pragma once
// Line records built from what senders drive: each sender's slots, one bit
// time each, laid on a wired-OR line.

#include "uRahmenleser.h"
#include "uUtil.h"

#include <algorithm>
#include <map>
#include <vector>

namespace linienbau {

using station::Flanke;
using station::Zeit;

constexpr Zeit kMs = 1'000'000;

// A frame as the sender drives it: start bit, 20 bits, 3 T rest.
inline std::vector<bool> rahmen(int ziel, int quelle, int daten)
{
    const int pruef =
        Crc4(static_cast<std::uint16_t>(((ziel * 16 + quelle) * 256 + daten) & 0xFFFF));
    const unsigned wert = (unsigned(ziel) << 16) | (unsigned(quelle) << 12) |
                          (unsigned(daten) << 4) | unsigned(pruef);
    std::vector<bool> slots{true};
    for (int k = 19; k >= 0; --k)
        slots.push_back(((wert >> k) & 1u) != 0);
    slots.insert(slots.end(), 3, false);
    return slots;
}

// The preamble: on for 1 T, off for 40 T.
inline std::vector<bool> vorspann()
{
    std::vector<bool> slots(41, false);
    slots[0] = true;
    return slots;
}

// Slots one after the other.
inline std::vector<bool> folge(std::initializer_list<std::vector<bool>> teile)
{
    std::vector<bool> alle;
    for (const auto& teil : teile)
        alle.insert(alle.end(), teil.begin(), teil.end());
    return alle;
}

class Linie
{
public:
    // A sender driving slots from beginn on, each bitzeit long.
    Linie& sender(Zeit beginn, Zeit bitzeit, const std::vector<bool>& slots)
    {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i])
                an(beginn + Zeit(i) * bitzeit, beginn + Zeit(i + 1) * bitzeit);
        }
        return *this;
    }
    // The line driven on from von to bis.
    Linie& an(Zeit von, Zeit bis)
    {
        ++FTreiber[von];
        --FTreiber[bis];
        return *this;
    }
    // The changes of the wired-OR level, in time order.
    std::vector<Flanke> flanken() const
    {
        std::vector<Flanke> aus;
        int treiber = 0;
        for (const auto& [zeit, delta] : FTreiber) {
            treiber += delta;
            const bool pegel = treiber > 0;
            if (aus.empty() ? pegel : aus.back().pegel != pegel)
                aus.push_back({zeit, pegel});
        }
        return aus;
    }

private:
    std::map<Zeit, int> FTreiber; // change of the number of drivers at an instant
};

} // namespace linienbau
