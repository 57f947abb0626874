// Any bytes given to the recording reader: it reads them or refuses them with
// a message, never anything else. What it reads is well formed (each list of
// levels starts at the recording's start and changes at rising instants within
// it) and within the reader's bounds (span, changes, bit time), and a file
// written from it reads back as what was written: a recording on the file's
// grid (microseconds) comes back whole from its first write, moved to start
// at 0, and from then on writing and reading again change nothing. The
// window's reading of every recording, at its own bit time and at the
// fastest rate, stays within those bounds too: no more frames than the span
// holds at that rate.

#include "platform/exceptions.h"
#include "pruefe.h"
#include "uUtil.h"
#include "uVcd.h"

#include <QByteArray>

#include <algorithm>

namespace {

using station::Aufnahme;
using station::Flanke;
using station::Zeit;

// The unit of the files written: 1 us.
constexpr Zeit kUs = station::kMs / 1000;

void pruefeListe(const std::vector<Flanke>& f, const Aufnahme& a)
{
    PRUEFE(!f.empty() && f.front().zeit == a.von);
    for (std::size_t i = 1; i < f.size(); ++i) {
        PRUEFE(f[i].zeit > f[i - 1].zeit && f[i].zeit <= a.bis);
        PRUEFE(f[i].pegel != f[i - 1].pegel);
    }
}

void pruefeGleich(const std::vector<Flanke>& x, const std::vector<Flanke>& y)
{
    PRUEFE(x.size() == y.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        PRUEFE(x[i].zeit == y[i].zeit && x[i].pegel == y[i].pegel);
}

// ohneLueckenPlaetze: the slots' changes are left out of the comparison. A
// gap is one in the whole record: written, every wire is unknown there and
// a slot's changes inside it go, as the line's do.
void pruefeGleich(const Aufnahme& x, const Aufnahme& y, bool ohneLueckenPlaetze = false)
{
    PRUEFE(x.von == y.von && x.bis == y.bis);
    PRUEFE(x.bitzeit == y.bitzeit && x.eigeneAdresse == y.eigeneAdresse && x.wanduhr == y.wanduhr);
    pruefeGleich(x.leitung, y.leitung);
    PRUEFE(x.luecken.size() == y.luecken.size());
    for (std::size_t i = 0; i < x.luecken.size(); ++i)
        PRUEFE(x.luecken[i].von == y.luecken[i].von && x.luecken[i].bis == y.luecken[i].bis);
    PRUEFE(x.kollisionen.size() == y.kollisionen.size());
    for (std::size_t i = 0; i < x.kollisionen.size(); ++i)
        PRUEFE(x.kollisionen[i].zeit == y.kollisionen[i].zeit &&
               x.kollisionen[i].dauer == y.kollisionen[i].dauer &&
               x.kollisionen[i].gesendet == y.kollisionen[i].gesendet);
    PRUEFE(x.plaetze.size() == y.plaetze.size());
    for (std::size_t i = 0; i < x.plaetze.size(); ++i) {
        PRUEFE(x.plaetze[i].nummer == y.plaetze[i].nummer);
        if (!ohneLueckenPlaetze)
            pruefeGleich(x.plaetze[i].flanken, y.plaetze[i].flanken);
    }
}

// Every instant of the recording a whole number of microseconds after its
// start, and the time of day too: what a file of 1 us can hold exactly.
bool aufRaster(const Aufnahme& a)
{
    const auto us = [&](Zeit t) { return (t - a.von) % kUs == 0; };
    const auto liste = [&](const std::vector<Flanke>& f) {
        return std::all_of(f.begin(), f.end(), [&](const Flanke& x) { return us(x.zeit); });
    };
    if (!us(a.bis) || !liste(a.leitung) || (a.wanduhr >= 0 && a.wanduhr % kUs != 0))
        return false;
    for (const Aufnahme::Platz& p : a.plaetze)
        if (!liste(p.flanken))
            return false;
    for (const station::Abschnitt& l : a.luecken)
        if (!us(l.von) || !us(l.bis))
            return false;
    for (const station::Kollisionsmeldung& k : a.kollisionen)
        if (!us(k.zeit) || k.dauer % kUs != 0)
            return false;
    return true;
}

// The recording moved to start at 0, as a file written from it does.
Aufnahme abNull(Aufnahme a)
{
    const Zeit v = a.von;
    for (Flanke& f : a.leitung)
        f.zeit -= v;
    for (Aufnahme::Platz& p : a.plaetze)
        for (Flanke& f : p.flanken)
            f.zeit -= v;
    for (station::Abschnitt& l : a.luecken) {
        l.von -= v;
        l.bis -= v;
    }
    for (station::Kollisionsmeldung& k : a.kollisionen)
        k.zeit -= v;
    a.von = 0;
    a.bis -= v;
    return a;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Aufnahme a;
    try {
        a = station::LiesVcd(text);
    } catch (const platform::Exception& e) {
        PRUEFE(e.Message().startsWith(QStringLiteral("Zeile ")));
        return 0;
    }
    PRUEFE(a.von == 0 && a.bis >= a.von && a.bis - a.von <= station::kVcdLaengste);
    PRUEFE(a.bitzeit >= BitzeitNs(kRaten.front()) && a.bitzeit <= BitzeitNs(1));
    PRUEFE(a.leitung.size() <= station::kVcdHoechstensWechsel);
    PRUEFE(a.kollisionen.size() <= station::kVcdHoechstensKollisionen);
    pruefeListe(a.leitung, a);
    for (const Aufnahme::Platz& p : a.plaetze)
        pruefeListe(p.flanken, a);
    for (const station::Abschnitt& l : a.luecken)
        PRUEFE(l.von >= a.von && l.von < l.bis && l.bis <= a.bis);

    // Written, the recording is on a microsecond grid from 0; from then on
    // writing and reading change nothing.
    const QDateTime datum(QDate(2026, 1, 1), QTime(8, 0));
    const Aufnahme b = station::LiesVcd(station::SchreibeVcd(a, datum));
    if (aufRaster(a))
        pruefeGleich(abNull(a), b, !a.luecken.empty());
    const Aufnahme c = station::LiesVcd(station::SchreibeVcd(b, datum));
    pruefeGleich(b, c);

    // The window's reading of it: whole, with a frame at most every 22.5 T.
    station::Aufnahmequelle quelle(a);
    const auto verlauf = quelle.NeuerVerlauf();
    const auto pruefeRahmen = [&](Zeit bitzeit) {
        PRUEFE(verlauf->Rahmen().size() <=
               static_cast<std::size_t>((a.bis - a.von) / (22 * bitzeit) + 1));
        for (const station::Rahmeneintrag& r : verlauf->Rahmen())
            PRUEFE(r.rahmen.start >= a.von && r.rahmen.start <= a.bis);
        for (const station::Abschnitt& l : verlauf->Luecken())
            PRUEFE(l.von >= a.von && l.von < l.bis && l.bis <= a.bis);
    };
    pruefeRahmen(a.bitzeit);
    quelle.SetzeBitzeit(BitzeitNs(kRaten.front()));
    verlauf->LiesNeu();
    verlauf->Aktualisiere();
    pruefeRahmen(BitzeitNs(kRaten.front()));
    return 0;
}
