// The tables and steps of a round, on plain in-memory tables.

#include "netz_tabellen.h"
#include "uRouting.h"
#include "uZustand.h"

#include "platform/convert.h"

#include <QTest>
#include <random>

using platform::AnsiString;
using platform::TStringMemo;

namespace {

// Runs a step and returns the message of a platform::Exception, or an empty string when none is
// raised; other exceptions pass through.
QString Meldung(const std::function<void()>& schritt)
{
    try {
        schritt();
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return {};
}

} // namespace

class TestWegtafelRunde : public QObject
{
    Q_OBJECT
private slots:
    // "bis stabil" runs until a round changes no routing table, or to its cap.
    void bisStabil_data()
    {
        // aendernde is how many rounds, from the first, change a table.
        QTest::addColumn<int>("aendernde"); // rounds that change a table
        QTest::addColumn<int>("erwartet");
        QTest::newRow("schon stabil") << 0 << 1;
        QTest::newRow("nach drei Runden") << 3 << 4;
        // With changes in every round, the cap of 100 ends the run.
        QTest::newRow("bis zur Grenze") << 1000 << 100;
    }
    void bisStabil()
    {
        QFETCH(int, aendernde);
        QFETCH(int, erwartet);
        TRundenStand stand;
        int gelaufen = 0;
        // Each call counts one round and sets LetzteAenderung to the round while that round is
        // within aendernde; with aendernde 3, round 4 is the first that changes nothing, so 4
        // rounds run.
        const int n = BisStabil(
            [&] {
                ++gelaufen;
                ++stand.Runden;
                if (stand.Runden <= aendernde)
                    stand.LetzteAenderung = stand.Runden;
                return stand;
            },
            100);
        QCOMPARE(n, erwartet);
        QCOMPARE(gelaufen, erwartet);
    }

    void kosten_data()
    {
        QTest::addColumn<QString>("eintrag");
        QTest::addColumn<bool>("route");
        QTest::addColumn<int>("kosten");
        QTest::addColumn<QString>("meldung");
        // Kosten reads a route entry's cost from its third character, NachbarKosten a neighbour
        // entry's from its second, so "CB3" and "B1" give 3 and 1, and "BB01" gives 1.
        QTest::newRow("CB3") << "CB3" << true << 3 << "";
        QTest::newRow("CB12") << "CB12" << true << 12 << "";
        QTest::newRow("GD-2") << "GD-2" << true << -2 << "";
        QTest::newRow("BB01") << "BB01" << true << 1 << "";
        QTest::newRow("B1 neighbour") << "B1" << false << 1 << "";
        QTest::newRow("G10 neighbour") << "G10" << false << 10 << "";
        // With no characters left, the empty string is named in the message.
        QTest::newRow("two characters") << "CB" << true << 0 << "'' ist kein gültiger Integerwert";
        QTest::newRow("one character") << "C" << true << 0 << "'' ist kein gültiger Integerwert";
        // A trailing blank makes the cost no integer.
        QTest::newRow("blank after") << "CB3 " << true << 0 << "'3 ' ist kein gültiger Integerwert";
        QTest::newRow("neighbour letter only")
            << "B" << false << 0 << "'' ist kein gültiger Integerwert";
    }

    void kosten()
    {
        QFETCH(QString, eintrag);
        QFETCH(bool, route);
        QFETCH(int, kosten);
        QFETCH(QString, meldung);
        const AnsiString text = platform::toAnsi(eintrag);
        std::int32_t gelesen = 0;
        // route chooses which reader is used; a throw leaves gelesen at 0.
        QCOMPARE(Meldung([&] { gelesen = route ? Kosten(text) : NachbarKosten(text); }), meldung);
        // The value is checked only when no error was raised.
        if (meldung.isEmpty())
            QCOMPARE(gelesen, kosten);
    }

