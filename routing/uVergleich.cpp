/*
 * Compares distance vector with link state after a change of the network, on copies of one state,
 * and renders the figures as a tab-separated table. Vergleichen runs distance-vector rounds on a
 * TKopie of the state's tables until no routing table changes. It drives link state from a state
 * settled on the old network through new LSPs, flooding hops, Dijkstra and table building. After
 * each changing round or each step, Beurteilen judges every involved node's table twice: with
 * TabelleRichtig, against Dijkstra trees over a full map of the new network, and with InSchleife,
 * which follows first hops from table to table.
 */
#include "uVergleich.h"

#include "uEintraege.h"
#include "uNetzbildModell.h"

#include "platform/convert.h"
#include "platform/memo.h"

#include <optional>
#include <set>

namespace {

// One usable route read from a routing-table line: the first hop and the cost.
struct TRoute
{
    TKnoten Ueber;
    std::int32_t Kosten;
};

// The route a table holds for a destination below Infinity, if any; the
// first line for it counts, as the steps find it.
std::optional<TRoute> RouteNach(const AnsiString& tabelle, TKnoten ziel, std::int32_t infinity)
{
    // Route lines hold the destination at index 0, the first hop at 1 and the cost from 2 on;
    // lines RoutenFehler flags are passed over, not taken as the end.
    for (const AnsiString& zeile : platform::memotext::lines(tabelle)) {
        if (RoutenFehler(zeile) || zeile[0] != ziel)
            continue;
        const std::int32_t kosten = *GanzeZahl(std::string_view(zeile).substr(2));
        // A first line at Infinity or above ends the search, so a later line for the same
        // destination is never used.
        if (kosten >= infinity)
            return std::nullopt;
        return TRoute{zeile[1], kosten};
    }
    return std::nullopt;
}

// Every node's whole map: what link state knows once flooding is done.
std::vector<TLsp> Karte(const TNachbarschaft& netz)
{
    // Sequence number 1 for every LSP: the map is built in one go, so no newer copy has to win
    // over an older one.
    std::vector<TLsp> karte;
    for (const TKnoten x : kAlleKnoten)
        karte.push_back({x, 1, netz[x]});
    return karte;
}

std::optional<std::int32_t> Abstand(const TDijkstra& baum, TKnoten ziel)
{
    // Only permanent entries count; a node Dijkstra never made permanent has no distance here.
    for (const TDijkstraEintrag& e : baum.Permanent)
        if (e.Knoten == ziel)
            return e.Kosten;
    return std::nullopt;
}

std::optional<std::int32_t> Link(const TNachbarschaft& netz, TKnoten von, TKnoten nach)
{
    for (const TNachbar& n : netz[von])
        if (n.first == nach)
            return n.second;
    return std::nullopt;
}

// The tables of a distance-vector state, copied so that rounds can run on them.
struct TKopie : TTabellenImSpeicher
{
    // The text of each memo is copied, so rounds run on the copy leave the state itself untouched.
    explicit TKopie(const TZustand& z)
    {
        Routen.SetText(z.Links);
        Inf = platform::toAnsi(z.Infinity);
        SplitHorizon = z.SplitHorizon;
        for (const TKnoten x : kAlleKnoten) {
            Nachbarn[x].SetText(z.Nachbarn[x]);
            RoutingTabelle[x].SetText(z.RoutingTabelle[x]);
            Verschickt[x].SetText(z.Verschickt[x]);
        }
    }

    TKnotenArray<AnsiString> Routing() const
    {
        TKnotenArray<AnsiString> r;
        for (const TKnoten x : kAlleKnoten)
            r[x] = RoutingTabelle[x].Text();
        return r;
    }
};

void Beurteilen(TVerfahren& v, const TKnotenArray<AnsiString>& routing,
                const TKnotenArray<bool>& beteiligt, const TNachbarschaft& netz,
                std::int32_t infinity)
{
    for (const TKnoten x : kAlleKnoten) {
        if (!beteiligt[x])
            continue;
        // Counts run per node and per round or step, so a node wrong in three judged rounds adds
        // three to Falsch.
        if (!TabelleRichtig(routing[x], x, netz, infinity))
            ++v.Falsch[x];
        if (InSchleife(routing, x, infinity))
            ++v.Schleife[x];
    }
}

} // namespace

bool TabelleRichtig(const AnsiString& tabelle, TKnoten knoten, const TNachbarschaft& netz,
                    std::int32_t infinity)
{
    const std::vector<TLsp> karte = Karte(netz);
    const TDijkstra baum = DijkstraGanz(karte, knoten);
    std::set<TKnoten> gesehen;
    for (const AnsiString& zeile : platform::memotext::lines(tabelle)) {
        if (RoutenFehler(zeile))
            return false;
        const TKnoten ziel = zeile[0];
        const TKnoten ueber = zeile[1];
        const std::int32_t kosten = *GanzeZahl(std::string_view(zeile).substr(2));
        // A route at Infinity is no route, and one to the node itself (a link
        // from a node to itself) leads nowhere.
        if (kosten >= infinity || ziel == knoten || !gesehen.insert(ziel).second)
            continue;
        // Example: where the shortest path from A to D costs 3, the link A–B costs 1 and B lies 2
        // from D, a line "DB3" passes all checks (distance 3, link 1, 1 + 2 = 3); "DD4" fails the
        // distance check.
        const std::optional<std::int32_t> abstand = Abstand(baum, ziel);
        if (!abstand || *abstand >= infinity || *abstand != kosten)
            return false;
        const std::optional<std::int32_t> link = Link(netz, knoten, ueber);
        if (!link)
            return false;
        // When the first hop is the destination, the rest of the path costs nothing; otherwise a
        // second Dijkstra from the first hop gives it.
        const std::optional<std::int32_t> rest = ueber == ziel
                                                     ? std::optional<std::int32_t>(0)
                                                     : Abstand(DijkstraGanz(karte, ueber), ziel);
        // The sum is taken in 64 bits, so two large costs cannot overflow before they are
        // compared.
        if (!rest || std::int64_t{*link} + *rest != kosten)
            return false;
    }
    // Every node reachable below Infinity needs a line: a table that leaves one out is wrong even
    // if each of its lines is right.
    for (const TDijkstraEintrag& e : baum.Permanent)
        if (e.Knoten != knoten && e.Kosten < infinity && !gesehen.count(e.Knoten))
            return false;
    return true;
}

