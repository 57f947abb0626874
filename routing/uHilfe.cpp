/*
 * Builds Wegtafel's help: a map from control names to page anchors, and HTML fragments of worked
 * examples computed by the program's own routing steps. The examples run on TNetz, which holds the
 * memos a window would otherwise supply. Each example builds a TNetz from a links text and takes a
 * TTabellen of pointers into it. It then runs whole rounds with Runde or single steps, writing the
 * tables into HTML rows between steps. WegtafelBeispiele recomputes every fragment on each call,
 * so the pages show what the current steps produce.
 */
#include "uHilfe.h"

#include "uLinkState.h"
#include "uRouting.h"
#include "uVergleich.h"
#include "uZustand.h"

#include "platform/ansi.h"
#include "platform/memo.h"

#include <functional>

namespace {

// Ten links over the seven nodes, CRLF-separated like memo text. Node A links to B, D and E.
const AnsiString kStandardLinks =
    "AB1\r\nAD4\r\nAE3\r\nBC2\r\nBD2\r\nCG6\r\nDF2\r\nDG3\r\nEF7\r\nFG5\r\n";

// The links list, the 21 tables and Infinity, without a window.
struct TNetz
{
    platform::TStringMemo Routen;
    TKnotenArray<platform::TStringMemo> Nachbarn, RoutingTabelle, Verschickt;
    // Read by the steps through the InfinityText callback set in Tabellen().
    AnsiString Inf = "16";

    explicit TNetz(const AnsiString& links) : Routen(links) {}

    // The result points into this object and its callback captures this, so the TNetz must outlive
    // the TTabellen and stay in place.
    TTabellen Tabellen()
    {
        TTabellen t;
        t.Routen = &Routen;
        for (TKnoten x = kErsterKnoten; x <= kLetzterKnoten; ++x) {
            t.Nachbarn[x] = &Nachbarn[x];
            t.RoutingTabelle[x] = &RoutingTabelle[x];
            t.Verschickt[x] = &Verschickt[x];
        }
        t.InfinityText = [this] { return Inf; };
        return t;
    }
};

// A table's lines, separated by commas; "leer" for none.
QString zeilen(const platform::TStrings& tabelle)
{
    QStringList z;
    for (const AnsiString& zeile : platform::memotext::lines(tabelle.Text()))
        z.append(platform::fromAnsi(zeile));
    // An empty table shows as an italic "leer" so that the cell is not blank.
    return z.isEmpty() ? QStringLiteral("<i>leer</i>") : z.join(QStringLiteral(", "));
}

const char* const kTabelle = "<table border=\"1\" cellpadding=\"4\" cellspacing=\"0\">\n";

// Round 2 on the default links, step by step, as node A sees it.
QString zweiteRunde()
{
    TNetz netz(kStandardLinks);
    const TTabellen t = netz.Tabellen();
    // The first round runs whole, so the step rows start from the state that round 2 begins with.
    Runde(t);
    struct Schritt
    {
        const char* knopf;
        std::function<void(const TTabellen&)> tue;
    };
    // Run in this order, one table row after each. The labels are the button captions, with the
    // arrow escaped for HTML.
    const Schritt schritte[] = {
        {"Links --&gt; Nachbarn", NachbarnEintragen},
        {"Tabellen versenden", TabellenVersenden},
        {"R-Tabellen loeschen", RoutingTabellenLoeschen},
        {"direkte Routen eintr.", DirekteRoutenEintragen},
        {"empf. Tabellen verarb.", EmpfangeneTabellenVerarbeiten},
        {"R-Tabellen sortieren", RoutingTabellenSortieren},
    };
    QString s = QString::fromLatin1(kTabelle) +
                QStringLiteral("<tr><th>Schritt</th><th>Nachbarn A</th><th>Verschickt B</th>"
                               "<th>Verschickt D</th><th>Verschickt E</th>"
                               "<th>Routingtabelle A</th></tr>\n");
    // B, D and E are A's neighbours in the default links, so their sent tables are what A
    // receives.
    const auto zeile = [&](const QString& name) {
        s += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td>"
                            "<td>%6</td></tr>\n")
                 .arg(name, zeilen(netz.Nachbarn['A']), zeilen(netz.Verschickt['B']),
                      zeilen(netz.Verschickt['D']), zeilen(netz.Verschickt['E']),
                      zeilen(netz.RoutingTabelle['A']));
    };
    zeile(QStringLiteral("nach der 1. Runde"));
    int nr = 1;
    for (const Schritt& schritt : schritte) {
        schritt.tue(t);
        zeile(QStringLiteral("%1. „%2“").arg(nr++).arg(QString::fromLatin1(schritt.knopf)));
    }
    return s + QStringLiteral("</table>");
}