    void sucheZielUndRouteEintragen_data()
    {
        QTest::addColumn<QString>("tabelle");
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("gefunden");
        QTest::addColumn<QString>("danach");
        // Only the first character counts: CD5 is no route to D.
        QTest::newRow("cheaper replaces in place") << "BB1 CD5 EE3"
                                                   << "CB3" << 1 << "BB1 CB3 EE3";
        // CB7 costs more than CD5, the line found for C, so the table is unchanged.
        QTest::newRow("dearer is dropped") << "BB1 CD5"
                                           << "CB7" << 1 << "BB1 CD5";
        // CB5 costs the same as CD5, so the old line stays.
        QTest::newRow("equal keeps the old") << "BB1 CD5"
                                             << "CB5" << 1 << "BB1 CD5";
        // No line starts with F, so SucheZiel finds nothing and the route is appended.
        QTest::newRow("new destination appended") << "BB1"
                                                  << "FB5" << -1 << "BB1 FB5";
        // CB3 and CD5 start with C, so no route to D is found and DB1 is appended.
        QTest::newRow("second letter not looked at") << "CB3 CD5"
                                                     << "DB1" << -1 << "CB3 CD5 DB1";
        // The first line starting with C is index 0; CB3 is cheaper than CA4, so nothing changes.
        QTest::newRow("first match wins") << "CB3 CD5"
                                          << "CA4" << 0 << "CB3 CD5";
        QTest::newRow("empty table") << ""
                                     << "AA1" << -1 << "AA1";
    }

    void sucheZielUndRouteEintragen()
    {
        QFETCH(QString, tabelle);
        QFETCH(QString, route);
        QFETCH(int, gefunden);
        QFETCH(QString, danach);
        TStringMemo rt(Text(tabelle));
        const AnsiString r = platform::toAnsi(route);
        // SucheZiel's result is turned into -1 when no line starts with the destination letter.
        QCOMPARE(SucheZiel(rt, r[0]).value_or(-1), gefunden);
        RouteEintragen(rt, r);
        QCOMPARE(Zeilen(rt), danach);
    }

    void eintragNachZeilenumbruchWirdNeueZeile()
    {
        TStringMemo rt("BB1\r\n");
        // A final break adds no empty line, so the table counts 1 line.
        QCOMPARE(rt.Count(), 1);
        RouteEintragen(rt, "CB3");
        QCOMPARE(rt.Get(1), AnsiString("CB3"));
        QCOMPARE(rt.Count(), 2);
    }

    void nachbarnAusStandardLinks()
    {
        TNetz netz;
        NachbarnEintragen(netz.Tabellen());
        // Every node lists its neighbours with link costs; A has links to B, D and E.
        Vergleiche(netz, "N A = B1 D4 E3; N B = A1 C2 D2; N C = B2 G6; N D = A4 B2 F2 G3;"
                         "N E = A3 F7; N F = D2 E7 G5; N G = C6 D3 F5");
        // Costs are copied as typed, never converted.
        TNetz getippt("AB01\r\nBCx\r\n");
        NachbarnEintragen(getippt.Tabellen());
        // C receives B's link text "x" just as it was typed.
        Vergleiche(getippt, "N A = B01; N B = A01 Cx; N C = Bx");
    }

    void tabelleVonANachDenErstenDreiRunden()
    {
        TNetz netz;
        const TTabellen t = netz.Tabellen();
        // In the first round A holds only its direct routes.
        Runde(t);
        Vergleiche(netz, "R A = BB1 DD4 EE3");

        // The steps of a round are called one by one, in this order.
        NachbarnEintragen(t);
        TabellenVersenden(t);
        RoutingTabellenLoeschen(t);
        DirekteRoutenEintragen(t);
        EmpfangeneTabellenVerarbeiten(t);
        // DB3 took the place of DD4, the others were appended.
        Vergleiche(netz, "R A = BB1 DB3 EE3 CB3 FD6 GD7");
        RoutingTabellenSortieren(t);
        // After sorting; V A holds what A sent, its table from the first round.
        Vergleiche(netz, "R A = BB1 CB3 DB3 EE3 FD6 GD7; V A = BB1 DD4 EE3");

        // In the third round F and G become reachable via B at 5 and 6.
        Runde(t);
        Vergleiche(netz, "R A = BB1 CB3 DB3 EE3 FB5 GB6");
    }

