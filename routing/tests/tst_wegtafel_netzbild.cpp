// The network picture: its model from a links list and a routing table, and
// the window that draws it, chooses a node by a click and lets nodes be dragged.

#include "netz_tabellen.h"
#include "uNetzbild.h"

#include "platform/form.h"

#include <QLabel>
#include <QTest>

namespace {

// "AB1 BA1#1/2": each link's ends and cost, with its number among the links
// between the same nodes when there are several.
QString Verbindungen(const TNetzModell& netz)
{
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
        for (const TZiel& z : p.Ziele)
            ziele << QString(QLatin1Char(z.Ziel)) +
                         (z.Unendlich ? QStringLiteral("∞") : QString::number(z.Kosten));
        teile << QString(QLatin1Char(p.Ueber)) + QLatin1Char(':') + ziele.join(QLatin1Char(','));
    }
    return teile.join(QLatin1Char(' '));
}

QString Knoten(std::optional<TKnoten> k)
{
    return k ? QString(QLatin1Char(*k)) : QStringLiteral("-");
}

} // namespace

class TestWegtafelNetzbild : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { platform::installFontSubstitutions(); }

    void standardnetz()
    {
        const TNetzModell netz = NetzAusLinks(kStandardLinks);
        QCOMPARE(Verbindungen(netz), QStringLiteral("AB1 AD4 AE3 BC2 BD2 CG6 DF2 DG3 EF7 FG5"));
        QCOMPARE(netz.Verbindungen[3].Zeile, 4);
        QVERIFY(netz.Fehler.empty());
        const std::array<int, 7> grad = {3, 3, 2, 4, 2, 3, 3};
        for (char x = 'A'; x <= 'G'; ++x)
            QCOMPARE(netz.Grad[x], grad[static_cast<std::size_t>(x - 'A')]);
    }

    void netzAusLinks_data()
    {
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
        QTest::newRow("Knoten mit sich selbst") << "AA1|AB01"
                                                << "AA1 AB1"
                                                << "";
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
        QTest::newRow("A nach zwei Runden") << "BB1 CB3 DB3 EE3 FD6 GD7"
                                            << "16"
                                            << "B:B1,C3,D3 E:E3 D:F6,G7"
                                            << "";
        QTest::newRow("Route bei Infinity") << "BB1 CB16"
                                            << "16"
                                            << "B:B1,C∞"
                                            << "";
        QTest::newRow("über Infinity") << "CB21"
                                       << "16"
                                       << "B:C∞"
                                       << "";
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
        QCOMPARE(modell.InfinityGueltig, infinity == QLatin1String("16"));
        for (const TPfeil& p : modell.Pfeile)
            QCOMPARE(p.NurUnendlich(), Pfeile(modell).startsWith(QStringLiteral("B:C∞")));
    }

    void statusText()
    {
        const TNetzModell gut = NetzAusLinks(kStandardLinks);
        QVERIFY(StatusText(gut, 'A', nullptr).startsWith(QStringLiteral("Knoten anklicken")));
        const TNetzModell schlecht = NetzAusLinks("AB1\r\nAX1\r\nB\r\n");
        const TPfeilModell pfeile = PfeileAusTabelle("BB1\r\nQQ1\r\n", "x");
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
        QTest::addColumn<QStringList>("listen"); // links lists one after the other
        QTest::addColumn<QString>("nachbarn");   // "B=A1 C1": neighbour tables known first
        QTest::addColumn<QString>("gekappt");
        QTest::newRow("nothing cut") << QStringList{"AB1 BC1"} << ""
                                     << "";
        QTest::newRow("a line deleted") << QStringList{"AB1 BC1", "AB1"} << ""
                                        << "BC1";
        QTest::newRow("typed back") << QStringList{"AB1 BC1", "AB1", "AB1 CB1"} << ""
                                    << "";
        QTest::newRow("cost changed: the last text, not cut")
            << QStringList{"AB1 BC1", "AB1 BC5", "AB1"} << ""
            << "BC5";
        QTest::newRow("one of two parallel links gone") << QStringList{"AB1 AB3", "AB3"} << ""
                                                        << "";
        QTest::newRow("malformed lines are no links") << QStringList{"AB1 AX1", "AB1"} << ""
                                                      << "";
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
        for (const QString& teil : nachbarn.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList seiten = teil.split(QLatin1Char('='));
            tabellen[seiten[0].trimmed().toLatin1().at(0)] = Text(seiten[1]);
        }
        LinksMerken(bekannt, LinksAusNachbarn(tabellen));
        for (const QString& liste : listen)
            LinksMerken(bekannt, Text(liste));
        QStringList ergebnis;
        for (const AnsiString& link : GekappteLinks(bekannt, Text(listen.last())))
            ergebnis << QString::fromLatin1(link);
        QCOMPARE(ergebnis.join(QLatin1Char(' ')), gekappt);
        const TNetzModell netz =
            NetzAusLinks(Text(listen.last()), GekappteLinks(bekannt, Text(listen.last())));
        QCOMPARE(netz.Gekappt.size(), static_cast<std::size_t>(ergebnis.size()));
    }

    void zeileHerausUndLinkZurueck()
    {
        QCOMPARE(OhneZeile("AB1\r\nBC1\r\nCD1\r\n", 2), AnsiString("AB1\r\nCD1\r\n"));
        QCOMPARE(OhneZeile("AB1\r\nBC1", 2), AnsiString("AB1\r\n"));
        QCOMPARE(MitLink("AB1\r\n", "BC1"), AnsiString("AB1\r\nBC1\r\n"));
        QCOMPARE(MitLink("AB1", "BC1"), AnsiString("AB1\r\nBC1"));
        QCOMPARE(MitLink("", "BC1"), AnsiString("BC1\r\n"));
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
        zustand.RoutingTabelle['A'] = "BB1\r\nCB16\r\n";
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
        zustand.Infinity = QStringLiteral("2");
        bild.Zeigen(zustand, geaendert);
        QCOMPARE(Pfeile(z.Pfeile()), QStringLiteral("B:B1,C∞ A:A1"));
        QVERIFY(!bild.grab().isNull());
        QTest::mouseClick(&z, Qt::LeftButton, {}, z.Lage('A').toPoint());
        QCOMPARE(Knoten(z.Gewaehlt()), QStringLiteral("-"));
        QCOMPARE(Pfeile(z.Pfeile()), QString());
        QTest::mouseClick(&z, Qt::LeftButton, {}, z.Lage('G').toPoint());
        QTest::mouseClick(&z, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(Knoten(z.Gewaehlt()), QStringLiteral("-"));

        // Dragging moves a node and chooses nothing; the place stays with new states.
        const QPoint b = z.Lage('B').toPoint();
        QTest::mousePress(&z, Qt::LeftButton, {}, b);
        QTest::mouseMove(&z, b + QPoint(30, 20));
        QTest::mouseMove(&z, b + QPoint(60, 40));
        QTest::mouseRelease(&z, Qt::LeftButton, {}, b + QPoint(60, 40));
        QCOMPARE(z.Lage('B'), QPointF(b + QPoint(60, 40)));
        QCOMPARE(Knoten(z.Gewaehlt()), QStringLiteral("-"));
        bild.Zeigen(zustand, {});
        QCOMPARE(z.Lage('B'), QPointF(b + QPoint(60, 40)));
        QCOMPARE(z.Lage('A'), StandardLage('A'));
        QVERIFY(!z.Markiert('C'));
    }
};

QTEST_MAIN(TestWegtafelNetzbild)
#include "tst_wegtafel_netzbild.moc"
