/*
 * Link-state routing on nodes A to G: it builds the neighbourhood from a links text, lets each
 * node make an LSP of its neighbours, floods the LSPs hop by hop, runs Dijkstra step by step on
 * each node's database and turns the tree into a routing table. TLsZustand carries the state
 * between calls: each node's database ordered by letter, its Weiter list of LSPs still to pass on
 * with the neighbour each came from, its Dijkstra step count, and its routing text. Any change to
 * a node's database resets that node's step count to 0. The calls go LspErzeugen, then Fluten
 * until FlutFertig, then DijkstraSchritt or DijkstraAlle, then RoutingTabellenBilden, as
 * LinkStateStabil does at once.
 */
#include "uLinkState.h"

#include "uEintraege.h"

#include "platform/convert.h"
#include "platform/memo.h"

#include <algorithm>
#include <limits>

using platform::fromAnsi;

namespace {

// Null when the database holds no LSP from that node.
const TLsp* Finde(const std::vector<TLsp>& datenbank, TKnoten knoten)
{
    for (const TLsp& lsp : datenbank)
        if (lsp.Knoten == knoten)
            return &lsp;
    return nullptr;
}

// Puts an LSP in the place of the one held for its node, or in letter order.
void Ablegen(std::vector<TLsp>& datenbank, const TLsp& lsp)
{
    // The database stays sorted by letter. An LSP replaces the one held for its node; otherwise it
    // goes before the first later letter, so B enters A, C, D before C.
    auto stelle = std::find_if(datenbank.begin(), datenbank.end(),
                               [&](const TLsp& l) { return l.Knoten >= lsp.Knoten; });
    if (stelle != datenbank.end() && stelle->Knoten == lsp.Knoten)
        *stelle = lsp;
    else
        datenbank.insert(stelle, lsp);
}

std::optional<std::int32_t> KostenIn(const TLsp& lsp, TKnoten nachbar)
{
    for (const TNachbar& n : lsp.Nachbarn)
        if (n.first == nachbar)
            return n.second;
    return std::nullopt;
}

unsigned Bit(TKnoten k)
{
    // One bit per node from A upward: 'C' gives 1 << 2 = 4.
    return 1u << (k - kErsterKnoten);
}

// The first hop of the cheapest paths to `ziel`: the direct link if one of
// them is it, else the first in the alphabet.
TKnoten Waehle(unsigned ersteHops, TKnoten ziel)
{
    if (ersteHops & Bit(ziel))
        return ziel;
    for (const TKnoten k : kAlleKnoten)
        if (ersteHops & Bit(k))
            return k;
    // Only reached with an empty set of first hops.
    return ziel;
}

// Costs are added in 64 bits: a typed cost may be as large as an int holds.
std::int32_t Summe(std::int32_t a, std::int32_t b)
{
    const std::int64_t s = std::int64_t{a} + b;
    // The sum is clamped, not wrapped: INT32_MAX + 1 stays INT32_MAX instead of turning negative.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

TNachbarschaft NachbarschaftAusLinks(const AnsiString& links, std::int32_t infinity)
{
    TNachbarschaft netz;
    // Each list stays sorted by neighbour letter. A repeated link keeps the lower cost, so "AB3"
    // and "BA1" give cost 1 on both sides.
    const auto eintragen = [&](TKnoten von, TKnoten nach, std::int32_t kosten) {
        std::vector<TNachbar>& liste = netz[von];
        auto stelle = std::find_if(liste.begin(), liste.end(),
                                   [&](const TNachbar& n) { return n.first >= nach; });
        if (stelle != liste.end() && stelle->first == nach)
            stelle->second = std::min(stelle->second, kosten);
        else
            liste.insert(stelle, {nach, kosten});
    };
    for (const AnsiString& zeile : platform::memotext::lines(links)) {
        if (zeile.empty())
            continue;
        if (zeile.size() < 2)
            throw EEintragFehler(QLatin1Char('\'') + fromAnsi(zeile) +
                                 QStringLiteral("' ist zu kurz für eine Verbindung"));
        for (const char c : {zeile[0], zeile[1]})
            if (!IstKnoten(c))
                throw EEintragFehler(QLatin1Char('\'') + fromAnsi(zeile) + QStringLiteral("': '") +
                                     fromAnsi(AnsiString(1, c)) +
                                     QStringLiteral("' ist kein Knoten (A bis G)"));
        const std::int32_t kosten = platform::StrToInt(zeile.substr(2));
        // Self-links and links costing Infinity or more are left out: with 16, "AB16" gives no
        // neighbours.
        if (zeile[0] == zeile[1] || kosten >= infinity)
            continue;
        eintragen(zeile[0], zeile[1], kosten);
        eintragen(zeile[1], zeile[0], kosten);
    }
    return netz;
}

AnsiString LspZeile(const TLsp& lsp)
{
    // Writes the letter, the sequence number, then each neighbour as letter plus cost, all
    // space-separated: "A 2 B1 D4".
    AnsiString s(1, lsp.Knoten);
    s += ' ';
    s += platform::IntToStr(lsp.Sequenz);
    for (const TNachbar& n : lsp.Nachbarn) {
        s += ' ';
        s += n.first;
        s += platform::IntToStr(n.second);
    }
    return s;
}

// Reads the form LspZeile writes. On failure it stores the reason in *grund when grund is given,
// and returns no LSP.
std::optional<TLsp> LspAusZeile(const AnsiString& zeile, QString* grund)
{
    const auto fehler = [&](const QString& text) -> std::optional<TLsp> {
        if (grund)
            *grund = text;
        return std::nullopt;
    };
    const QStringList teile = fromAnsi(zeile).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (teile.size() < 2)
        return fehler(QStringLiteral("es fehlt die Sequenznummer"));
    TLsp lsp;
    if (teile[0].size() != 1 || !IstKnoten(teile[0][0].toLatin1()))
        return fehler(QLatin1Char('\'') + Auszug(teile[0]) +
                      QStringLiteral("' ist kein Knoten (A bis G)"));
    lsp.Knoten = teile[0][0].toLatin1();
    const std::optional<std::int32_t> sequenz = GanzeZahl(teile[1].toStdString());
    // Sequence numbers start at 1, as LspErzeugen gives them.
    if (!sequenz || *sequenz < 1)
        return fehler(QLatin1Char('\'') + Auszug(teile[1]) +
                      QStringLiteral("' ist keine Sequenznummer (ab 1)"));
    lsp.Sequenz = *sequenz;
    for (qsizetype i = 2; i < teile.size(); ++i) {
        const AnsiString paar = platform::toAnsi(teile[i]);
        if (const std::optional<QString> warum = NachbarFehler(paar))
            return fehler(QLatin1Char('\'') + Auszug(teile[i]) + QStringLiteral("': ") + *warum);
        // The dereference relies on NachbarFehler, which has already checked that the cost parses.
        const TNachbar n{paar[0], *GanzeZahl(std::string_view(paar).substr(1))};
        // Strictly rising letters also reject a neighbour that is named twice.
        if (!lsp.Nachbarn.empty() && lsp.Nachbarn.back().first >= n.first)
            return fehler(QStringLiteral("die Nachbarn stehen nicht einmal je Knoten in der "
                                         "Reihenfolge der Buchstaben"));
        lsp.Nachbarn.push_back(n);
    }
    return lsp;
}

AnsiString DatenbankText(const std::vector<TLsp>& datenbank)
{
    AnsiString s;
    for (const TLsp& lsp : datenbank)
        s += LspZeile(lsp) + "\r\n";
    return s;
}

int LspErzeugen(TLsZustand& z, const TNachbarschaft& netz)
{
    int neu = 0;
    for (const TKnoten x : kAlleKnoten) {
        const TLsp* eigenes = Finde(z.Datenbank[x], x);
        // A node makes a new LSP only when its neighbours differ from its own held LSP. A node
        // with no neighbours and no LSP yet makes none.
        if (eigenes ? eigenes->Nachbarn == netz[x] : netz[x].empty())
            continue;
        const TLsp lsp{x, eigenes ? eigenes->Sequenz + 1 : 1, netz[x]};
        Ablegen(z.Datenbank[x], lsp);
        std::vector<TWeitergabe>& weiter = z.Weiter[x];
        // Any older pending entry for the same LSP is replaced. The entry comes "from" the node
        // itself, and self-links are dropped, so the LSP goes to every neighbour.
        std::erase_if(weiter, [&](const TWeitergabe& w) { return w.Lsp == x; });
        weiter.push_back({x, x});
        z.DijkstraSchritte[x] = 0;
        ++neu;
    }
    return neu;
}

TFlutSchritt Fluten(TLsZustand& z, const TNachbarschaft& netz)
{
    struct TKopie
    {
        TLsp Lsp;
        TKnoten Von;
        TKnoten An;
    };
    TFlutSchritt ergebnis;
    // All nodes send before any receives: a copy goes one hop per step.
    std::vector<TKopie> unterwegs;
    for (const TKnoten x : kAlleKnoten) {
        for (const TWeitergabe& w : z.Weiter[x]) {
            const TLsp* lsp = Finde(z.Datenbank[x], w.Lsp);
            if (!lsp)
                continue;
            for (const TNachbar& n : netz[x])
                if (n.first != w.Von)
                    unterwegs.push_back({*lsp, x, n.first});
        }
        z.Weiter[x].clear();
    }
    ergebnis.Nachrichten = static_cast<int>(unterwegs.size());
    for (const TKopie& k : unterwegs) {
        const TLsp* gehalten = Finde(z.Datenbank[k.An], k.Lsp.Knoten);
        // A copy no newer than the one held is dropped and not passed on, which ends the flood.
        if (gehalten && gehalten->Sequenz >= k.Lsp.Sequenz) {
            ++ergebnis.Verworfen;
            continue;
        }
        Ablegen(z.Datenbank[k.An], k.Lsp);
        std::vector<TWeitergabe>& weiter = z.Weiter[k.An];
        std::erase_if(weiter, [&](const TWeitergabe& w) { return w.Lsp == k.Lsp.Knoten; });
        // Queued to go on in the next step to every neighbour except the sender.
        weiter.push_back({k.Lsp.Knoten, k.Von});
        z.DijkstraSchritte[k.An] = 0;
        ++ergebnis.Angenommen;
    }
    return ergebnis;
}

bool FlutFertig(const TLsZustand& z, const TNachbarschaft& netz)
{
    for (const TKnoten x : kAlleKnoten)
        for (const TWeitergabe& w : z.Weiter[x])
            for (const TNachbar& n : netz[x])
                if (n.first != w.Von && Finde(z.Datenbank[x], w.Lsp))
                    return false;
    return true;
}

TDijkstra DijkstraNach(const std::vector<TLsp>& datenbank, TKnoten quelle, int schritte)
{
    TDijkstra d;
    const auto permanent = [&](TKnoten k) {
        return std::any_of(d.Permanent.begin(), d.Permanent.end(),
                           [&](const TDijkstraEintrag& e) { return e.Knoten == k; });
    };
    // Offers the neighbours of the node just made permanent new tentative costs.
    const auto anbieten = [&](const TDijkstraEintrag& von) {
        const TLsp* lsp = Finde(datenbank, von.Knoten);
        if (!lsp)
            return;
        for (const TNachbar& n : lsp->Nachbarn) {
            const TLsp* gegenueber = Finde(datenbank, n.first);
            // A link counts once both its ends report it: an LSP still
            // naming a neighbour that has dropped the link leads nowhere.
            if (!gegenueber || !KostenIn(*gegenueber, von.Knoten) || permanent(n.first))
                continue;
            const std::int32_t kosten = Summe(von.Kosten, n.second);
            // Every first hop of the cheapest paths counts, not only the one
            // chosen for `von`: a tie further on may choose another.
            const unsigned hops = von.Knoten == quelle ? Bit(n.first) : von.ErsteHops;
            auto e = std::find_if(d.Vorlaeufig.begin(), d.Vorlaeufig.end(),
                                  [&](const TDijkstraEintrag& v) { return v.Knoten == n.first; });
            if (e == d.Vorlaeufig.end() || kosten < e->Kosten) {
                const TDijkstraEintrag neu{n.first, kosten, Waehle(hops, n.first), von.Knoten,
                                           hops};
                if (e == d.Vorlaeufig.end())
                    d.Vorlaeufig.push_back(neu);
                else
                    *e = neu;
            } else if (kosten == e->Kosten) {
                // On a tie the first-hop sets merge. The predecessor moves to `von` only when the
                // chosen first hop changes and `von` offers it. With D at cost 3 through B, a
                // second cost-3 path with first hop E gives B|E, and B is still chosen.
                e->ErsteHops |= hops;
                const TKnoten ueber = Waehle(e->ErsteHops, e->Knoten);
                if (ueber != e->Ueber && (hops & Bit(ueber)))
                    e->Vorgaenger = von.Knoten;
                e->Ueber = ueber;
            }
        }
        // Sorted by cost, then by letter, so the front is the next node to become permanent and
        // ties go to the lower letter.
        std::sort(d.Vorlaeufig.begin(), d.Vorlaeufig.end(),
                  [](const TDijkstraEintrag& a, const TDijkstraEintrag& b) {
                      return a.Kosten != b.Kosten ? a.Kosten < b.Kosten : a.Knoten < b.Knoten;
                  });
    };
    for (int i = 0; i < schritte; ++i) {
        if (d.Schritte == 0) {
            // Step 0 makes the source permanent at cost 0 with itself as predecessor, so
            // BaumKanten gives it no edge. A count of 0 leaves the tree empty.
            d.Permanent.push_back({quelle, 0, quelle, quelle, 0});
        } else if (!d.Vorlaeufig.empty()) {
            d.Permanent.push_back(d.Vorlaeufig.front());
            d.Vorlaeufig.erase(d.Vorlaeufig.begin());
        } else {
            // Once no tentative node is left, further steps change nothing.
            break;
        }
        ++d.Schritte;
        anbieten(d.Permanent.back());
    }
    return d;
}

TDijkstra DijkstraGanz(const std::vector<TLsp>& datenbank, TKnoten quelle)
{
    // One step per node at most, and one for the source.
    return DijkstraNach(datenbank, quelle, static_cast<int>(kAnzahlKnoten) + 1);
}

void DijkstraSchritt(TLsZustand& z, TKnoten knoten)
{
    // The tree is recomputed from scratch with the current count. The count grows only while the
    // tree is not Fertig.
    const TDijkstra d = DijkstraNach(z.Datenbank[knoten], knoten, z.DijkstraSchritte[knoten]);
    if (!d.Fertig())
        ++z.DijkstraSchritte[knoten];
}

void DijkstraAlle(TLsZustand& z)
{
    // A node that holds no LSP has no map to compute on.
    for (const TKnoten x : kAlleKnoten)
        z.DijkstraSchritte[x] =
            z.Datenbank[x].empty() ? 0 : DijkstraGanz(z.Datenbank[x], x).Schritte;
}

AnsiString RoutingAusBaum(const TDijkstra& baum, TKnoten quelle, std::int32_t infinity)
{
    std::vector<TDijkstraEintrag> ziele;
    for (const TDijkstraEintrag& e : baum.Permanent)
        if (e.Knoten != quelle && e.Kosten < infinity)
            ziele.push_back(e);
    std::sort(ziele.begin(), ziele.end(), [](const TDijkstraEintrag& a, const TDijkstraEintrag& b) {
        return a.Knoten < b.Knoten;
    });
    AnsiString s;
    for (const TDijkstraEintrag& e : ziele)
        s += AnsiString{e.Knoten, e.Ueber} + platform::IntToStr(e.Kosten) + "\r\n";
    return s;
}

void RoutingTabellenBilden(TLsZustand& z, std::int32_t infinity)
{
    for (const TKnoten x : kAlleKnoten)
        z.Routing[x] =
            RoutingAusBaum(DijkstraNach(z.Datenbank[x], x, z.DijkstraSchritte[x]), x, infinity);
}

std::vector<std::pair<TKnoten, TKnoten>> BaumKanten(const TDijkstra& baum)
{
    std::vector<std::pair<TKnoten, TKnoten>> kanten;
    // One edge from each permanent node to its predecessor; the source, its own predecessor, has
    // none.
    for (const TDijkstraEintrag& e : baum.Permanent)
        if (e.Knoten != e.Vorgaenger)
            kanten.emplace_back(e.Knoten, e.Vorgaenger);
    return kanten;
}

TLsZustand LinkStateStabil(const TNachbarschaft& netz, std::int32_t infinity)
{
    TLsZustand z;
    LspErzeugen(z, netz);
    while (!FlutFertig(z, netz))
        Fluten(z, netz);
    // Weiter is cleared because flooding can finish with entries still listed that have nowhere to
    // go.
    z.Weiter = {};
    DijkstraAlle(z);
    RoutingTabellenBilden(z, infinity);
    return z;
}