    void vierRundenUndDieFuenfteAendertNichts()
    {
        TNetz netz;
        // After four rounds the tables match stand.
        netz.Runden(4);
        const QString stand = "R A = BB1 CB3 DB3 EE3 FB5 GB6;"
                              "R B = AA1 CC2 DD2 EA4 FD4 GD5;"
                              "R C = AB3 BB2 DB4 EB6 FB6 GG6;"
                              "R D = AB3 BB2 CB4 EB6 FF2 GG3;"
                              "R E = AA3 BA4 CA6 DA6 FF7 GA9;"
                              "R F = AD5 BD4 CD6 DD2 EE7 GG5;"
                              "R G = AD6 BD5 CC6 DD3 ED9 FF5";
        Vergleiche(netz, stand);

        // A fifth round changes no table.
        netz.Runden(1);
        Vergleiche(netz, stand);
        QString versandt = stand;
        // What was sent in the fifth round is exactly the routing tables.
        Vergleiche(netz, versandt.replace(QLatin1Char('R'), QLatin1Char('V')));

        // Processing the sent tables once more still changes nothing.
        EmpfangeneTabellenVerarbeiten(netz.Tabellen());
        Vergleiche(netz, stand);
    }

    void szenarien_data()
    {
        QTest::addColumn<QString>("links");
        QTest::addColumn<QString>("inf");
        QTest::addColumn<int>("runden");
        QTest::addColumn<QString>("erwartet");
        // Above Infinity: after two rounds A holds CB21 but no direct route to B.
        QTest::newRow("link at or above Infinity")
            << "AB20 BC1"
            << "16" << 2 << "R A = CB21; R B = CC1; R C = BB1";
        // Equal to Infinity: after three rounds A holds CB17 and no direct route.
        QTest::newRow("link equal to Infinity") << "AB16 BC1"
                                                << "16" << 3 << "R A = CB17; R B = CC1; R C = BB1";
        // With Infinity 5, F lacks E (link 7) and reaches G via D at 5 rather than over the link
        // to G; E has no route to F or G.
        QTest::newRow("Infinity 5")
            << QString::fromLatin1(kStandardLinks)
                   .replace(QStringLiteral("\r\n"), QStringLiteral(" "))
            << "5" << 6 << "R F = AD5 BD4 CD6 DD2 GD5; R E = AA3 BA4 CA6 DA6";
        // D is reached from A via B or via C at 2 each; B, the first neighbour, is kept.
        QTest::newRow("equal costs, first neighbour wins")
            << "AB1 AC1 BD1 CD1"
            << "16" << 2 << "R A = BB1 CC1 DB2; R D = AB2 BB1 CC1";
        // A's direct BB2 stays, although the route via C also costs 2.
        QTest::newRow("direct route beats equal learned one") << "AB2 AC1 CB1"
                                                              << "16" << 2 << "R A = BB2 CC1";
        // Both links appear as neighbours, and the cheaper one, 1, gives the route.
        QTest::newRow("same pair twice")
            << "AB3 AB1"
            << "16" << 1 << "N A = B3 B1; N B = A3 A1; R A = BB1; R B = AA1";
        // AB01 and AB1 both cost 1, so the first stays as typed.
        QTest::newRow("same pair twice, equal cost keeps the first") << "AB01 AB1"
                                                                     << "16" << 1 << "R A = BB01";
        // The self-link lists A twice as A's neighbour and gives the route AA1.
        QTest::newRow("self-link") << "AA1"
                                   << "16" << 2 << "N A = A1 A1; R A = AA1";
        // Leading blanks before Infinity are accepted here.
        QTest::newRow("Infinity with blanks ahead") << "AB1"
                                                    << "  16" << 1 << "R A = BB1";
        // "$A" is hexadecimal 10, so C via B costs 10 + 1 = 11.
        QTest::newRow("hexadecimal cost") << "AB$A BC1"
                                          << "16" << 2 << "R A = BB$A CB11";
        // 2147483646 + 2147483646 leaves the 32-bit range, so no route between A and C is entered.
        QTest::newRow("sum above the 32-bit range is dropped")
            << "AB2147483646 BC2147483646"
            << "2147483647" << 3
            << "R A = BB2147483646; R B = AA2147483646 CC2147483646; R C = BB2147483646";
        // -2147483648 + -1 falls below the range, so it is dropped as well.
        QTest::newRow("sum below the 32-bit range is dropped")
            << "AB-2147483648 BC-1"
            << "16" << 3 << "R A = BB-2147483648; R B = AA-2147483648 CC-1; R C = BB-1";
        // 2147483646 + 1 = 2147483647, the 32-bit maximum, is still entered.
        QTest::newRow("largest sum still entered")
            << "AB2147483646 BC1"
            << "2147483647" << 2 << "R A = BB2147483646 CB2147483647";
        // With no links every table stays empty, whatever the Infinity text says.
        QTest::newRow("empty links list, any Infinity text")
            << ""
            << "keine Zahl" << 2 << "N A = ; R A = ; V A = ";
    }

