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

TNetzModell NetzAusLinks(const AnsiString& links)
{
    TNetzModell netz;
    const std::vector<AnsiString> zeilen = platform::memotext::lines(links);
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        const AnsiString& zeile = zeilen[i];
        const int nr = static_cast<int>(i) + 1;
        if (zeile.empty())
            continue;
        if (const std::optional<QString> grund = VerbindungsFehler(zeile)) {
            netz.Fehler.push_back({nr, zeile, *grund});
            continue;
        }
        netz.Verbindungen.push_back({zeile[0], zeile[1], Kosten(zeile), nr});
        ++netz.Grad[zeile[0]];
        ++netz.Grad[zeile[1]];
    }
    // Links between the same two nodes, in either direction, are counted together.
    std::map<std::pair<TKnoten, TKnoten>, int> anzahl;
    auto paar = [](const TVerbindung& v) { return std::minmax(v.Von, v.Nach); };
    for (TVerbindung& v : netz.Verbindungen)
        v.Nummer = anzahl[paar(v)]++;
    for (TVerbindung& v : netz.Verbindungen)
        v.Anzahl = anzahl[paar(v)];
    return netz;
}

TPfeilModell PfeileAusTabelle(const AnsiString& routingTabelle, const AnsiString& infinity)
{
    TPfeilModell modell;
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

QString StatusText(const TNetzModell& netz, TKnoten gewaehlt, const TPfeilModell* pfeile)
{
    QStringList zeilen;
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
