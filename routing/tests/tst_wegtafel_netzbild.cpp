// The network picture: its model from a links list and a routing table, the
// places of its nodes and labels, and the window that draws it, chooses a
// node by a click and lets nodes be dragged.

#include "netz_tabellen.h"
#include "uAnordnung.h"
#include "uBeispiele.h"
#include "uNetzbild.h"
#include "uSzenario.h"

#include "platform/form.h"

#include <QFileInfo>
#include <QLabel>
#include <QTest>

namespace {

// "AB1 BA1#1/2": each link's ends and cost, with its number among the links
// between the same nodes when there are several.
QString Verbindungen(const TNetzModell& netz)
{
    // Each link becomes its two node letters and its cost; only when Anzahl exceeds one is
    // "#Nummer/Anzahl" added, so a lone link reads "AB1" and the first of three links between A
    // and B reads "AB3#0/3", as the netzAusLinks rows expect.
    QStringList teile;
    for (const TVerbindung& v : netz.Verbindungen) {
        QString t = QString(QLatin1Char(v.Von)) + QLatin1Char(v.Nach) + QString::number(v.Kosten);
        if (v.Anzahl > 1)
            t += QStringLiteral("#%1/%2").arg(v.Nummer).arg(v.Anzahl);
        teile << t;
    }
    return teile.join(QLatin1Char(' '));
}

// "2 4": the numbers of the lines not drawn.
QString Fehlzeilen(const std::vector<TFehlzeile>& fehler)
{
    QStringList teile;
    // The line numbers are those the model reports; the netzAusLinks rows show they count from
    // one, so "AB1|AX1" reports 2 for AX1.
    for (const TFehlzeile& f : fehler)
        teile << QString::number(f.Zeile);
    return teile.join(QLatin1Char(' '));
}

// "B:B1,C3 D:F6": per arrow its next hop and each destination with its cost.
QString Pfeile(const TPfeilModell& modell)
{
    QStringList teile;
    for (const TPfeil& p : modell.Pfeile) {
        QStringList ziele;
        // A destination marked Unendlich shows "∞" in place of its cost, so "C∞" (judged infinite)
        // and "C16" (Infinity text not a number) can be told apart.
        for (const TZiel& z : p.Ziele)
            ziele << QString(QLatin1Char(z.Ziel)) +
                         (z.Unendlich ? QStringLiteral("∞") : QString::number(z.Kosten));
        teile << QString(QLatin1Char(p.Ueber)) + QLatin1Char(':') + ziele.join(QLatin1Char(','));
    }
    return teile.join(QLatin1Char(' '));
}

// "-" stands for no node chosen, so a choice can be compared as a string.
QString Knoten(std::optional<TKnoten> k)
{
    return k ? QString(QLatin1Char(*k)) : QStringLiteral("-");
}

// "AB AC": the pairs, as Paare gives them.
TNetzModell NetzAus(const QString& links, const QString& gekappt = {})
{
    // Blanks separate the cut links; an empty gekappt passes an empty vector, so nothing is marked
    // cut.
    std::vector<AnsiString> weg;
    for (const QString& l : gekappt.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        weg.push_back(platform::toAnsi(l));
    return NetzAusLinks(Text(links), weg);
}

// The network a loaded worksheet shows: the links its neighbour tables speak
// of and no longer in the list are cut.
TNetzModell NetzDesBlatts(const QString& pfad)
{
    // Links are taken from the neighbour tables first and then from the worksheet's own list;
    // GekappteLinks then returns those known links that are absent from z.Links.
    const TZustand z = SzenarioLesen(pfad);
    std::vector<AnsiString> bekannt;
    LinksMerken(bekannt, LinksAusNachbarn(z.Nachbarn));
    LinksMerken(bekannt, z.Links);
    return NetzAusLinks(z.Links, GekappteLinks(bekannt, z.Links));
}

// Why a placing is no good, empty when it is: a node on a link it is no end
// of (as B near the line A-C, which makes a triangle look like a line), or a
// node outside the picture's size at start.
QString Maengel(const TKnotenArray<QPointF>& lage, const std::vector<TPaar>& paare)
{
    QStringList maengel;
    for (const TKnotenAufLink& t : KnotenAufLinks(lage, paare))
        maengel << QStringLiteral("%1 auf %2%3")
                       .arg(QChar(QLatin1Char(t.Knoten)), QChar(QLatin1Char(t.Link.first)),
                            QChar(QLatin1Char(t.Link.second)));
    // The picture is taken as 540 by 370 and shrunk by the node radius on every side, so a node
    // whose circle would cross an edge counts as outside; with radius r, a node at x = r - 1
    // fails.
    const QRectF bild(kKnotenRadius, kKnotenRadius, 540 - 2 * kKnotenRadius,
                      370 - 2 * kKnotenRadius);
    // Every node is checked, including nodes with no link, because each one is drawn.
    for (const TKnoten x : kAlleKnoten)
        if (!bild.contains(lage[x]))
            maengel << QStringLiteral("%1 außerhalb").arg(QLatin1Char(x));
    return maengel.join(QStringLiteral(", "));
}

} // namespace

// Lets TNetzModell be a column type in anordnung_data and be read back with QFETCH.
Q_DECLARE_METATYPE(TNetzModell)

class TestWegtafelNetzbild : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all slots, so the font substitutions apply to every picture drawn below.
    void initTestCase() { platform::installFontSubstitutions(); }