    void szenarien()
    {
        QFETCH(QString, links);
        QFETCH(QString, inf);
        QFETCH(int, runden);
        QFETCH(QString, erwartet);
        TNetz netz(Text(links), platform::toAnsi(inf));
        netz.Runden(runden);
        Vergleiche(netz, erwartet);
    }

    void zaehlenBisUnendlich()
    {
        TNetz netz("AB1\r\nBC1\r\n");
        netz.Runden(2);
        Vergleiche(netz, "R A = BB1 CB2; R B = AA1 CC1; R C = AB2 BB1");

        // Removes BC1, the second line, so C is cut off from B.
        netz.Routen.Delete(1);
        for (int runde = 1; runde <= 17; ++runde) {
            netz.Runden(1);
            // B hears from A what A heard from B a round earlier, plus the link:
            // each climbs by two every other round.
            const int b = 2 * ((runde + 1) / 2) + 1;
            const int a = 2 * (runde / 2) + 2;
            const QString beiB = runde < 15 ? QStringLiteral(" CA%1").arg(b) : QString();
            const QString beiA = runde < 16 ? QStringLiteral(" CB%1").arg(a) : QString();
            QCOMPARE(Zeilen(netz.RoutingTabelle['B']), QStringLiteral("AA1") + beiB);
            QCOMPARE(Zeilen(netz.RoutingTabelle['A']), QStringLiteral("BB1") + beiA);
            QCOMPARE(Zeilen(netz.RoutingTabelle['C']), QString());
            // C sends its old table once, in round 1, and nothing afterwards.
            QCOMPARE(Zeilen(netz.Verschickt['C']),
                     runde == 1 ? QStringLiteral("AB2 BB1") : QString());
        }
    }

    // Split horizon: step 5 passes over a received route whose next hop is
    // the receiving node; with the switch off the same rows count on.
    // "links" run "vorher" rounds, then the links become "danach" and run
    // "runden" more.
    void splitHorizon_data()
    {
        QTest::addColumn<QString>("links");
        QTest::addColumn<int>("vorher");
        QTest::addColumn<QString>("danach");
        QTest::addColumn<bool>("split");
        QTest::addColumn<int>("runden");
        QTest::addColumn<QString>("erwartet");
        // Once BC is gone, B drops its route to C in the first round, while A still holds CB2.
        QTest::newRow("chain: B forgets C at once")
            << "AB1 BC1" << 2 << "AB1" << true << 1 << "R A = BB1 CB2; R B = AA1; R C = ";
        QTest::newRow("chain: A one press later")
            << "AB1 BC1" << 2 << "AB1" << true << 2 << "R A = BB1; R B = AA1";
        // Without split horizon, A and B feed each other the route to C and its cost climbs.
        QTest::newRow("chain without the switch counts")
            << "AB1 BC1" << 2 << "AB1" << false << 2 << "R A = BB1 CB4; R B = AA1 CA3";
        // Within the loop of three the route to D lives on for some rounds after CD is removed.
        QTest::newRow("loop of three: the wrong news goes round")
            << "AB1 BC1 CA1 CD1" << 10 << "AB1 BC1 CA1" << true << 3
            << "R A = BB1 CC1; R B = AA1 CC1; R C = AA1 BB1 DB4";
        QTest::newRow("loop of three, a round later")
            << "AB1 BC1 CA1 CD1" << 10 << "AB1 BC1 CA1" << true << 4
            << "R A = BB1 CC1 DC5; R B = AA1 CC1; R C = AA1 BB1";
        QTest::newRow("default network: the same tables")
            << QString::fromLatin1(kStandardLinks)
                   .replace(QStringLiteral("\r\n"), QStringLiteral(" "))
            << 0
            << QString::fromLatin1(kStandardLinks)
                   .replace(QStringLiteral("\r\n"), QStringLiteral(" "))
            << true << 4
            << "R A = BB1 CB3 DB3 EE3 FB5 GB6; R E = AA3 BA4 CA6 DA6 FF7 GA9; "
               "R G = AD6 BD5 CC6 DD3 ED9 FF5";
    }