// The routing tables once nothing changes any more.
QString endstand()
{
    TNetz netz(kStandardLinks);
    const TTabellen t = netz.Tabellen();
    // Rounds run until the routing tables equal those after the round before, or past 20 rounds.
    // vorher starts empty, so the first round always counts as a change.
    int runden = 0;
    TKnotenArray<AnsiString> vorher;
    for (;;) {
        Runde(t);
        ++runden;
        TKnotenArray<AnsiString> jetzt;
        for (TKnoten x = kErsterKnoten; x <= kLetzterKnoten; ++x)
            jetzt[x] = netz.RoutingTabelle[x].Text();
        if (jetzt == vorher || runden > 20)
            break;
        vorher = jetzt;
    }
    // The round that changed nothing is not counted. Tables that stop changing after round 4 make
    // round 5 equal, so runden is 5 and the text says 4. At the cap, runden is 21 and the text
    // says 20.
    QString s = QStringLiteral("<p>Nach %1 Runden ändert eine weitere nichts mehr; "
                               "die Routingtabellen lauten dann:</p>\n")
                    .arg(runden - 1) +
                QString::fromLatin1(kTabelle) +
                QStringLiteral("<tr><th>Knoten</th><th>Routingtabelle</th></tr>\n");
    for (TKnoten x = kErsterKnoten; x <= kLetzterKnoten; ++x)
        s += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>\n")
                 .arg(QLatin1Char(x))
                 .arg(zeilen(netz.RoutingTabelle[x]));
    return s + QStringLiteral("</table>");
}

// The chain A - B - C loses the link BC: the costs count up to Infinity.
QString unendlich()
{
    TNetz netz("AB1\r\nBC1\r\n");
    const TTabellen t = netz.Tabellen();
    // Two rounds let A and C learn of each other through B before the link is removed.
    Runde(t);
    Runde(t);
    QString s = QStringLiteral("<p>Links AB1 und BC1, zwei Runden: A hat %1, B hat %2, C hat %3. "
                               "Jetzt wird die Zeile BC1 gelöscht.</p>\n")
                    .arg(zeilen(netz.RoutingTabelle['A']), zeilen(netz.RoutingTabelle['B']),
                         zeilen(netz.RoutingTabelle['C'])) +
                QString::fromLatin1(kTabelle) +
                QStringLiteral("<tr><th>„RT-Update“</th><th>Routingtabelle A</th>"
                               "<th>Routingtabelle B</th></tr>\n");
    // Only AB remains. Sixteen rounds follow, one row each, matching the Infinity of "16".
    netz.Routen.SetText("AB1\r\n");
    for (int druck = 1; druck <= 16; ++druck) {
        Runde(t);
        s += QStringLiteral("<tr><td>%1.</td><td>%2</td><td>%3</td></tr>\n")
                 .arg(druck)
                 .arg(zeilen(netz.RoutingTabelle['A']), zeilen(netz.RoutingTabelle['B']));
    }
    return s + QStringLiteral("</table>");
}

// The default network flooded hop by hop, as node A holds it.
QString flut()
{
    // Link state needs no memo tables: the neighbourhood comes straight from the links, with 16 as
    // Infinity.
    const TNachbarschaft netz = NachbarschaftAusLinks(kStandardLinks, 16);
    TLsZustand z;
    LspErzeugen(z, netz);
    QString s = QString::fromLatin1(kTabelle) +
                QStringLiteral("<tr><th>Schritt</th><th>verschickt</th><th>neu</th>"
                               "<th>verworfen</th><th>Datenbank von A</th></tr>\n");
    const auto zeile = [&](const QString& name, const TFlutSchritt& f) {
        // A's database is turned into memo text so that zeilen can list it like the other tables.
        platform::TStringMemo db(DatenbankText(z.Datenbank['A']));
        s += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>\n")
                 .arg(name)
                 .arg(f.Nachrichten)
                 .arg(f.Angenommen)
                 .arg(f.Verworfen)
                 .arg(zeilen(db));
    };
    // A default TFlutSchritt stands for the creation step, which floods nothing.
    zeile(QStringLiteral("„LSP erzeugen“"), {});
    // Each Fluten call moves the copies one hop, until no node has anything left to pass on.
    for (int hop = 1; !FlutFertig(z, netz); ++hop) {
        const TFlutSchritt f = Fluten(z, netz);
        zeile(QStringLiteral("%1. „LSPs fluten“").arg(hop), f);
    }
    return s + QStringLiteral("</table>");
}

