// Any samples from the network, as other stations, broken ones or a hostile
// program could send them, through what a receiving station does with
// them: the check, the clock mapping and the flood brake per remote station,
// and the entering of what passes. What is entered keeps each sample's
// spacing, never goes back, never lies further ahead of its arrival than a
// frame at the slowest rate, and is no denser than a line at the highest
// rate with a burst of one frame; nothing overflows (UndefinedBehavior-
// Sanitizer) and every sample ends in a reason counted.
//
// The same samples, each from one of a few writers, also go through what a
// network bus keeps of its stations (Netzstationen, on a record of its own),
// while one well-behaved station sends a heartbeat after each: whatever the
// others send in whichever names, that station is never refused, no more
// stations than slots are kept, and every sample ends in one reason counted.

#include "pruefe.h"
#include "uNetzpruefung.h"
#include "uNetzstationen.h"
#include "uUhrabgleich.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using station::Flanke;
using station::kMs;
using station::Netzfehler;
using station::Netzprobe;
using station::Zeit;

constexpr Zeit kS = 1000 * kMs;

// What the network unit keeps per remote station, and that station's
// entries as a record's slot would take them.
struct Fernstation
{
    std::optional<std::uint32_t> letzteFolge;
    station::Uhrabgleich abgleich;
    station::Flutbremse bremse;
    std::vector<Flanke> eingetragen;
};