    void standardnetz()
    {
        const TNetzModell netz = NetzAusLinks(kStandardLinks);
        // The ten standard links come out in list order, each with its cost as typed.
        QCOMPARE(Verbindungen(netz), QStringLiteral("AB1 AD4 AE3 BC2 BD2 CG6 DF2 DG3 EF7 FG5"));
        // Index 3 is BC2, the fourth line, so Zeile counts from one.
        QCOMPARE(netz.Verbindungen[3].Zeile, 4);
        QVERIFY(netz.Fehler.empty());
        // Degrees in node order A to G: A has AB, AD and AE, which gives 3, and D has AD, BD, DF
        // and DG, which gives 4.
        const std::array<int, 7> grad = {3, 3, 2, 4, 2, 3, 3};
        for (char x = 'A'; x <= 'G'; ++x)
            QCOMPARE(netz.Grad[x], grad[static_cast<std::size_t>(x - 'A')]);
    }

    void netzAusLinks_data()
    {
        // Each part between "|" becomes one line ending in "\r\n".
        QTest::addColumn<QString>("links"); // lines separated by "|"
        QTest::addColumn<QString>("verbindungen");
        QTest::addColumn<QString>("fehler");
        QTest::newRow("leer") << ""
                              << ""
                              << "";
        QTest::newRow("fehlerhafte Zeilen nicht gezeichnet") << "AB1|AX1|B|BCx||CD-3|ab1|HA1"
                                                             << "AB1 CD-3"
                                                             << "2 3 4 7 8";
        QTest::newRow("dieselben Knoten mehrfach, in beiden Richtungen")
            << "AB3|CD1|BA1|AB2"
            << "AB3#0/3 CD1 BA1#1/3 AB2#2/3"
            << "";
        // A self-link is drawn, and "01" is printed as 1 because the cost is read as a number.
        QTest::newRow("Knoten mit sich selbst") << "AA1|AB01"
                                                << "AA1 AB1"
                                                << "";
        // The smallest 32-bit value is accepted, and "$10" is read as hexadecimal, which gives 16.
        QTest::newRow("Kosten ohne Grenze") << "AB-2147483648|AC$10"
                                            << "AB-2147483648 AC16"
                                            << "";
        QTest::newRow("Kosten außerhalb 32 Bit") << "AB2147483648"
                                                 << ""
                                                 << "1";
    }