// The chain A - B - C after the link BC went: both ways compared.
QString vergleich()
{
    TNetz netz("AB1\r\nBC1\r\n");
    const TTabellen t = netz.Tabellen();
    Runde(t);
    Runde(t);
    // The link goes but no further round runs, so both ways are compared on the tables exactly as
    // they stand at that moment.
    netz.Routen.SetText("AB1\r\n");
    const TVergleich v = Vergleichen(TabellenLesen(t, QStringLiteral("16")));
    QString s = QString::fromLatin1(kTabelle);
    // VergleichTabelle gives one row per line with tab-separated cells; tabs become cell
    // boundaries and empty lines are dropped.
    for (const QString& zeile : VergleichTabelle(v).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        s += QStringLiteral("<tr><td>") +
             zeile.split(QLatin1Char('\t')).join(QStringLiteral("</td><td>")) +
             QStringLiteral("</td></tr>\n");
    return s + QStringLiteral("</table>");
}

} // namespace

platform::HelpContents WegtafelHilfe()
{
    platform::HelpContents c;
    c.program = QStringLiteral("Wegtafel");
    // The help pages lie in the Qt resources; the topics below are relative to this page.
    c.home = QUrl(QStringLiteral("qrc:/hilfe/wegtafel/index.html"));
    const QString runde = QStringLiteral("runde.html");
    // Keys are control names. Several controls share one anchor, such as bZurueck and bVor.
    c.topics = {
        {QStringLiteral("bNachbarn"), runde + QStringLiteral("#schritt1")},
        {QStringLiteral("bAlt"), runde + QStringLiteral("#schritt2")},
        {QStringLiteral("bRTLoeschen"), runde + QStringLiteral("#schritt3")},
        {QStringLiteral("bDirekteRouten"), runde + QStringLiteral("#schritt4")},
        {QStringLiteral("bInfo"), runde + QStringLiteral("#schritt5")},
        {QStringLiteral("bSortieren"), runde + QStringLiteral("#schritt6")},
        {QStringLiteral("bTakt"), runde + QStringLiteral("#runde")},
        {QStringLiteral("eInf"), runde + QStringLiteral("#infinity")},
        {QStringLiteral("bAlleLoeschen"), QStringLiteral("fenster.html#knoepfe")},
        {QStringLiteral("bZurueck"), QStringLiteral("fenster.html#zurueck")},
        {QStringLiteral("bVor"), QStringLiteral("fenster.html#zurueck")},
        {QStringLiteral("bNetzbild"), QStringLiteral("fenster.html#netzbild")},
        {QStringLiteral("Netzbild"), QStringLiteral("fenster.html#netzbild")},
        {QStringLiteral("bLinkState"), QStringLiteral("linkstate.html")},
        {QStringLiteral("LinkState"), QStringLiteral("linkstate.html")},
        {QStringLiteral("bLspErzeugen"), QStringLiteral("linkstate.html#erzeugen")},
        {QStringLiteral("bLspFluten"), QStringLiteral("linkstate.html#fluten")},
        {QStringLiteral("cbKnoten"), QStringLiteral("linkstate.html#dijkstra")},
        {QStringLiteral("bDijkstra"), QStringLiteral("linkstate.html#dijkstra")},
        {QStringLiteral("bDijkstraGanz"), QStringLiteral("linkstate.html#dijkstra")},
        {QStringLiteral("bLsRoutingTabelle"), QStringLiteral("linkstate.html#routing")},
        {QStringLiteral("bVergleich"), QStringLiteral("linkstate.html#vergleich")},
    };
    return c;
}

QMap<QString, QString> WegtafelBeispiele()
{
    // Keys name the regions on the pages where each fragment goes; all five are computed now.
    return {
        {QStringLiteral("zweite-runde"), zweiteRunde()}, {QStringLiteral("endstand"), endstand()},
        {QStringLiteral("unendlich"), unendlich()},      {QStringLiteral("flut"), flut()},
        {QStringLiteral("vergleich"), vergleich()},
    };
}
