// The routing steps and the round on any links list, Infinity text and
// tables. After every step, whether it ran through or stopped with its
// message, every line it wrote is in its table's format and comes from where
// the step takes it: neighbour entries from the links, routes over a
// neighbour with a cost that reads, sent tables from the routing tables.

#include "platform/convert.h"
#include "pruefe.h"
#include "uRouting.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace {

using platform::TStringMemo;
namespace memotext = platform::memotext;

constexpr std::array<TKnoten, kAnzahlKnoten> kKnoten = {'A', 'B', 'C', 'D', 'E', 'F', 'G'};

using Netz = TTabellenImSpeicher;

std::vector<AnsiString> zeilen(const TStringMemo& tabelle)
{
    return memotext::lines(tabelle.Text());
}

std::set<AnsiString> menge(const TStringMemo& tabelle)
{
    const auto z = zeilen(tabelle);
    return {z.begin(), z.end()};
}

struct Stand
{
    std::vector<AnsiString> links;
    TKnotenArray<std::set<AnsiString>> nachbarn, routen, verschickt;

    explicit Stand(const Netz& netz) : links(zeilen(netz.Routen))
    {
        for (const TKnoten x : kKnoten) {
            nachbarn[x] = menge(netz.Nachbarn[x]);
            routen[x] = menge(netz.RoutingTabelle[x]);
            verschickt[x] = menge(netz.Verschickt[x]);
        }
    }
};

bool kostenLesbar(const AnsiString& text)
{
    try {
        platform::StrToInt(text);
        return true;
    } catch (const platform::EConvertError&) {
        return false;
    }
}

// A neighbour entry of x that one of the links gives it.
bool ausLink(TKnoten x, const AnsiString& eintrag, const std::vector<AnsiString>& links)
{
    return std::any_of(links.begin(), links.end(), [&](const AnsiString& l) {
        return l.size() >= 2 && ((l[0] == x && eintrag == l.substr(1)) ||
                                 (l[1] == x && eintrag == l[0] + l.substr(2)));
    });
}

void pruefeNachDemSchritt(const Netz& netz, const Stand& vorher, int schritt)
{
    const std::vector<AnsiString> links = zeilen(netz.Routen);
    if (schritt == 8) {
        std::vector<AnsiString> erwartet;
        std::copy_if(vorher.links.begin(), vorher.links.end(), std::back_inserter(erwartet),
                     [](const AnsiString& l) { return !l.empty(); });
        PRUEFE(links == erwartet);
    } else {
        PRUEFE(links == vorher.links);
    }

    for (const TKnoten x : kKnoten) {
        const std::vector<AnsiString> nachbarn = zeilen(netz.Nachbarn[x]);
        for (const AnsiString& e : nachbarn) {
            if (vorher.nachbarn[x].count(e) == 0)
                PRUEFE(!e.empty() && IstKnoten(e[0]) && ausLink(x, e, links));
        }
        for (const AnsiString& r : zeilen(netz.RoutingTabelle[x])) {
            if (vorher.routen[x].count(r) != 0)
                continue;
            PRUEFE(r.size() >= 3 && IstKnoten(r[0]) && IstKnoten(r[1]));
            PRUEFE(kostenLesbar(r.substr(2)));
            // The next hop is a neighbour.
            PRUEFE(std::any_of(nachbarn.begin(), nachbarn.end(),
                               [&](const AnsiString& e) { return !e.empty() && e[0] == r[1]; }));
        }
        for (const AnsiString& v : zeilen(netz.Verschickt[x])) {
            if (vorher.verschickt[x].count(v) == 0)
                PRUEFE(vorher.routen[x].count(v) != 0);
        }
    }
}

void schritt(const TTabellen& t, int welcher)
{
    switch (welcher) {
    case 0:
        NachbarnEintragen(t);
        break;
    case 1:
        TabellenVersenden(t);
        break;
    case 2:
        RoutingTabellenLoeschen(t);
        break;
    case 3:
        DirekteRoutenEintragen(t);
        break;
    case 4:
        EmpfangeneTabellenVerarbeiten(t);
        break;
    case 5:
        RoutingTabellenSortieren(t);
        break;
    case 6:
        Runde(t);
        break;
    case 7:
        AlleTabellenLoeschen(t);
        break;
    default:
        LinksBereinigen(*t.Routen);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Eingabe eingabe(data, size);
    Netz netz;
    netz.Inf = eingabe.text();
    netz.Routen.SetText(eingabe.text());
    for (const TKnoten x : kKnoten) {
        netz.Nachbarn[x].SetText(eingabe.text());
        netz.RoutingTabelle[x].SetText(eingabe.text());
        netz.Verschickt[x].SetText(eingabe.text());
    }
    const TTabellen t = netz.Tabellen();
    // A few steps an input: longer runs repeat what shorter ones reach.
    const AnsiString schritte = eingabe.rest().substr(0, 16);
    for (const char c : schritte) {
        const int welcher = static_cast<unsigned char>(c) % 9;
        const Stand vorher(netz);
        try {
            schritt(t, welcher);
            if (welcher == 2 || welcher == 7) {
                for (const TKnoten x : kKnoten)
                    PRUEFE(netz.RoutingTabelle[x].Text().empty());
            }
        } catch (const platform::Exception& e) {
            // Stopped with its message; what it wrote so far stays.
            PRUEFE(!e.Message().isEmpty());
        }
        pruefeNachDemSchritt(netz, vorher, welcher);
    }
    return 0;
}
