/*
 * Turns the text of the links list and of one node's routing table into plain models for the
 * network picture, without drawing anything. NetzAusLinks parses link lines into links numbered
 * within each pair of nodes, and PfeileAusTabelle groups route entries by their next hop.
 * LinksMerken, GekappteLinks, OhneZeile and MitLink track links taken out of the list, so that
 * they can be drawn dashed and put back. Lines that fail the entry checks become TFehlzeile
 * records, which StatusText lists under the picture.
 */
#include "uNetzbildModell.h"

#include "uEintraege.h"

#include "platform/memo.h"

#include <QStringList>
#include <algorithm>
#include <map>

using platform::fromAnsi;

bool TPfeil::NurUnendlich() const
{
    return std::all_of(Ziele.begin(), Ziele.end(), [](const TZiel& z) { return z.Unendlich; });
}

namespace {

std::pair<TKnoten, TKnoten> Paar(const AnsiString& link)
{
    // The two node letters in order, so "AB1" and "BA3" give the same pair. The first two
    // characters are read unchecked, so the line must be at least two long.
    return std::minmax(link[0], link[1]);
}

} // namespace

void LinksMerken(std::vector<AnsiString>& bekannt, const AnsiString& links)
{
    for (const AnsiString& zeile : platform::memotext::lines(links)) {
        if (zeile.empty() || VerbindungsFehler(zeile))
            continue;
        auto gleich = std::find_if(bekannt.begin(), bekannt.end(),
                                   [&](const AnsiString& b) { return Paar(b) == Paar(zeile); });
        // A pair already known keeps its place but takes the newer line: known {"AB1"} merged with
        // "BA4" becomes {"BA4"}.
        if (gleich == bekannt.end())
            bekannt.push_back(zeile);
        else
            *gleich = zeile;
    }
}

AnsiString LinksAusNachbarn(const TKnotenArray<AnsiString>& nachbarn)
{
    // Each link stands in the tables of both its ends; the first one named wins.
    AnsiString links;
    std::vector<AnsiString> gesehen;
    for (const TKnoten x : kAlleKnoten)
        for (const AnsiString& eintrag : platform::memotext::lines(nachbarn[x])) {
            if (NachbarFehler(eintrag))
                continue;
            // Prefixing the owner turns "C1" in B's table into "BC1". C's "B1" becomes "CB1", the
            // same pair, and is skipped because B comes first.
            const AnsiString link = AnsiString(1, x) + eintrag;
            if (std::none_of(gesehen.begin(), gesehen.end(),
                             [&](const AnsiString& g) { return Paar(g) == Paar(link); })) {
                gesehen.push_back(link);
                platform::memotext::add(links, link);
            }
        }
    return links;
}

std::vector<AnsiString> GekappteLinks(const std::vector<AnsiString>& bekannt,
                                      const AnsiString& links)
{
    std::vector<AnsiString> da;
    // Merging the list into an empty vector keeps only its well-formed lines, so a malformed line
    // for a pair counts as no link. Known {"AB1", "CD2"} against the list "AB5" gives {"CD2"}.
    LinksMerken(da, links);
    std::vector<AnsiString> gekappt;
    for (const AnsiString& b : bekannt)
        if (std::none_of(da.begin(), da.end(),
                         [&](const AnsiString& d) { return Paar(d) == Paar(b); }))
            gekappt.push_back(b);
    return gekappt;
}

AnsiString OhneZeile(const AnsiString& links, int zeile)
{
    AnsiString neu = links;
    // The line number counts from 1, as verbindungKappen sends it, and remove takes an index from
    // 0.
    platform::memotext::remove(neu, zeile - 1);
    return neu;
}

AnsiString MitLink(const AnsiString& links, const AnsiString& link)
{
    AnsiString neu = links;
    platform::memotext::add(neu, link);
    return neu;
}

TNetzModell NetzAusLinks(const AnsiString& links, const std::vector<AnsiString>& gekappt)
{
    TNetzModell netz;
    const std::vector<AnsiString> zeilen = platform::memotext::lines(links);
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        const AnsiString& zeile = zeilen[i];
        // nr counts every line, empty and faulty ones too, so Zeile and the error lines match what
        // the user sees in the list.
        const int nr = static_cast<int>(i) + 1;
        if (zeile.empty())
            continue;
        if (const std::optional<QString> grund = VerbindungsFehler(zeile)) {
            netz.Fehler.push_back({nr, zeile, *grund});
            continue;
        }
        netz.Verbindungen.push_back({zeile[0], zeile[1], Kosten(zeile), nr});
        // Grad counts only links in the list. Cut links add nothing, so a node whose links are all
        // cut stands alone.
        ++netz.Grad[zeile[0]];
        ++netz.Grad[zeile[1]];
    }
    // Links between the same two nodes, in either direction, are counted together.
    std::map<std::pair<TKnoten, TKnoten>, int> anzahl;
    auto paar = [](const TVerbindung& v) { return std::minmax(v.Von, v.Nach); };
    // The first pass gives each link its running number within its pair and leaves the totals in
    // the map, and the second pass copies them. AB1, CD2, BA3 give AB Nummer 0 and BA Nummer 1,
    // both Anzahl 2, and CD Nummer 0, Anzahl 1.
    for (TVerbindung& v : netz.Verbindungen)
        v.Nummer = anzahl[paar(v)]++;
    for (TVerbindung& v : netz.Verbindungen)
        v.Anzahl = anzahl[paar(v)];
    for (const AnsiString& link : gekappt)
        if (!VerbindungsFehler(link))
            netz.Gekappt.push_back({link[0], link[1], Kosten(link), 0});
    return netz;
}