bool InSchleife(const TKnotenArray<AnsiString>& tabellen, TKnoten knoten, std::int32_t infinity)
{
    for (const TKnoten ziel : kAlleKnoten) {
        if (ziel == knoten)
            continue;
        // The starting node counts as visited, so a route that leads back to it is a loop as well.
        std::set<TKnoten> besucht{knoten};
        TKnoten hier = knoten;
        for (;;) {
            const std::optional<TRoute> r = RouteNach(tabellen[hier], ziel, infinity);
            // The walk stops without a loop where a table has no route below Infinity, or where
            // the next hop is the destination, the path's last hop.
            if (!r || r->Ueber == ziel)
                break;
            // Example: A's route to G over B and B's route to G over A: B is added, then A is met
            // again.
            if (!besucht.insert(r->Ueber).second)
                return true;
            hier = r->Ueber;
        }
    }
    return false;
}

TVergleich Vergleichen(const TZustand& z, int hoechstRunden)
{
    TVergleich v;
    const std::int32_t infinity = platform::StrToInt(platform::toAnsi(z.Infinity));
    // The old network comes from the neighbour tables and the new one from the links list, both
    // read with the same Infinity.
    const TNachbarschaft vorher = NachbarschaftAusLinks(LinksAusNachbarn(z.Nachbarn), infinity);
    const TNachbarschaft nachher = NachbarschaftAusLinks(z.Links, infinity);
    // Nodes that only have a routing table count as involved too, even without any link.
    for (const TKnoten x : kAlleKnoten)
        v.Beteiligt[x] = !vorher[x].empty() || !nachher[x].empty() || !z.RoutingTabelle[x].empty();

    TKopie dv(z);
    // t points into dv's own tables, so Runde changes the copy and dv.Routing() sees the result.
    const TTabellen t = dv.Tabellen();
    TVerfahren& d = v.Distanzvektor;
    d.Stabil = false;
    for (int runde = 1; runde <= hoechstRunden; ++runde) {
        const TKnotenArray<AnsiString> alt = dv.Routing();
        Runde(t);
        const TKnotenArray<AnsiString> neu = dv.Routing();
        // A round that changes nothing ends the run and is neither counted nor judged; if all
        // hoechstRunden rounds change something, Schritte equals hoechstRunden and Stabil stays
        // false.
        if (neu == alt) {
            d.Stabil = true;
            break;
        }
        d.Schritte = runde;
        // A node that sent its table in this round adds one message per neighbour listed in its
        // neighbour memo.
        for (const TKnoten x : kAlleKnoten)
            if (!dv.Verschickt[x].Text().empty())
                d.Nachrichten += dv.Nachbarn[x].Count();
        Beurteilen(d, neu, v.Beteiligt, nachher, infinity);
    }

    // Link state starts settled on the old network, so the first step judges the old tables
    // against the new network.
    TLsZustand ls = LinkStateStabil(vorher, infinity);
    TVerfahren& l = v.LinkState;
    const auto schritt = [&] {
        ++l.Schritte;
        Beurteilen(l, ls.Routing, v.Beteiligt, nachher, infinity);
    };
    LspErzeugen(ls, nachher);
    // Schritte ends at three or more: one for the LSPs, one per flooding hop, one for Dijkstra and
    // one for the tables.
    schritt();
    while (!FlutFertig(ls, nachher)) {
        l.Nachrichten += Fluten(ls, nachher).Nachrichten;
        ++l.Fluten;
        schritt();
    }
    DijkstraAlle(ls);
    schritt();
    RoutingTabellenBilden(ls, infinity);
    schritt();
    return v;
}

QString VergleichTabelle(const TVergleich& v)
{
    const TVerfahren& d = v.Distanzvektor;
    const TVerfahren& l = v.LinkState;
    const QString tab = QStringLiteral("\t");
    QString s = QStringLiteral("Verfahren\tDistanzvektor\tLink State\n");
    // Short labels: the columns stay apart at one tab stop.
    s += QStringLiteral("Runden/Schritte") + tab +
         (d.Stabil ? QString::number(d.Schritte) : QStringLiteral("mehr als %1").arg(d.Schritte)) +
         tab + QString::number(l.Schritte) + QLatin1Char('\n');
    s += QStringLiteral("davon „LSPs fluten“\t–\t") + QString::number(l.Fluten) + QLatin1Char('\n');
    s += QStringLiteral("Nachrichten") + tab + QString::number(d.Nachrichten) + tab +
         QString::number(l.Nachrichten) + QLatin1Char('\n');
    for (const TKnoten x : kAlleKnoten) {
        if (!v.Beteiligt[x])
            continue;
        // One row per involved node, the distance-vector pair first, e.g. "B: falsch/Schleife",
        // tab, "2 / 0", tab, "1 / 0".
        s += QStringLiteral("%1: falsch/Schleife\t%2 / %3\t%4 / %5\n")
                 .arg(QLatin1Char(x))
                 .arg(d.Falsch[x])
                 .arg(d.Schleife[x])
                 .arg(l.Falsch[x])
                 .arg(l.Schleife[x]);
    }
    return s;
}