    void splitHorizon()
    {
        QFETCH(QString, links);
        QFETCH(int, vorher);
        QFETCH(QString, danach);
        QFETCH(bool, split);
        QFETCH(int, runden);
        QFETCH(QString, erwartet);
        TNetz netz(Text(links));
        // The switch is set before the first round, so it holds for the rounds before and after
        // the change.
        netz.SplitHorizon = split;
        netz.Runden(vorher);
        // The links list is replaced between the two runs, as if edited by hand.
        netz.Routen.SetText(Text(danach));
        netz.Runden(runden);
        Vergleiche(netz, erwartet);
    }

    // Step 5 alone: only a received line through X itself is passed over,
    // and its cost is still read first.
    void splitHorizonNurSchritt5()
    {
        TNetz netz("AB1\r\n");
        netz.SplitHorizon = true;
        NachbarnEintragen(netz.Tabellen());
        // CA2 and AA1 name A, the receiving node, as next hop and are passed over; DB5 and EE1
        // come in over link B1 as DB6 and EB2.
        Setze(netz, "V B = CA2 DB5 EE1 AA1");
        EmpfangeneTabellenVerarbeiten(netz.Tabellen());
        Vergleiche(netz, "R A = DB6 EB2");
        // CAx is passed over too, but its cost is read first, so the conversion error is raised.
        Setze(netz, "R A = ; V B = CAx");
        QVERIFY_THROWS_EXCEPTION(platform::EConvertError,
                                 EmpfangeneTabellenVerarbeiten(netz.Tabellen()));
    }

    void leereLinksListe()
    {
        TNetz netz;
        netz.Runden(2);
        QString vorher;
        for (char x = 'A'; x <= 'G'; ++x)
            vorher += QStringLiteral("V %1 = %2;")
                          .arg(QString(QLatin1Char(x)), Zeilen(netz.RoutingTabelle[x]));
        // The links are cleared after two rounds, and one more round follows.
        netz.Routen.Clear();
        netz.Runden(1);
        // That round sends the old routing tables before emptying the neighbour and routing
        // tables.
        Vergleiche(netz, vorher);
        for (char x = 'A'; x <= 'G'; ++x) {
            QCOMPARE(netz.Nachbarn[x].Text(), AnsiString());
            QCOMPARE(netz.RoutingTabelle[x].Text(), AnsiString());
        }
        // The next round has nothing to send.
        netz.Runden(1);
        for (char x = 'A'; x <= 'G'; ++x)
            QCOMPARE(netz.Verschickt[x].Text(), AnsiString());
    }

    void schritt1NachVerlorenemLetztenLink()
    {
        TNetz netz("AB1\r\nBC2\r\n");
        netz.Runden(2);
        netz.Routen.SetText("AB1\r\n");
        NachbarnEintragen(netz.Tabellen());
        // Step 1 alone: C loses its neighbours and what it sent, but its routing table stays; A
        // keeps B1.
        Vergleiche(netz, "N C = ; V C = ; R C = AB3 BB2; N A = B1; V A = BB1");
    }

    void sortierenNachZeichencode()
    {
        TNetz netz;
        // \xC4 is a byte above 127: it sorts after every ASCII character.
        netz.RoutingTabelle['A'].SetText("cA1\r\nCB3\r\n\xC4"
                                         "B1\r\nCB12\r\nCB1\r\n\r\nBB1\r\nCB3\r\n");
        netz.RoutingTabelle['B'].SetText("CC9\r\n");
        RoutingTabellenSortieren(netz.Tabellen());
        // The empty line sorts first, CB1 before CB12 before CB3 by character, duplicates are
        // kept, and lower-case c sorts after the upper-case lines.
        QCOMPARE(netz.RoutingTabelle['A'].Text(),
                 AnsiString("\r\nBB1\r\nCB1\r\nCB12\r\nCB3\r\nCB3\r\ncA1\r\n\xC4"
                            "B1\r\n"));
        // A table of one line stays as it was.
        QCOMPARE(netz.RoutingTabelle['B'].Text(), AnsiString("CC9\r\n"));
    }

