#include "uRouting.h"

#include "platform/convert.h"

#include <algorithm>
#include <limits>
#include <vector>

using platform::fromAnsi;
using platform::TStrings;

namespace {

// The lines of a table, from one reading of its text: a memo rebuilds its
// whole text for every line read, which would make a long table quadratic.
std::vector<AnsiString> Zeilen(const TStrings& tabelle)
{
    return platform::memotext::lines(tabelle.Text());
}

// The text from a position (counted from 1) to its end; past the end, the empty text.
AnsiString AbPosition(const AnsiString& text, std::size_t position)
{
    return text.size() >= position ? text.substr(position - 1) : AnsiString();
}

[[noreturn]] void KeinKnoten(const AnsiString& zeile, char zeichen)
{
    throw EEintragFehler(QLatin1Char('\'') + fromAnsi(zeile) + QStringLiteral("': '") +
                         fromAnsi(AnsiString(1, zeichen)) +
                         QStringLiteral("' ist kein Knoten (A bis G)"));
}

[[noreturn]] void ZuKurz(const AnsiString& zeile, const QString& wofuer)
{
    throw EEintragFehler(QLatin1Char('\'') + fromAnsi(zeile) +
                         QStringLiteral("' ist zu kurz für ") + wofuer);
}

// The node named at a position (from 1) of a line already known to be long enough.
TKnoten KnotenAn(const AnsiString& zeile, std::size_t position)
{
    const char zeichen = zeile[position - 1];
    if (!IstKnoten(zeichen))
        KeinKnoten(zeile, zeichen);
    return zeichen;
}

void PruefeVerbindung(const AnsiString& link)
{
    if (link.size() < 2)
        ZuKurz(link, QStringLiteral("eine Verbindung"));
    KnotenAn(link, 1);
    KnotenAn(link, 2);
}

void PruefeRouteneintrag(const AnsiString& route)
{
    if (route.size() < 2)
        ZuKurz(route, QStringLiteral("einen Routeneintrag"));
    KnotenAn(route, 1);
    KnotenAn(route, 2);
}

std::int32_t Infinity(const TTabellen& t)
{
    return platform::StrToInt(t.InfinityText());
}

// Lines compared character by character by code 0 to 255; a text that begins
// another comes first.
bool TextKleiner(const AnsiString& a, const AnsiString& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

} // namespace

std::int32_t Kosten(const AnsiString& eintrag)
{
    return platform::StrToInt(AbPosition(eintrag, 3));
}

std::int32_t NachbarKosten(const AnsiString& eintrag)
{
    return platform::StrToInt(AbPosition(eintrag, 2));
}

std::optional<int> SucheZiel(const TStrings& routingTabelle, char ziel)
{
    const std::vector<AnsiString> zeilen = Zeilen(routingTabelle);
    for (std::size_t i = 0; i < zeilen.size(); ++i)
        if (!zeilen[i].empty() && zeilen[i].front() == ziel)
            return static_cast<int>(i);
    return std::nullopt;
}

void RouteEintragen(TStrings& routingTabelle, const AnsiString& route)
{
    const std::optional<int> i = SucheZiel(routingTabelle, route.empty() ? '\0' : route.front());
    const std::int32_t kosten = Kosten(route);
    if (!i) {
        routingTabelle.Add(route);
        return;
    }
    if (kosten < Kosten(routingTabelle.Get(*i)))
        routingTabelle.Put(*i, route);
}

void NachbarnEintragen(const TTabellen& t)
{
    const std::vector<AnsiString> links = Zeilen(*t.Routen);
    for (const TKnoten x : kAlleKnoten)
        t.Nachbarn[x]->Clear();
    for (const AnsiString& link : links) {
        PruefeVerbindung(link);
        t.Nachbarn[link[0]]->Add(AbPosition(link, 2));
        t.Nachbarn[link[1]]->Add(link[0] + AbPosition(link, 3));
    }
    // A node cut off from all others hears nothing in the coming round.
    for (const TKnoten x : kAlleKnoten)
        if (t.Nachbarn[x]->Text().empty())
            t.Verschickt[x]->Clear();
}

void TabellenVersenden(const TTabellen& t)
{
    for (const TKnoten x : kAlleKnoten)
        t.Verschickt[x]->SetText(t.RoutingTabelle[x]->Text());
}

void RoutingTabellenLoeschen(const TTabellen& t)
{
    for (const TKnoten x : kAlleKnoten)
        t.RoutingTabelle[x]->Clear();
}

void DirekteRoutenEintragen(const TTabellen& t)
{
    for (const TKnoten x : kAlleKnoten) {
        for (const AnsiString& nachbar : Zeilen(*t.Nachbarn[x])) {
            if (nachbar.empty())
                continue;
            const AnsiString route = KnotenAn(nachbar, 1) + nachbar;
            // Infinity is read before the cost: its text is the one an error names.
            const std::int32_t infinity = Infinity(t);
            if (Kosten(route) < infinity)
                RouteEintragen(*t.RoutingTabelle[x], route);
        }
    }
}

void EmpfangeneTabellenVerarbeiten(const TTabellen& t)
{
    for (const TKnoten x : kAlleKnoten) {
        for (const AnsiString& nachbar : Zeilen(*t.Nachbarn[x])) {
            if (nachbar.empty())
                continue;
            const TKnoten n = KnotenAn(nachbar, 1);
            const std::int64_t link = NachbarKosten(nachbar);
            for (const AnsiString& empfangen : Zeilen(*t.Verschickt[n])) {
                if (empfangen.empty())
                    continue;
                PruefeRouteneintrag(empfangen);
                const char ziel = empfangen[0];
                const std::int64_t c = Kosten(empfangen);
                if (ziel == x)
                    continue;
                // A route that X's neighbour reaches through X itself would
                // only lead back to X.
                if (t.SplitHorizon && empfangen[1] == x)
                    continue;
                // Only the cost received is bounded, not the sum: this is what
                // lets a lost route count up to Infinity.
                if (c >= Infinity(t))
                    continue;
                const std::int64_t summe = link + c;
                if (summe < std::numeric_limits<std::int32_t>::min() ||
                    summe > std::numeric_limits<std::int32_t>::max())
                    continue;
                RouteEintragen(*t.RoutingTabelle[x],
                               AnsiString{ziel, n} + platform::IntToStr(summe));
            }
        }
    }
}

void RoutingTabellenSortieren(const TTabellen& t)
{
    for (const TKnoten x : kAlleKnoten) {
        TStrings& tabelle = *t.RoutingTabelle[x];
        const std::vector<AnsiString> vorher = Zeilen(tabelle);
        if (vorher.size() < 2)
            continue;
        // Lines that compare equal are the same text, so any sort gives the
        // order a selection sort gives.
        std::vector<AnsiString> zeilen = vorher;
        std::sort(zeilen.begin(), zeilen.end(), TextKleiner);
        for (std::size_t i = 0; i < zeilen.size(); ++i)
            if (zeilen[i] != vorher[i])
                tabelle.Put(static_cast<int>(i), zeilen[i]);
    }
}

TTabellen TTabellenImSpeicher::Tabellen()
{
    TTabellen t;
    t.Routen = &Routen;
    for (const TKnoten x : kAlleKnoten) {
        t.Nachbarn[x] = &Nachbarn[x];
        t.RoutingTabelle[x] = &RoutingTabelle[x];
        t.Verschickt[x] = &Verschickt[x];
    }
    t.InfinityText = [this] { return Inf; };
    t.SplitHorizon = SplitHorizon;
    return t;
}

void Runde(const TTabellen& t)
{
    NachbarnEintragen(t);
    TabellenVersenden(t);
    RoutingTabellenLoeschen(t);
    DirekteRoutenEintragen(t);
    EmpfangeneTabellenVerarbeiten(t);
    RoutingTabellenSortieren(t);
}

void AlleTabellenLoeschen(const TTabellen& t)
{
    for (const TKnoten x : kAlleKnoten) {
        t.Nachbarn[x]->Clear();
        t.RoutingTabelle[x]->Clear();
        t.Verschickt[x]->Clear();
    }
}

void LinksBereinigen(TStrings& routen)
{
    for (int i = routen.IndexOf({}); i >= 0; i = routen.IndexOf({}))
        routen.Delete(i);
}