    void netzAusLinks()
    {
        QFETCH(QString, links);
        QFETCH(QString, verbindungen);
        QFETCH(QString, fehler);
        AnsiString text;
        for (const QString& zeile : links.split(QLatin1Char('|')))
            text += platform::toAnsi(zeile) + "\r\n";
        // Splitting an empty string still yields one empty part, which would give "\r\n"; an empty
        // column is passed as an empty text instead.
        const TNetzModell netz = NetzAusLinks(links.isEmpty() ? AnsiString() : text);
        QCOMPARE(Verbindungen(netz), verbindungen);
        QCOMPARE(Fehlzeilen(netz.Fehler), fehler);
    }

    void pfeileAusTabelle_data()
    {
        QTest::addColumn<QString>("tabelle");
        QTest::addColumn<QString>("infinity");
        QTest::addColumn<QString>("pfeile");
        QTest::addColumn<QString>("fehler");
        // Routes are grouped by next hop: BB1 CB3 DB3 form arrow B, EE3 forms arrow E, and FD6 GD7
        // form arrow D, with the arrows in the order their next hop first appears.
        QTest::newRow("A nach zwei Runden") << "BB1 CB3 DB3 EE3 FD6 GD7"
                                            << "16"
                                            << "B:B1,C3,D3 E:E3 D:F6,G7"
                                            << "";
        // A cost equal to Infinity (CB16 at 16) already counts as infinite.
        QTest::newRow("Route bei Infinity") << "BB1 CB16"
                                            << "16"
                                            << "B:B1,C∞"
                                            << "";
        // A cost above Infinity (21 over 16) is infinite as well.
        QTest::newRow("über Infinity") << "CB21"
                                       << "16"
                                       << "B:C∞"
                                       << "";
        // "16 " with a trailing blank is no number, so InfinityGueltig is false and the cost is
        // shown as plain 16.
        QTest::newRow("Infinity keine Zahl") << "BB1 CB16"
                                             << "16 "
                                             << "B:B1,C16"
                                             << "";
        QTest::newRow("Ziel über sich selbst") << "AA1"
                                               << "16"
                                               << "A:A1"
                                               << "";
        QTest::newRow("fehlerhafte Zeilen") << "BB1 C CX3 - cB2 DB7"
                                            << "16"
                                            << "B:B1,D7"
                                            << "2 3 5";
        QTest::newRow("leer") << ""
                              << "16"
                              << ""
                              << "";
    }