TPfeilModell PfeileAusTabelle(const AnsiString& routingTabelle, const AnsiString& infinity)
{
    TPfeilModell modell;
    // With an Infinity that is no integer, grenze is empty and no destination is marked Unendlich.
    // With Infinity 16, "CB16" and "CB20" are marked and "CB15" is not.
    const std::optional<std::int32_t> grenze = GanzeZahl(infinity);
    modell.InfinityGueltig = grenze.has_value();
    const std::vector<AnsiString> zeilen = platform::memotext::lines(routingTabelle);
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        const AnsiString& zeile = zeilen[i];
        const int nr = static_cast<int>(i) + 1;
        if (zeile.empty())
            continue;
        if (const std::optional<QString> grund = RoutenFehler(zeile)) {
            modell.Fehler.push_back({nr, zeile, *grund});
            continue;
        }
        const std::int32_t kosten = Kosten(zeile);
        const TZiel ziel{zeile[0], kosten, grenze && kosten >= *grenze};
        // Entries with the same next hop join one arrow: "CB3" and "DB5" give one arrow to B, with
        // destinations C and D.
        auto pfeil = std::find_if(modell.Pfeile.begin(), modell.Pfeile.end(),
                                  [&](const TPfeil& p) { return p.Ueber == zeile[1]; });
        if (pfeil == modell.Pfeile.end())
            modell.Pfeile.push_back({zeile[1], {ziel}});
        else
            pfeil->Ziele.push_back(ziel);
    }
    return modell;
}

QPointF StandardLage(TKnoten knoten)
{
    // Built once, on the first call. A letter outside A to G throws from TKnotenArray's at().
    static const TKnotenArray<QPointF> lage = [] {
        TKnotenArray<QPointF> l;
        l['A'] = {200, 70};
        l['B'] = {340, 70};
        l['C'] = {470, 110};
        l['D'] = {280, 190};
        l['E'] = {70, 150};
        l['F'] = {170, 310};
        l['G'] = {410, 290};
        return l;
    }();
    return lage[knoten];
}

namespace {

QString Liste(const QString& titel, const std::vector<TFehlzeile>& fehler)
{
    QStringList teile;
    for (const TFehlzeile& f : fehler)
        teile << QStringLiteral("Zeile %1 '%2' (%3)").arg(f.Zeile).arg(fromAnsi(f.Text), f.Grund);
    return titel + teile.join(QStringLiteral("; "));
}

} // namespace

QString BlattText(const TBlatt& blatt)
{
    // Without a title the text is only the task, or empty when there is neither.
    if (blatt.Titel.isEmpty())
        return blatt.Aufgabe.isEmpty() ? QString() : QStringLiteral("Aufgabe: ") + blatt.Aufgabe;
    const QString titel = QStringLiteral("Arbeitsblatt „%1“").arg(blatt.Titel);
    return blatt.Aufgabe.isEmpty() ? titel : titel + QStringLiteral(" – Aufgabe: ") + blatt.Aufgabe;
}

QString StatusText(const TNetzModell& netz, TKnoten gewaehlt, const TPfeilModell* pfeile)
{
    QStringList zeilen;
    // Each kind of problem gets its own line. Without pfeile no routing table is reported, and the
    // usage hint appears only when nothing else does.
    if (!netz.Fehler.empty())
        zeilen << Liste(QStringLiteral("Nicht gezeichnet, Links: "), netz.Fehler);
    if (pfeile && !pfeile->Fehler.empty())
        zeilen << Liste(
            QStringLiteral("Nicht gezeigt, Routingtabelle %1: ").arg(QLatin1Char(gewaehlt)),
            pfeile->Fehler);
    if (pfeile && !pfeile->InfinityGueltig)
        zeilen << QStringLiteral("Infinity ist keine ganze Zahl: keine Route gilt als unendlich.");
    if (zeilen.isEmpty())
        zeilen << QStringLiteral(
            "Knoten anklicken: Pfeile zeigen, wohin seine Routingtabelle jedes "
            "Ziel schickt. Orange: vom letzten Schritt geändert.");
    return zeilen.join(QLatin1Char('\n'));
}