// The ids most inputs use, so that samples meet a station's state; and the
// offsets of those stations' clocks.
constexpr std::array<std::uint64_t, 4> kIds = {0, 1, 0x5eed'5eed'5eed'5eedu, ~std::uint64_t(0)};
constexpr std::array<Zeit, 4> kVersatz = {0, 7 * kS, 3600 * kS, -3600 * kS};

// The well-behaved station, its writer, and the receiving station's own id.
constexpr std::uint64_t kTreu = 0x7e0e'7e0e'7e0e'7e0eu;
constexpr std::uint64_t kTreuSchreiber = 1000;
constexpr std::uint64_t kEigene = 2;
// A record's slots but the station's own.
constexpr std::size_t kFremdePlaetze = 63;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Eingabe e(data, size);
    // One record for every input: the bookkeeping frees its slots when it goes.
    static const std::unique_ptr<station::Bus> bus = station::Bus::Privat(130 * kMs);
    station::Netzstationen buch(*bus, kEigene);
    std::uint32_t treuFolge = 0;
    const auto treu = [&](Zeit nun) {
        Netzprobe h;
        h.station = kTreu;
        h.folge = ++treuFolge;
        h.gesendet = nun;
        h.baud = 1000;
        h.herkunft = "treu";
        return buch.Pruefe(h, kTreuSchreiber) == Netzfehler::Keiner &&
               buch.Nimm(h, kTreuSchreiber, kTreuSchreiber, nun) == Netzfehler::Keiner;
    };
    std::map<std::uint64_t, Fernstation> stationen;
    std::array<std::uint64_t, station::kNetzfehlerArten> gezaehlt{};
    Zeit empfangen = 4000 * kS; // this station's clock
    std::vector<Flanke> aus;
    int proben = 0;
    std::uint64_t angenommen = 0; // by the bookkeeping
    PRUEFE(treu(empfangen));

    while (!e.leer() && proben < 256) {
        ++proben;
        const std::uint8_t art = e.byte();
        Netzprobe p;
        const std::size_t wer = art & 3u;
        p.station = (art & 4u) != 0 ? e.zahl<std::uint64_t>() : kIds[wer];
        // At most a few stations' state, as the record has few slots.
        if (stationen.size() >= 8 && stationen.find(p.station) == stationen.end())
            p.station = kIds[1];
        Fernstation& fern = stationen[p.station];

        p.folge = (art & 8u) != 0 ? e.zahl<std::uint32_t>()
                                  : fern.letzteFolge.value_or(0) + e.byte() % 4u;
        empfangen += static_cast<Zeit>(e.zahl<std::uint16_t>()) * 10'000;
        p.gesendet = (art & 16u) != 0
                         ? e.zahl<std::int64_t>()
                         : empfangen + kVersatz[wer] - static_cast<Zeit>(e.byte()) * 100'000;
        static constexpr std::array<std::int32_t, 4> kBaud = {1000, 1, 2000, 300};
        p.baud = (art & 32u) != 0 ? e.zahl<std::int32_t>() : kBaud[e.byte() % 4u];
        p.herkunft = (art & 64u) != 0 ? e.text() : "pc-07 (10.0.0.7)";
        const int anzahl = e.byte() % 80;
        Zeit t = station::plusSatt(p.gesendet, static_cast<Zeit>(e.zahl<std::int16_t>()) * 10'000);
        bool pegel = (e.byte() & 1u) != 0;
        for (int i = 0; i < anzahl; ++i) {
            p.flanken.push_back({t, pegel});
            pegel = !pegel;
            // Raw instants now and then, else steps of microseconds.
            t = (art & 128u) != 0 && e.byte() == 0xff
                    ? e.zahl<std::int64_t>()
                    : station::plusSatt(t, static_cast<Zeit>(e.zahl<std::uint16_t>()) * 1000);
        }

        // The same sample from one of a few writers, now and then the
        // writers that are still there, and the well-behaved station after it.
        const std::uint8_t wahl = e.byte();
        const std::uint64_t schreiber = 1 + (wahl & 7u);
        if (buch.Pruefe(p, schreiber) == Netzfehler::Keiner &&
            buch.Nimm(p, schreiber, schreiber, empfangen) == Netzfehler::Keiner)
            ++angenommen;
        if ((wahl & 0x80u) != 0) {
            std::vector<std::uint64_t> da{kTreuSchreiber};
            for (std::uint64_t w = 1; w <= 8; ++w)
                if ((wahl >> 3 & w) != 0)
                    da.push_back(w);
            buch.Behalte(da, buch.Marke());
            buch.Raeume(empfangen);
        }
        PRUEFE(treu(empfangen));
        PRUEFE(buch.Herkunft().size() <= kFremdePlaetze);

        Netzfehler fehler = station::PruefeProbe(p, fern.letzteFolge);
        if (fehler == Netzfehler::Keiner && !fern.abgleich.Bilde(p, empfangen, aus))
            fehler = Netzfehler::Zeit;
        if (fehler == Netzfehler::Keiner && !fern.bremse.Lasse(aus))
            fehler = Netzfehler::Flut;
        ++gezaehlt[static_cast<std::size_t>(fehler)];
        if (fehler != Netzfehler::Keiner)
            continue;
        fern.letzteFolge = p.folge;

        // What passed: one offset for the whole sample, after what was
        // entered before, not beyond a frame at 1 bit/s ahead (and the
        // room for jitter).
        PRUEFE(aus.size() == p.flanken.size());
        for (std::size_t i = 0; i < aus.size(); ++i) {
            PRUEFE(aus[i].pegel == p.flanken[i].pegel);
            PRUEFE(aus[i].zeit - aus[0].zeit == p.flanken[i].zeit - p.flanken[0].zeit);
        }
        if (aus.empty())
            continue;
        PRUEFE(fern.eingetragen.empty() || aus.front().zeit >= fern.eingetragen.back().zeit);
        PRUEFE(aus.back().zeit <= empfangen + station::kVoraus + station::Uhrabgleich::kNachlauf);
        fern.eingetragen.insert(fern.eingetragen.end(), aus.begin(), aus.end());
        const Zeit dauer = fern.eingetragen.back().zeit - fern.eingetragen.front().zeit;
        PRUEFE(static_cast<Zeit>(fern.eingetragen.size()) <=
               dauer / station::Flutbremse::kKosten + 25);
    }

    std::uint64_t summe = 0;
    for (const std::uint64_t n : gezaehlt)
        summe += n;
    PRUEFE(summe == static_cast<std::uint64_t>(proben));
    summe = 0;
    for (const std::uint64_t n : buch.Verworfen())
        summe += n;
    PRUEFE(summe + angenommen == static_cast<std::uint64_t>(proben));
    return 0;
}