    void pfeileAusTabelle()
    {
        QFETCH(QString, tabelle);
        QFETCH(QString, infinity);
        QFETCH(QString, pfeile);
        QFETCH(QString, fehler);
        AnsiString text;
        for (const QString& zeile : tabelle.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            text += (zeile == QLatin1String("-") ? AnsiString() : platform::toAnsi(zeile)) + "\r\n";
        const TPfeilModell modell = PfeileAusTabelle(text, platform::toAnsi(infinity));
        QCOMPARE(Pfeile(modell), pfeile);
        QCOMPARE(Fehlzeilen(modell.Fehler), fehler);
        // Among these rows only the exact text "16" is a valid Infinity.
        QCOMPARE(modell.InfinityGueltig, infinity == QLatin1String("16"));
        // Only "über Infinity" has an arrow whose destinations are all infinite; in "Route bei
        // Infinity" arrow B also holds B1, so NurUnendlich must be false there.
        for (const TPfeil& p : modell.Pfeile)
            QCOMPARE(p.NurUnendlich(), Pfeile(modell).startsWith(QStringLiteral("B:C∞")));
    }

    void statusText()
    {
        const TNetzModell gut = NetzAusLinks(kStandardLinks);
        // With no arrow model (nullptr) and no faulty lines, the status starts with the hint to
        // click a node.
        QVERIFY(StatusText(gut, 'A', nullptr).startsWith(QStringLiteral("Knoten anklicken")));
        const TNetzModell schlecht = NetzAusLinks("AB1\r\nAX1\r\nB\r\n");
        const TPfeilModell pfeile = PfeileAusTabelle("BB1\r\nQQ1\r\n", "x");
        // The status holds one line per source: faulty links with line, text and reason, joined by
        // "; "; then the faulty lines of the chosen node C's table; then the note that Infinity
        // "x" is no integer.
        QCOMPARE(StatusText(schlecht, 'C', &pfeile),
                 QStringLiteral("Nicht gezeichnet, Links: Zeile 2 'AX1' ('X' ist kein Knoten (A "
                                "bis G)); Zeile 3 'B' (zu kurz)\n"
                                "Nicht gezeigt, Routingtabelle C: Zeile 2 'QQ1' ('Q' ist kein "
                                "Knoten (A bis G))\n"
                                "Infinity ist keine ganze Zahl: keine Route gilt als unendlich."));
    }

    // Cut links: what the picture knows, what of it left the list, and the
    // list with a line taken out or a link put back.
    void gekappteLinks_data()
    {
        // Each list in turn is remembered as known, as if typed one after the other.
        QTest::addColumn<QStringList>("listen"); // links lists one after the other
        QTest::addColumn<QString>("nachbarn");   // "B=A1 C1": neighbour tables known first
        QTest::addColumn<QString>("gekappt");
        QTest::newRow("nothing cut") << QStringList{"AB1 BC1"} << ""
                                     << "";
        QTest::newRow("a line deleted") << QStringList{"AB1 BC1", "AB1"} << ""
                                        << "BC1";
        QTest::newRow("typed back") << QStringList{"AB1 BC1", "AB1", "AB1 CB1"} << ""
                                    << "";
        // BC1 and BC5 are both remembered; once the pair is gone, only the last text typed for it,
        // BC5, is reported.
        QTest::newRow("cost changed: the last text, not cut")
            << QStringList{"AB1 BC1", "AB1 BC5", "AB1"} << ""
            << "BC5";
        // AB is still present through AB3, so the loss of AB1 cuts nothing.
        QTest::newRow("one of two parallel links gone") << QStringList{"AB1 AB3", "AB3"} << ""
                                                        << "";
        // AX1 never counts as a link, so its removal cuts nothing.
        QTest::newRow("malformed lines are no links") << QStringList{"AB1 AX1", "AB1"} << ""
                                                      << "";
        // The tables speak of A-B and B-C; the list holds only AB1, so BC1 is cut.
        QTest::newRow("from the neighbour tables of a loaded network")
            << QStringList{"AB1"} << "A=B1; B=A1 C1; C=B1"
            << "BC1";
    }

    void gekappteLinks()
    {
        QFETCH(QStringList, listen);
        QFETCH(QString, nachbarn);
        QFETCH(QString, gekappt);
        std::vector<AnsiString> bekannt;
        TKnotenArray<AnsiString> tabellen;
        // Each "X=..." part fills node X's table: the letter is the first character after
        // trimming, and the right side is turned into lines by Text.
        for (const QString& teil : nachbarn.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList seiten = teil.split(QLatin1Char('='));
            tabellen[seiten[0].trimmed().toLatin1().at(0)] = Text(seiten[1]);
        }
        // Neighbour links are remembered before the lists, in the same order NetzDesBlatts uses.
        LinksMerken(bekannt, LinksAusNachbarn(tabellen));
        for (const QString& liste : listen)
            LinksMerken(bekannt, Text(liste));
        QStringList ergebnis;
        for (const AnsiString& link : GekappteLinks(bekannt, Text(listen.last())))
            ergebnis << QString::fromLatin1(link);
        QCOMPARE(ergebnis.join(QLatin1Char(' ')), gekappt);
        const TNetzModell netz =
            NetzAusLinks(Text(listen.last()), GekappteLinks(bekannt, Text(listen.last())));
        // Each cut link passed to NetzAusLinks appears in Gekappt, so the counts match.
        QCOMPARE(netz.Gekappt.size(), static_cast<std::size_t>(ergebnis.size()));
    }

    void zeileHerausUndLinkZurueck()
    {
        QCOMPARE(OhneZeile("AB1\r\nBC1\r\nCD1\r\n", 2), AnsiString("AB1\r\nCD1\r\n"));
        // Removing the last line of a text without a final break leaves the break after AB1.
        QCOMPARE(OhneZeile("AB1\r\nBC1", 2), AnsiString("AB1\r\n"));
        // A list ending in a break gets the new link followed by a break.
        QCOMPARE(MitLink("AB1\r\n", "BC1"), AnsiString("AB1\r\nBC1\r\n"));
        // Without a final break, a break is put before the link and none after it.
        QCOMPARE(MitLink("AB1", "BC1"), AnsiString("AB1\r\nBC1"));
        // An empty list gets the link with a break.
        QCOMPARE(MitLink("", "BC1"), AnsiString("BC1\r\n"));
    }

    // The places of the nodes: the familiar ones where no node sits on a
    // link, else new ones in which none does.
    void anordnung_data()
    {
        QTest::addColumn<TNetzModell>("netz");
        QTest::addColumn<bool>("standard"); // keeps the places at start
        // The standard network and the chain keep the places at start; in the triangle and with AC
        // alone, B sits on the line A-C, so new places are needed.
        QTest::newRow("Standardnetz") << NetzAus(QString::fromLatin1(kStandardLinks)) << true;
        QTest::newRow("Kette A bis G")
            << NetzAus(QStringLiteral("AB1 BC1 CD1 DE1 EF1 FG1")) << true;
        QTest::newRow("Dreieck ABC") << NetzAus(QStringLiteral("AB1 BC1 CA1")) << false;
        QTest::newRow("Dreieck, CD gekappt")
            << NetzAus(QStringLiteral("AB1 BC1 CA1"), QStringLiteral("CD1")) << false;
        QTest::newRow("nur AC, B dazwischen") << NetzAus(QStringLiteral("AC1")) << false;
        QTest::newRow("Standardnetz mit AG")
            << NetzAus(QString::fromLatin1(kStandardLinks) + QStringLiteral(" AG9")) << false;
        QTest::newRow("jeder mit jedem")
            << NetzAus(QStringLiteral("AB1 AC1 AD1 AE1 AF1 AG1 BC1 BD1 BE1 BF1 BG1 CD1 "
                                      "CE1 CF1 CG1 DE1 DF1 DG1 EF1 EG1 FG1"))
            << false;
        // The shipped worksheets; the triangle and the square with its
        // expensive diagonal would have a node on a link at the places at start.
        const QStringList neu = {QStringLiteral("split-horizon-dreieck.txt"),
                                 QStringLiteral("teurer-direkter-link.txt")};
        // Each example worksheet is one row named by its file; all but the two in neu keep the
        // places at start.
        for (const TBeispiel& b : Beispiele(QStringLiteral(WEGTAFEL_BEISPIELE))) {
            const QString name = QFileInfo(b.Pfad).fileName();
            QTest::newRow(qPrintable(name)) << NetzDesBlatts(b.Pfad) << !neu.contains(name);
        }
    }

    void anordnung()
    {
        QFETCH(TNetzModell, netz);
        QFETCH(bool, standard);
        const std::vector<TPaar> paare = Paare(netz);
        const TKnotenArray<QPointF> lage = Anordnung(paare);
        // Any placing, new or at start, must be free of defects.
        QCOMPARE(Maengel(lage, paare), QString());
        // amStart stays true only if every node is at its StandardLage.
        bool amStart = true;
        for (const TKnoten x : kAlleKnoten)
            amStart = amStart && lage[x] == StandardLage(x);
        QCOMPARE(amStart, standard);
    }

    // Every network of the nodes A to E, and every one of up to three links
    // among all seven nodes.
    void jedesKleineNetz()
    {
        // All 21 unordered pairs of the seven nodes, since a < b keeps one of each two orders.
        std::vector<TPaar> alle;
        for (const TKnoten a : kAlleKnoten)
            for (const TKnoten b : kAlleKnoten)
                if (a < b)
                    alle.push_back({a, b});
        // On a defect, the links and what is wrong are logged, so a failing network can be named.
        auto pruefen = [](const std::vector<TPaar>& paare) {
            const QString maengel = Maengel(Anordnung(paare), paare);
            if (maengel.isEmpty())
                return true;
            QStringList links;
            for (const TPaar& p : paare)
                links << QString(QLatin1Char(p.first)) + QLatin1Char(p.second);
            qWarning("%s: %s", qPrintable(links.join(QLatin1Char(' '))), qPrintable(maengel));
            return false;
        };
        // Pairs with both ends in A to E: 10 of them.
        std::vector<TPaar> bisE;
        for (const TPaar& p : alle)
            if (p.second <= 'E')
                bisE.push_back(p);
        // Each of the 1U << 10 = 1024 masks chooses a subset of those 10 pairs, the empty network
        // included.
        for (unsigned maske = 0; maske < (1U << bisE.size()); ++maske) {
            std::vector<TPaar> paare;
            for (std::size_t i = 0; i < bisE.size(); ++i)
                if (maske & (1U << i))
                    paare.push_back(bisE[i]);
            QVERIFY(pruefen(paare));
        }
        // Starting j at i and k at j gives triples with repeats, so one and two distinct links are
        // covered too.
        for (std::size_t i = 0; i < alle.size(); ++i)
            for (std::size_t j = i; j < alle.size(); ++j)
                for (std::size_t k = j; k < alle.size(); ++k) {
                    std::vector<TPaar> paare = {alle[i], alle[j], alle[k]};
                    // The indices never decrease, so equal pairs sit next to each other and unique
                    // drops them; (i, i, k) leaves two links.
                    paare.erase(std::unique(paare.begin(), paare.end()), paare.end());
                    QVERIFY(pruefen(paare));
                }
    }

    void imBild_data()
    {
        QTest::addColumn<QRectF>("schild");
        QTest::addColumn<QRectF>("erwartet");
        // ImBild keeps the size and shifts the rectangle inside 540 by 370; a rectangle already
        // inside stays where it is.
        QTest::newRow("innen") << QRectF(10, 10, 30, 15) << QRectF(10, 10, 30, 15);
        // 520 + 40 = 560 passes the right edge by 20, so x becomes 500.
        QTest::newRow("über den rechten Rand")
            << QRectF(520, 50, 40, 15) << QRectF(500, 50, 40, 15);
        // x -5 moves to 0, and the bottom 365 + 15 = 380 moves up by 10 to y 355.
        QTest::newRow("links unten hinaus") << QRectF(-5, 365, 40, 15) << QRectF(0, 355, 40, 15);
        // A rectangle larger than the picture is put at the origin with its size kept.
        QTest::newRow("größer als das Bild")
            << QRectF(-50, -50, 600, 400) << QRectF(0, 0, 600, 400);
    }

    void imBild()
    {
        QFETCH(QRectF, schild);
        QFETCH(QRectF, erwartet);
        QCOMPARE(ImBild(schild, QRectF(0, 0, 540, 370)), erwartet);
    }

    // Costs and arrow labels stay whole inside the picture, for every node
    // chosen, at the places at start and with the nodes dragged one by one
    // to the right edge, where labels beside upright arrows would reach out.
    void schilderImBild()
    {
        TNetzZeichnung z;
        // The widget is sized to its hint and exposed before anything is drawn, so z.rect() is the
        // real picture.
        z.resize(z.sizeHint());
        z.show();
        QVERIFY(QTest::qWaitForWindowExposed(&z));
        TNetz netz;
        NachbarnEintragen(netz.Tabellen());
        netz.Runden(3);
        // The tables after three rounds of the standard network, with Infinity 16; the empty
        // second argument marks no node.
        z.Zeigen(TabellenLesen(netz.Tabellen(), QStringLiteral("16")), {});
        const QRectF bild(z.rect());
        auto alleImBild = [&](const QString& wann) {
            for (const TKnoten x : kAlleKnoten) {
                // Each node is chosen and the widget grabbed before its label rectangles are read.
                z.Waehlen(x);
                QVERIFY(!z.grab().isNull());
                QVERIFY(z.Schilder().size() > 10);
                for (const QRectF& r : z.Schilder())
                    QVERIFY2(bild.contains(r),
                             qPrintable(QStringLiteral("%1, %2 gewählt: %3,%4 %5x%6")
                                            .arg(wann)
                                            .arg(QLatin1Char(x))
                                            .arg(r.x())
                                            .arg(r.y())
                                            .arg(r.width())
                                            .arg(r.height())));
            }
        };
        alleImBild(QStringLiteral("Start"));
        // No node is chosen while the nodes are dragged.
        z.Waehlen(std::nullopt);
        for (const TKnoten gezogen : kAlleKnoten) {
            const QPoint von = z.Lage(gezogen).toPoint();
            // The drag target is the last pixel column at the node's own height.
            const QPoint rand(z.width() - 1, von.y());
            QTest::mousePress(&z, Qt::LeftButton, {}, von);
            // An intermediate move is sent halfway before the final one.
            QTest::mouseMove(&z, (von + rand) / 2);
            QTest::mouseMove(&z, rand);
            QTest::mouseRelease(&z, Qt::LeftButton, {}, rand);
            // The node stops at width - kRadius, so its circle stays whole inside the widget.
            QCOMPARE(z.Lage(gezogen).x(), z.width() - z.kRadius);
            z.Waehlen(std::nullopt);
        }
        alleImBild(QStringLiteral("alle am rechten Rand"));
    }

    // A loaded worksheet's title and task stand above the picture and in its
    // status line; a state from no worksheet shows neither.
    void blattUeberDemBild()
    {
        TNetzbild bild;
        bild.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bild));
        // Without a loaded worksheet the title label is hidden.
        QVERIFY(bild.lBlatt->isHidden());
        TZustand z = SzenarioLesen(QStringLiteral(WEGTAFEL_BEISPIELE "/zaehlen-bis-unendlich.txt"));
        bild.Zeigen(z, {});
        QVERIFY(bild.lBlatt->isVisible());
        // QTRY_VERIFY waits until the layout has placed the title above the drawing.
        QTRY_VERIFY(bild.lBlatt->geometry().bottom() < bild.pZeichnung->geometry().top());
        QVERIFY(bild.lBlatt->text().startsWith(QStringLiteral("<b>Zählen bis Unendlich</b><br>")));
        QVERIFY(bild.lBlatt->text().contains(QStringLiteral("Nach wie vielen Runden")));
        QVERIFY2(bild.lStatus->text().startsWith(
                     QStringLiteral("Arbeitsblatt „Zählen bis Unendlich“ – Aufgabe: Die "
                                    "Verbindung B - C ist ausgefallen. \"RT-Update\" immer")),
                 qPrintable(bild.lStatus->text()));
        // The status line ends with the rounds text of the same state.
        QVERIFY(bild.lStatus->text().endsWith(RundenText(z)));
        // Markup in a hand-written title is shown as typed, above and below.
        z.Blatt = {QStringLiteral("<i>A & B</i>"), {}};
        bild.Zeigen(z, {});
        QCOMPARE(bild.lBlatt->text(), QStringLiteral("<b>&lt;i&gt;A &amp; B&lt;/i&gt;</b>"));
        QVERIFY(bild.lStatus->text().startsWith(QStringLiteral("Arbeitsblatt „<i>A & B</i>“\n")));
        QCOMPARE(bild.lStatus->textFormat(), Qt::PlainText);
        // An empty state hides the title again, and the status returns to the hint.
        bild.Zeigen(TZustand{}, {});
        QVERIFY(bild.lBlatt->isHidden());
        QVERIFY(bild.lStatus->text().startsWith(QStringLiteral("Knoten anklicken")));
    }

    void fenster()
    {
        TNetzbild bild;
        QCOMPARE(bild.objectName(), QStringLiteral("Netzbild"));
        QCOMPARE(bild.windowTitle(), QStringLiteral("Wegtafel – Netz"));
        bild.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bild));
        TNetzZeichnung& z = *bild.pZeichnung;

        TNetz netz("AB1\r\nAX1\r\nBC1\r\n");
        TZustand zustand = TabellenLesen(netz.Tabellen(), QStringLiteral("16"));
        // A's routing table is set by hand: CB16 equals Infinity 16, so it shows as C∞.
        zustand.RoutingTabelle['A'] = "BB1\r\nCB16\r\n";
        // Only C is marked as changed, so only C is marked in the drawing.
        TKnotenArray<bool> geaendert;
        geaendert['C'] = true;
        bild.Zeigen(zustand, geaendert);
        QCOMPARE(Verbindungen(z.Netz()), QStringLiteral("AB1 BC1"));
        QVERIFY(bild.lStatus->text().contains(QStringLiteral("Zeile 2 'AX1'")));
        QVERIFY(z.Markiert('C') && !z.Markiert('A'));

        // A click on A shows its routing table as arrows; another click clears it.
        QTest::mouseClick(&z, Qt::LeftButton, {}, z.Lage('A').toPoint());
        QCOMPARE(Knoten(z.Gewaehlt()), QStringLiteral("A"));
        QCOMPARE(Pfeile(z.Pfeile()), QStringLiteral("B:B1,C∞"));
        QVERIFY(!bild.grab().isNull());
        // Live: the table changes, the arrows follow.
        zustand.RoutingTabelle['A'] = "BB1\r\nCB2\r\nAA1\r\n";
        // With Infinity 2, CB2 is infinite now, and AA1, A reached over itself, forms its own
        // arrow A.
        zustand.Infinity = QStringLiteral("2");
        bild.Zeigen(zustand, geaendert);
        QCOMPARE(Pfeile(z.Pfeile()), QStringLiteral("B:B1,C∞ A:A1"));
        QVERIFY(!bild.grab().isNull());
        // A second click on the chosen node clears the choice and the arrows.
        QTest::mouseClick(&z, Qt::LeftButton, {}, z.Lage('A').toPoint());
        QCOMPARE(Knoten(z.Gewaehlt()), QStringLiteral("-"));
        QCOMPARE(Pfeile(z.Pfeile()), QString());
        QTest::mouseClick(&z, Qt::LeftButton, {}, z.Lage('G').toPoint());
        // G is chosen, then a click at (2,2) leaves no node chosen.
        QTest::mouseClick(&z, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(Knoten(z.Gewaehlt()), QStringLiteral("-"));

        // Dragging moves a node and chooses nothing; the place stays with new states.
        const QPoint b = z.Lage('B').toPoint();
        // Press, two moves and release make a drag; B ends 60 right and 40 down.
        QTest::mousePress(&z, Qt::LeftButton, {}, b);
        QTest::mouseMove(&z, b + QPoint(30, 20));
        QTest::mouseMove(&z, b + QPoint(60, 40));
        QTest::mouseRelease(&z, Qt::LeftButton, {}, b + QPoint(60, 40));
        QCOMPARE(z.Lage('B'), QPointF(b + QPoint(60, 40)));
        QCOMPARE(Knoten(z.Gewaehlt()), QStringLiteral("-"));
        // A new state keeps the dragged place of B, while A stays at its standard place; the empty
        // change flags remove C's mark.
        bild.Zeigen(zustand, {});
        QCOMPARE(z.Lage('B'), QPointF(b + QPoint(60, 40)));
        QCOMPARE(z.Lage('A'), StandardLage('A'));
        QVERIFY(!z.Markiert('C'));
    }
};

QTEST_MAIN(TestWegtafelNetzbild)
#include "tst_wegtafel_netzbild.moc"
