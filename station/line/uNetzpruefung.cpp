/*
 * Runs the two pure checks a received sample passes before entry. PruefeProbe tests a sample's
 * fields in a fixed order and returns the first reason to drop it. Flutbremse::Lasse meters level
 * changes against a credit of line time that refills with the gap between the changes' own
 * instants. It works on local copies and stores them only when every change fits, so a refused
 * batch leaves the brake untouched.
 */
#include "uNetzpruefung.h"

#include <algorithm>

namespace station {

Netzfehler PruefeProbe(const Netzprobe& probe, std::optional<std::uint32_t> letzteFolge)
{
    if (probe.station == 0)
        return Netzfehler::Station;
    if (probe.flanken.size() > kNetzFlankenMax || probe.herkunft.size() > kNetzHerkunftMax)
        return Netzfehler::Groesse;
    if (probe.baud < kNetzBaudMin || probe.baud > kNetzBaudMax)
        return Netzfehler::Rate;
    if (probe.gesendet < 0 || probe.gesendet > kNetzZeitMax)
        return Netzfehler::Zeit;
    // Exact: the send instant lies far from both ends of the range.
    const Zeit frueheste = probe.gesendet - kNetzZurueck;
    const Zeit spaeteste = probe.gesendet + kVoraus;
    // Starting at frueheste makes the first change meet the lower bound and each later one the
    // previous instant; equal instants pass.
    Zeit vorige = frueheste;
    for (const Netzflanke& f : probe.flanken) {
        if (f.zeit < vorige || f.zeit > spaeteste)
            return Netzfehler::Zeit;
        vorige = f.zeit;
    }
    // Wrap-aware: folge 0 after 0xFFFFFFFF gives difference 1 and passes; a repeated number gives
    // 0 and is refused.
    if (letzteFolge && static_cast<std::int32_t>(probe.folge - *letzteFolge) <= 0)
        return Netzfehler::Folge;
    return Netzfehler::Keiner;
}

bool Flutbremse::Lasse(const std::vector<Flanke>& flanken)
{
    Zeit guthaben = FGuthaben;
    Zeit zuletzt = FZuletzt;
    bool erste = !FGezaehlt;
    for (const Flanke& f : flanken) {
        Zeit luecke = 0;
        // A gap that overflows saturates, so a huge forward gap refills fully and a backward one
        // refills nothing.
        if (__builtin_sub_overflow(f.zeit, zuletzt, &luecke))
            luecke = f.zeit > zuletzt ? INT64_MAX : INT64_MIN;
        // With kKosten 500000 and kSchub 24 times that, 24 changes at one instant use up the
        // burst; a 25th goes negative.
        if (erste || luecke >= kSchub)
            guthaben = kSchub;
        else if (luecke > 0)
            guthaben = std::min(kSchub, guthaben + luecke);
        if (erste || luecke > 0)
            zuletzt = f.zeit;
        erste = false;
        guthaben -= kKosten;
        if (guthaben < 0)
            return false;
    }
    FGuthaben = guthaben;
    FZuletzt = zuletzt;
    FGezaehlt = FGezaehlt || !flanken.empty();
    return true;
}

} // namespace station