    void alleLoeschenUndLinksBereinigen()
    {
        TNetz netz;
        netz.Runden(3);
        // Every table is emptied, but the links list is left as it was.
        AlleTabellenLoeschen(netz.Tabellen());
        for (char x = 'A'; x <= 'G'; ++x) {
            QVERIFY(netz.Nachbarn[x].Text().empty());
            QVERIFY(netz.RoutingTabelle[x].Text().empty());
            QVERIFY(netz.Verschickt[x].Text().empty());
        }
        QCOMPARE(netz.Routen.Text(), AnsiString(kStandardLinks));
    }

    void linksBereinigen_data()
    {
        QTest::addColumn<QByteArray>("vorher");
        QTest::addColumn<QByteArray>("nachher");
        // LinksBereinigen removes empty lines wherever they are, and keeps the break that ends a
        // last line.
        QTest::newRow("empty line inside")
            << QByteArray("AB1\r\n\r\nBC2") << QByteArray("AB1\r\nBC2");
        QTest::newRow("final break stays") << QByteArray("AB1\r\n") << QByteArray("AB1\r\n");
        QTest::newRow("empty line at the end")
            << QByteArray("AB1\r\n\r\n") << QByteArray("AB1\r\n");
        QTest::newRow("empty lines first and in a row")
            << QByteArray("\r\n\r\nAB1\r\n\r\n\r\nBC2\r\n") << QByteArray("AB1\r\nBC2\r\n");
        QTest::newRow("only empty lines") << QByteArray("\r\n\r\n\r\n") << QByteArray("");
        // A line holding one blank is not empty and stays.
        QTest::newRow("a blank is no empty line") << QByteArray(" \r\n") << QByteArray(" \r\n");
    }

    void linksBereinigen()
    {
        QFETCH(QByteArray, vorher);
        QFETCH(QByteArray, nachher);
        TStringMemo routen(vorher.toStdString());
        LinksBereinigen(routen);
        QCOMPARE(QByteArray::fromStdString(routen.Text()), nachher);
    }

    // Which text an error names, and that what the step wrote before it stays.
    void fehlerImSchritt_data()
    {
        QTest::addColumn<int>("schritt");
        QTest::addColumn<QString>("inf");
        QTest::addColumn<QString>("tabellen");
        QTest::addColumn<QString>("meldung");
        QTest::addColumn<QString>("danach");
        const QString konv = QStringLiteral("' ist kein gültiger Integerwert");

        // Infinity is read before the neighbour's cost, so "x" is named and nothing is entered.
        QTest::newRow("4: Infinity before the cost") << 4 << "x"
                                                     << "N A = Bq"
                                                     << "'x" + konv << "R A = ";
        // B1 is entered before Cq fails, and it stays.
        QTest::newRow("4: the entry's cost") << 4 << "16"
                                             << "N A = B1 Cq D2"
                                             << "'q" + konv << "R A = BB1";
        // A neighbour entry of one letter has an empty cost.
        QTest::newRow("4: neighbour entry of one letter") << 4 << "16"
                                                          << "N A = B1; N B = C"
                                                          << "'" + konv << "R A = BB1; R B = ";
        // The line already in the table has its cost read as well, and the table stays unchanged.
        QTest::newRow("4: the line held last") << 4 << "16"
                                               << "N A = B1; R A = BBz"
                                               << "'z" + konv << "R A = BBz";
        // The link cost to B is read before anything received from B, even before Infinity.
        QTest::newRow("5: link cost first") << 5 << "y"
                                            << "N A = Bq; V B = Cx5"
                                            << "'q" + konv << "R A = ";
        QTest::newRow("5: link cost also with nothing received") << 5 << "16"
                                                                 << "N A = Bq"
                                                                 << "'q" + konv << "R A = ";
        // A received cost is read before Infinity is.
        QTest::newRow("5: received cost before Infinity") << 5 << "y"
                                                          << "N A = B1; V B = CCx"
                                                          << "'x" + konv << "R A = ";
        QTest::newRow("5: received cost also for a route to X itself") << 5 << "16"
                                                                       << "N A = B1; V B = AAx"
                                                                       << "'x" + konv << "R A = ";
        // With valid costs, the invalid Infinity is the first error.
        QTest::newRow("5: Infinity after the costs") << 5 << "y"
                                                     << "N A = B1; V B = CC2"
                                                     << "'y" + konv << "R A = ";
        QTest::newRow("5: the line held last") << 5 << "16"
                                               << "N A = B1; V B = CC2; R A = CBz"
                                               << "'z" + konv << "R A = CBz";
        // A is done first and keeps CB3, then B's link cost q fails.
        QTest::newRow("5: earlier nodes keep their routes") << 5 << "16"
                                                            << "N A = B1; V B = CC2; N B = Aq"
                                                            << "'q" + konv << "R A = CB3; R B = ";

        const QString knoten = QStringLiteral("' ist kein Knoten (A bis G)");
        // Step 1 stops at the faulty link; AB1, read before it, has already been entered.
        QTest::newRow("1: unknown first letter") << 1 << "16"
                                                 << "L = AB1 XB1 BC1"
                                                 << "'XB1': 'X" + knoten << "N A = B1; N B = A1";
        QTest::newRow("1: lower-case letter") << 1 << "16"
                                              << "L = AB1 aB1"
                                              << "'aB1': 'a" + knoten << "N A = B1; N B = A1";
        QTest::newRow("1: unknown second letter") << 1 << "16"
                                                  << "L = AB1 AH1"
                                                  << "'AH1': 'H" + knoten << "N A = B1; N B = A1";
        QTest::newRow("4: neighbour that is no node") << 4 << "16"
                                                      << "N A = B1 Z1"
                                                      << "'Z1': 'Z" + knoten << "R A = BB1";
        QTest::newRow("5: neighbour that is no node") << 5 << "16"
                                                      << "N A = Z1"
                                                      << "'Z1': 'Z" + knoten << "R A = ";
        // CC2 arrives as CB3 before the faulty line xB2.
        QTest::newRow("5: received destination that is no node")
            << 5 << "16"
            << "N A = B1; V B = CC2 xB2"
            << "'xB2': 'x" + knoten << "R A = CB3";
        QTest::newRow("5: received next hop that is no node") << 5 << "16"
                                                              << "N A = B1; V B = C-2"
                                                              << "'C-2': '-" + knoten << "R A = ";
        QTest::newRow("5: received entry of one letter")
            << 5 << "16"
            << "N A = B1; V B = C"
            << "'C' ist zu kurz für einen Routeneintrag"
            << "R A = ";
    }

