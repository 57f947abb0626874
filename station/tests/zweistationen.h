#pragma once
// A line record of two stations on slots 0 and 1, as a line window's history
// holds it: texts one after the other, a long pause, then a collision.

#include "linienbau.h"
#include "mTLeitungsverlauf.h"
#include "quelle.h"

#include <memory>
#include <vector>

namespace zweistationen {

using linienbau::kMs;
using station::Flanke;
using station::Zeit;

constexpr Zeit kT = 4 * kMs; // 250 bit/s
constexpr Zeit kBasis = 10'000 * kMs;

inline std::vector<bool> text(int ziel, int quelle, const char* zeichen)
{
    std::vector<bool> teile = linienbau::vorspann();
    for (const char* c = zeichen; *c != 0; ++c) {
        const std::vector<bool> r = linienbau::rahmen(ziel, quelle, static_cast<unsigned char>(*c));
        teile.insert(teile.end(), r.begin(), r.end());
    }
    return teile;
}

// Two stations on slots 0 and 1: station 3 sends a text to 3, station 2 one
// to 3, a long pause, then both send at once (a collision), station 2 a
// little later.
inline void fuelle(TestQuelle& quelle)
{
    linienbau::Linie ganz, platz0, platz1;
    const Zeit text1 = kBasis + 100 * kMs;
    const Zeit kollision = kBasis + 3500 * kMs;
    const auto s0a = text(3, 3, "Hallo");
    const auto s0b = text(3, 3, "AB");
    const Zeit text2 = kBasis + 800 * kMs;
    const auto s1a = text(3, 2, "ok");
    const auto s1b = text(3, 2, "xy");
    ganz.sender(text1, kT, s0a).sender(text2, kT, s1a);
    ganz.sender(kollision, kT, s0b).sender(kollision + kMs, kT, s1b);
    platz0.sender(text1, kT, s0a).sender(kollision, kT, s0b);
    platz1.sender(text2, kT, s1a).sender(kollision + kMs, kT, s1b);
    quelle.linie = ganz.flanken();
    for (const Flanke& f : platz0.flanken())
        quelle.plaetze.push_back({f.zeit, 0, f.pegel});
    for (const Flanke& f : platz1.flanken())
        quelle.plaetze.push_back({f.zeit, 1, f.pegel});
    std::stable_sort(quelle.plaetze.begin(), quelle.plaetze.end(),
                     [](const auto& a, const auto& b) { return a.zeit < b.zeit; });
    // What station 3's sender found: its 0 read as 1 where station 2 drove on.
    for (int bit = 2; bit < 5; ++bit)
        quelle.kollisionen.push_back({kollision + bit * kT, kT, false});
    quelle.einstellung = {kT, 3, false};
    quelle.jetzt = kBasis + 6000 * kMs;
}

// That record in a history, as a line window would read it.
struct Aufbau
{
    TestQuelle quelle;
    std::unique_ptr<station::TLeitungsverlauf> verlauf;

    Aufbau()
    {
        fuelle(quelle);
        verlauf = std::make_unique<station::TLeitungsverlauf>(quelle);
        verlauf->Aktualisiere();
    }
};

} // namespace zweistationen