    void fehlerImSchritt()
    {
        QFETCH(int, schritt);
        QFETCH(QString, inf);
        QFETCH(QString, tabellen);
        QFETCH(QString, meldung);
        QFETCH(QString, danach);
        // The links list is empty and only the tables given in tabellen are filled.
        TNetz netz("", platform::toAnsi(inf));
        Setze(netz, tabellen);
        const TTabellen t = netz.Tabellen();
        QCOMPARE(Meldung([&] {
                     switch (schritt) {
                     case 1:
                         NachbarnEintragen(t);
                         break;
                     case 4:
                         DirekteRoutenEintragen(t);
                         break;
                     case 5:
                         EmpfangeneTabellenVerarbeiten(t);
                         break;
                     }
                 }),
                 meldung);
        // What the step wrote before the error remains in the tables.
        Vergleiche(netz, danach);
    }

    void kurzeOderLeereLinks_data()
    {
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<QString>("meldung");
        // Step 1 needs at least two characters for a link; an empty line counts as too short.
        QTest::newRow("one letter")
            << QByteArray("AB1\r\nA\r\n") << "'A' ist zu kurz für eine Verbindung";
        QTest::newRow("empty line")
            << QByteArray("AB1\r\n\r\nBC1") << "'' ist zu kurz für eine Verbindung";
        // A link without a cost raises nothing in step 1.
        QTest::newRow("two letters, no cost") << QByteArray("AB1\r\nBC\r\n") << "";
    }

    void kurzeOderLeereLinks()
    {
        QFETCH(QByteArray, links);
        QFETCH(QString, meldung);
        TNetz netz(links.toStdString());
        QCOMPARE(Meldung([&] { NachbarnEintragen(netz.Tabellen()); }), meldung);
        // AB1 comes first in every row, so A's neighbour table is B1 in every case.
        QCOMPARE(Zeilen(netz.Nachbarn['A']), QStringLiteral("B1"));
    }

    void leereZeilenInTabellenTragenNichts()
    {
        TNetz netz("AB1\r\n");
        netz.Nachbarn['A'].SetText("\r\nB1\r\n\r\nC2\r\n");
        netz.Nachbarn['B'].SetText("A1\r\n");
        netz.Verschickt['B'].SetText("\r\nDD1\r\n\r\n");
        netz.RoutingTabelle['A'].SetText("\r\n");
        const TTabellen t = netz.Tabellen();
        DirekteRoutenEintragen(t);
        EmpfangeneTabellenVerarbeiten(t);
        // The empty first line of A's table stays; empty lines in the other tables add nothing;
        // DD1 from B arrives as DB2 at 1 + 1.
        QCOMPARE(netz.RoutingTabelle['A'].Text(), AnsiString("\r\nBB1\r\nCC2\r\nDB2\r\n"));
    }

    // Odd texts in every table and in Infinity: each step either works or
    // raises one of the program's errors, and never reaches outside A to G.
    void feindseligeEingaben()
    {
        const std::vector<AnsiString> texte = {
            "",
            "\r\n",
            "A",
            "a",
            "G",
            "H",
            "@",
            "AB",
            "AA",
            "GG99999999999999999999",
            "AB2147483647",
            "AB-2147483648",
            "ab1",
            "A\x80"
            "1",
            "\xFF\xFE"
            "1",
            "\xC4\xD6\xDC",
            AnsiString("A\tB\x01\x1F", 6),
            "AB\r1",
            "A\nB1",
            "\rA",
            "AB 1",
            "AB1 ",
            "AB$7FFFFFFF",
            "AB0x",
            "AB-",
            "AB+",
            AnsiString(5000, 'A'),
            "AB" + AnsiString(3000, '9'),
            "CB3\r\n\r\nDD1\r\nxx\r\n\xE4\xE4\r\nGG-5\r\n",
        };
        // A fixed seed gives the same inputs on every run.
        std::mt19937 zufall(20261215);
        const AnsiString zeichen = "ABCDEFGHabg0123456789-+$x \t\r\n\x80\xA0\xFF";
        // Random texts of 0 to 39 characters drawn from the letters, digits, signs, blanks, breaks
        // and high bytes in zeichen.
        auto zufallstext = [&] {
            AnsiString s;
            const int laenge = static_cast<int>(zufall() % 40);
            for (int i = 0; i < laenge; ++i)
                s += zeichen[zufall() % zeichen.size()];
            return s;
        };

        int fehler = 0;
        // Half the texts come from the list above and half are random.
        auto text = [&] { return zufall() % 2 ? texte[zufall() % texte.size()] : zufallstext(); };
        for (int durchlauf = 0; durchlauf < 400; ++durchlauf) {
            // Odd runs put the standard links before the odd text; every fifth run, from run 0,
            // draws Infinity from the texts.
            TNetz netz(durchlauf % 2 ? AnsiString(kStandardLinks) + text() : text(),
                       durchlauf % 5 ? AnsiString("16") : text());
            for (char x = 'A'; x <= 'G'; ++x) {
                netz.Nachbarn[x].SetText(text() + "\r\n" + text());
                netz.RoutingTabelle[x].SetText(text() + "\r\n" + text());
                netz.Verschickt[x].SetText(text() + "\r\n" + text());
            }
            const TTabellen t = netz.Tabellen();
            // All steps run in this order on the same tables; each error they raise is counted and
            // the next step still runs.
            const std::vector<void (*)(const TTabellen&)> schritte = {DirekteRoutenEintragen,
                                                                      EmpfangeneTabellenVerarbeiten,
                                                                      RoutingTabellenSortieren,
                                                                      TabellenVersenden,
                                                                      NachbarnEintragen,
                                                                      RoutingTabellenLoeschen,
                                                                      Runde,
                                                                      AlleTabellenLoeschen};
            for (auto* schritt : schritte) {
                try {
                    schritt(t);
                } catch (const platform::Exception&) {
                    ++fehler;
                }
            }
            LinksBereinigen(netz.Routen);
            // After cleaning, no empty line is left in the links list.
            QCOMPARE(netz.Routen.IndexOf({}), -1);
        }
        // At least one step must have raised an error over the 400 runs.
        QVERIFY(fehler > 0);
    }
};

QTEST_MAIN(TestWegtafelRunde)
#include "tst_wegtafel_runde.moc"
