// Link state without a window: flooding hop by hop, Dijkstra step by step,
// the routing tables against those of distance vector, and the comparison.
#include "netz_tabellen.h"
#include "uLinkState.h"
#include "uNetzbildModell.h"
#include "uSzenario.h"
#include "uVergleich.h"

#include "platform/memo.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>
#include <deque>

namespace {

TNachbarschaft Netz(const AnsiString& links, std::int32_t infinity = 16)
{
    return NachbarschaftAusLinks(links, infinity);
}

// The largest number of hops between two nodes that have links, found
// apart from the flooding: breadth first from every node.
int Durchmesser(const TNachbarschaft& netz)
{
    int groesster = 0;
    for (const TKnoten von : kAlleKnoten) {
        if (netz[von].empty())
            continue;
        TKnotenArray<int> hops;
        for (const TKnoten x : kAlleKnoten)
            hops[x] = -1;
        hops[von] = 0;
        std::deque<TKnoten> offen{von};
        while (!offen.empty()) {
            const TKnoten x = offen.front();
            offen.pop_front();
            for (const TNachbar& n : netz[x])
                if (hops[n.first] < 0) {
                    hops[n.first] = hops[x] + 1;
                    offen.push_back(n.first);
                }
        }
        for (const TKnoten x : kAlleKnoten)
            groesster = std::max(groesster, hops[x]);
    }
    return groesster;
}

bool AlleHabenAlles(const TLsZustand& z, const TNachbarschaft& netz)
{
    for (const TKnoten x : kAlleKnoten) {
        if (netz[x].empty())
            continue;
        for (const TKnoten y : kAlleKnoten)
            if (!netz[y].empty() && std::none_of(z.Datenbank[x].begin(), z.Datenbank[x].end(),
                                                 [&](const TLsp& l) { return l.Knoten == y; }))
                return false;
    }
    return true;
}

QString Zeilen(const AnsiString& tabelle)
{
    QStringList z;
    for (const AnsiString& zeile : platform::memotext::lines(tabelle))
        z << platform::fromAnsi(zeile);
    return z.join(QLatin1Char(','));
}

// A distance-vector table without the routes at or above Infinity: those
// distance vector keeps (a route learned just below it, plus the link) and
// link state, for which Infinity is unreachable, does not list.
QString UnterInfinity(const AnsiString& tabelle, std::int32_t infinity)
{
    QStringList z;
    for (const AnsiString& zeile : platform::memotext::lines(tabelle))
        if (Kosten(zeile) < infinity)
            z << platform::fromAnsi(zeile);
    return z.join(QLatin1Char(','));
}

// Runs distance vector until a round changes nothing and compares every
// node's table below Infinity with link state's, settled on the same links.
void VergleicheMitDistanzvektor(TNetz& dv, const char* wo)
{
    for (int runde = 0; runde < 100; ++runde) {
        TKnotenArray<AnsiString> vorher;
        for (const TKnoten x : kAlleKnoten)
            vorher[x] = dv.RoutingTabelle[x].Text();
        Runde(dv.Tabellen());
        bool gleich = true;
        for (const TKnoten x : kAlleKnoten)
            gleich = gleich && vorher[x] == dv.RoutingTabelle[x].Text();
        if (gleich)
            break;
    }
    const std::int32_t inf = platform::StrToInt(dv.Inf);
    const TLsZustand ls = LinkStateStabil(Netz(dv.Routen.Text(), inf), inf);
    for (const TKnoten x : kAlleKnoten)
        QVERIFY2(Zeilen(ls.Routing[x]) == UnterInfinity(dv.RoutingTabelle[x].Text(), inf),
                 qPrintable(QStringLiteral("%1, Knoten %2: Link State %3, Distanzvektor %4")
                                .arg(QString::fromLatin1(wo))
                                .arg(QLatin1Char(x))
                                .arg(Zeilen(ls.Routing[x]), Zeilen(dv.RoutingTabelle[x].Text()))));
}

} // namespace

class TestLinkState : public QObject
{
    Q_OBJECT

private slots:
    void nachbarschaft()
    {
        // The cheaper of two links, in letter order, a self link and a link
        // at Infinity left out.
        const TNachbarschaft n = Netz("DA4\r\nAB3\r\nAB1\r\nAA1\r\nAC16\r\n");
        QCOMPARE(n['A'], (std::vector<TNachbar>{{'B', 1}, {'D', 4}}));
        QCOMPARE(n['B'], (std::vector<TNachbar>{{'A', 1}}));
        QVERIFY(n['C'].empty());
        QVERIFY_THROWS_EXCEPTION(platform::Exception, Netz("AX1\r\n"));
        QVERIFY_THROWS_EXCEPTION(platform::Exception, Netz("ABx\r\n"));
    }

    void lspZeile_data()
    {
        QTest::addColumn<QString>("zeile");
        QTest::addColumn<bool>("gut");
        QTest::newRow("Nachbarn") << "D 2 A4 B2 F2 G3" << true;
        QTest::newRow("ohne Nachbarn") << "C 3" << true;
        QTest::newRow("ohne Sequenz") << "C" << false;
        QTest::newRow("Sequenz 0") << "C 0 A1" << false;
        QTest::newRow("kein Knoten") << "X 1 A1" << false;
        QTest::newRow("Nachbar zweimal") << "A 1 B1 B2" << false;
        QTest::newRow("nicht geordnet") << "A 1 C1 B2" << false;
        QTest::newRow("Kosten keine Zahl") << "A 1 Bx" << false;
    }

    void lspZeile()
    {
        QFETCH(QString, zeile);
        QFETCH(bool, gut);
        const std::optional<TLsp> lsp = LspAusZeile(platform::toAnsi(zeile));
        QCOMPARE(lsp.has_value(), gut);
        if (gut)
            QCOMPARE(platform::fromAnsi(LspZeile(*lsp)), zeile);
    }

    void flutErreichtAlleNachDemDurchmesser_data()
    {
        QTest::addColumn<QString>("links");
        QTest::newRow("Standardnetz") << QString::fromLatin1(kStandardLinks);
        QTest::newRow("Kette A-G") << "AB1\r\nBC1\r\nCD1\r\nDE1\r\nEF1\r\nFG1\r\n";
        QTest::newRow("Stern") << "AB1\r\nAC1\r\nAD1\r\nAE1\r\n";
        QTest::newRow("Ring") << "AB1\r\nBC1\r\nCD1\r\nDE1\r\nEA1\r\n";
        QTest::newRow("zwei Teile") << "AB1\r\nBC1\r\nDE1\r\n";
    }

    void flutErreichtAlleNachDemDurchmesser()
    {
        QFETCH(QString, links);
        const TNachbarschaft netz = Netz(platform::toAnsi(links));
        TLsZustand z;
        LspErzeugen(z, netz);
        const int d = Durchmesser(netz);
        // Two parts never exchange their LSPs: each part is whole after its diameter.
        const bool zusammenhaengend = links != QLatin1String("AB1\r\nBC1\r\nDE1\r\n");
        for (int hop = 1; hop <= d; ++hop) {
            QVERIFY2(!AlleHabenAlles(z, netz), qPrintable(QString::number(hop)));
            QVERIFY(!FlutFertig(z, netz));
            Fluten(z, netz);
        }
        QCOMPARE(AlleHabenAlles(z, netz), zusammenhaengend);
        // What is left to pass on only goes back where it came from, or is
        // dropped as known.
        const TLsZustand danach = z;
        const TFlutSchritt noch = Fluten(z, netz);
        QCOMPARE(noch.Angenommen, 0);
        QCOMPARE(z.Datenbank, danach.Datenbank);
        QVERIFY(FlutFertig(z, netz));
    }

    void duplikateUndAeltereWerdenVerworfen()
    {
        // A triangle: after one hop all hold all; the second hop brings each
        // LSP again over the third side, and those copies are dropped.
        const TNachbarschaft netz = Netz("AB1\r\nBC1\r\nCA1\r\n");
        TLsZustand z;
        LspErzeugen(z, netz);
        const TFlutSchritt erster = Fluten(z, netz);
        QCOMPARE(erster.Nachrichten, 6);
        QCOMPARE(erster.Angenommen, 6);
        const TFlutSchritt zweiter = Fluten(z, netz);
        QCOMPARE(zweiter.Nachrichten, 6);
        QCOMPARE(zweiter.Verworfen, 6);
        QCOMPARE(zweiter.Angenommen, 0);

        // An older sequence number does not replace a newer one.
        TLsZustand alt;
        alt.Datenbank['A'] = {{'A', 1, {{'B', 1}}}};
        alt.Datenbank['B'] = {{'A', 3, {{'B', 5}}}};
        alt.Weiter['A'] = {{'A', 'A'}};
        const TFlutSchritt f = Fluten(alt, Netz("AB1\r\n"));
        QCOMPARE(f.Verworfen, 1);
        QCOMPARE(alt.Datenbank['B'].front().Sequenz, 3);
        QVERIFY(alt.Weiter['B'].empty());
    }

    void gekappterLinkErsetztDasAlteLsp()
    {
        TLsZustand z = LinkStateStabil(Netz(kStandardLinks), 16);
        const TNachbarschaft ohneBC =
            Netz("AB1\r\nAD4\r\nAE3\r\nBD2\r\nCG6\r\nDF2\r\nDG3\r\nEF7\r\nFG5\r\n");
        QCOMPARE(LspErzeugen(z, ohneBC), 2); // B and C, nobody else
        while (!FlutFertig(z, ohneBC))
            Fluten(z, ohneBC);
        for (const TKnoten x : kAlleKnoten) {
            QCOMPARE(z.Datenbank[x].size(), kAnzahlKnoten);
            QCOMPARE(platform::fromAnsi(LspZeile(z.Datenbank[x][1])), QStringLiteral("B 2 A1 D2"));
            QCOMPARE(platform::fromAnsi(LspZeile(z.Datenbank[x][2])), QStringLiteral("C 2 G6"));
            // A database that changed has its Dijkstra start again.
            QCOMPARE(z.DijkstraSchritte[x], 0);
        }
        // Nothing changed: no new LSP, nothing to flood.
        QCOMPARE(LspErzeugen(z, ohneBC), 0);
    }

    void dijkstraRoutingTabellen_data()
    {
        QTest::addColumn<QString>("links");
        QTest::addColumn<int>("infinity");
        QTest::addColumn<QString>("knoten");
        QTest::addColumn<QString>("tabelle");
        // The distance-vector tables of the default network once stable.
        const QString standard = QString::fromLatin1(kStandardLinks);
        QTest::newRow("Standard A") << standard << 16 << "A"
                                    << "BB1,CB3,DB3,EE3,FB5,GB6";
        QTest::newRow("Standard B") << standard << 16 << "B"
                                    << "AA1,CC2,DD2,EA4,FD4,GD5";
        QTest::newRow("Standard C") << standard << 16 << "C"
                                    << "AB3,BB2,DB4,EB6,FB6,GG6";
        QTest::newRow("Standard D") << standard << 16 << "D"
                                    << "AB3,BB2,CB4,EB6,FF2,GG3";
        QTest::newRow("Standard E") << standard << 16 << "E"
                                    << "AA3,BA4,CA6,DA6,FF7,GA9";
        QTest::newRow("Standard F") << standard << 16 << "F"
                                    << "AD5,BD4,CD6,DD2,EE7,GG5";
        QTest::newRow("Standard G") << standard << 16 << "G"
                                    << "AD6,BD5,CC6,DD3,ED9,FF5";
        // Ties: the first hop first in the alphabet, the direct link before all.
        QTest::newRow("gleich teuer") << "AB1\r\nAC1\r\nBD1\r\nCD1\r\n"
                                      << 16 << "A"
                                      << "BB1,CC1,DB2";
        QTest::newRow("gleich teuer von D") << "AB1\r\nAC1\r\nBD1\r\nCD1\r\n"
                                            << 16 << "D"
                                            << "AB2,BB1,CC1";
        QTest::newRow("direkt gewinnt") << "AB2\r\nAC1\r\nCB1\r\n"
                                        << 16 << "A"
                                        << "BB2,CC1";
        QTest::newRow("nicht erreichbar") << "AB1\r\nCD1\r\n"
                                          << 16 << "A"
                                          << "BB1";
        QTest::newRow("Link an Infinity ist gekappt") << "AB20\r\nBC1\r\n"
                                                      << 16 << "A"
                                                      << "";
        QTest::newRow("Link an Infinity, B") << "AB20\r\nBC1\r\n"
                                             << 16 << "B"
                                             << "CC1";
        QTest::newRow("Route ab Infinity fehlt") << "AB2\r\nBC2\r\nCD2\r\n"
                                                 << 5 << "A"
                                                 << "BB2,CB4";
        QTest::newRow("teurer direkter Link") << "AB9\r\nAC2\r\nCD2\r\nDB2\r\n"
                                              << 16 << "A"
                                              << "BC6,CC2,DC4";
    }

    void dijkstraRoutingTabellen()
    {
        QFETCH(QString, links);
        QFETCH(int, infinity);
        QFETCH(QString, knoten);
        QFETCH(QString, tabelle);
        const TLsZustand z = LinkStateStabil(Netz(platform::toAnsi(links), infinity), infinity);
        QCOMPARE(Zeilen(z.Routing[knoten.at(0).toLatin1()]), tabelle);
    }

    void dijkstraSchrittFuerSchritt()
    {
        const TLsZustand z = LinkStateStabil(Netz(kStandardLinks), 16);
        const std::vector<TLsp>& db = z.Datenbank['A'];
        const auto text = [&](int schritte) {
            const TDijkstra d = DijkstraNach(db, 'A', schritte);
            QStringList p, v;
            for (const TDijkstraEintrag& e : d.Permanent)
                p << QStringLiteral("%1%2%3")
                         .arg(QLatin1Char(e.Knoten))
                         .arg(QLatin1Char(e.Ueber))
                         .arg(e.Kosten);
            for (const TDijkstraEintrag& e : d.Vorlaeufig)
                v << QStringLiteral("%1%2%3")
                         .arg(QLatin1Char(e.Knoten))
                         .arg(QLatin1Char(e.Ueber))
                         .arg(e.Kosten);
            return p.join(QLatin1Char(',')) + QLatin1Char('|') + v.join(QLatin1Char(','));
        };
        QCOMPARE(text(0), QStringLiteral("|"));
        QCOMPARE(text(1), QStringLiteral("AA0|BB1,EE3,DD4"));
        // B permanent; through it C at 3 and D at 3 instead of 4.
        QCOMPARE(text(2), QStringLiteral("AA0,BB1|CB3,DB3,EE3"));
        // Three at cost 3: C first, by its letter.
        QCOMPARE(text(3), QStringLiteral("AA0,BB1,CB3|DB3,EE3,GB9"));
        QCOMPARE(text(4), QStringLiteral("AA0,BB1,CB3,DB3|EE3,FB5,GB6"));
        const TDijkstra ganz = DijkstraGanz(db, 'A');
        QVERIFY(ganz.Fertig());
        QCOMPARE(ganz.Schritte, 7);
        QCOMPARE(text(20), text(7));
        // A tree edge per node but the source.
        QCOMPARE(BaumKanten(ganz).size(), std::size_t{6});
    }

    void lspDerEinenSeiteReichtNicht()
    {
        // B still names C, but C's LSP no longer names B: the link is not used.
        std::vector<TLsp> db = {{'A', 1, {{'B', 1}}}, {'B', 1, {{'A', 1}, {'C', 1}}}, {'C', 2, {}}};
        QCOMPARE(Zeilen(RoutingAusBaum(DijkstraGanz(db, 'A'), 'A', 16)), QStringLiteral("BB1"));
    }

    void stimmtMitDistanzvektorInJedemBlatt()
    {
        const QStringList blaetter =
            QDir(QStringLiteral(WEGTAFEL_BEISPIELE)).entryList({QStringLiteral("*.txt")});
        QVERIFY(blaetter.size() >= 6);
        for (const QString& blatt : blaetter) {
            const TZustand z = SzenarioLesen(QStringLiteral(WEGTAFEL_BEISPIELE "/") + blatt);
            TNetz dv(z.Links, platform::toAnsi(z.Infinity));
            for (const TKnoten x : kAlleKnoten) {
                dv.Nachbarn[x].SetText(z.Nachbarn[x]);
                dv.RoutingTabelle[x].SetText(z.RoutingTabelle[x]);
                dv.Verschickt[x].SetText(z.Verschickt[x]);
            }
            dv.SplitHorizon = z.SplitHorizon;
            VergleicheMitDistanzvektor(dv, qPrintable(blatt));
        }
    }

    void stimmtMitDistanzvektorInZufallsnetzen()
    {
        // Links in letter order, so that distance vector's tie rule (the
        // neighbour listed first) is link state's (the first letter).
        QRandomGenerator zufall(32);
        for (int netz = 0; netz < 300; ++netz) {
            AnsiString links;
            for (TKnoten a = 'A'; a <= 'G'; ++a)
                for (TKnoten b = static_cast<TKnoten>(a + 1); b <= 'G'; ++b)
                    if (zufall.bounded(100) < 35)
                        links +=
                            AnsiString{a, b} + platform::IntToStr(zufall.bounded(1, 16)) + "\r\n";
            TNetz dv(links);
            VergleicheMitDistanzvektor(dv, links.c_str());
        }
    }

    void vergleichZaehlenBisUnendlich()
    {
        const TZustand z =
            SzenarioLesen(QStringLiteral(WEGTAFEL_BEISPIELE "/zaehlen-bis-unendlich.txt"));
        const TVergleich v = Vergleichen(z);
        // Distance vector counts up to Infinity: the worksheet's 16 rounds.
        QVERIFY(v.Distanzvektor.Stabil);
        QCOMPARE(v.Distanzvektor.Schritte, 16);
        QVERIFY(v.Distanzvektor.Schleife['A'] > 10);
        QVERIFY(v.Distanzvektor.Schleife['B'] > 10);
        QVERIFY(v.Distanzvektor.Falsch['B'] >= v.Distanzvektor.Schleife['B']);
        // Link state: one flood of one LSP (B's, to A), no loop.
        QCOMPARE(v.LinkState.Fluten, 1);
        QCOMPARE(v.LinkState.Nachrichten, 1);
        QCOMPARE(v.LinkState.Schritte, 4); // LSP erzeugen, fluten, Dijkstra, Routing-Tabelle
        for (const TKnoten x : {'A', 'B', 'C'}) {
            QCOMPARE(v.LinkState.Schleife[x], 0);
            QVERIFY(v.LinkState.Falsch[x] <= 3);
        }
        QVERIFY(!v.Beteiligt['D']);
        const QString tabelle = VergleichTabelle(v);
        QVERIFY2(tabelle.contains(QStringLiteral("Runden/Schritte\t16\t4\n")), qPrintable(tabelle));
        QVERIFY(tabelle.contains(QStringLiteral("davon „LSPs fluten“\t–\t1\n")));
        QVERIFY(!tabelle.contains(QStringLiteral("D: ")));
    }

    void blattMitLinkState_data()
    {
        QTest::addColumn<QString>("blatt");
        QTest::addColumn<int>("fluten");
        QTest::addColumn<QString>("knoten");
        QTest::addColumn<QString>("routing");
        // D - G fails: D's and G's new LSPs reach everyone after three hops;
        // a fourth only brings copies that are dropped.
        QTest::newRow("Ausfall") << "link-state-ausfall.txt" << 4 << "G"
                                 << "AC9,BC8,CC6,DF7,EC12,FF5";
        QTest::newRow("Kette") << "link-state-zaehlen.txt" << 1 << "A"
                               << "BB1";
    }

    void blattMitLinkState()
    {
        QFETCH(QString, blatt);
        QFETCH(int, fluten);
        QFETCH(QString, knoten);
        QFETCH(QString, routing);
        const TZustand z = SzenarioLesen(QStringLiteral(WEGTAFEL_BEISPIELE "/") + blatt);
        // The sheet's link state is settled on the network the
        // distance-vector tables know, as the comparison assumes.
        QCOMPARE(z.LinkState, LinkStateStabil(Netz(LinksAusNachbarn(z.Nachbarn)), 16));
        const TVergleich v = Vergleichen(z);
        QCOMPARE(v.LinkState.Fluten, fluten);
        TLsZustand ls = z.LinkState;
        const TNachbarschaft netz = Netz(z.Links);
        LspErzeugen(ls, netz);
        for (int hop = 0; hop < fluten; ++hop)
            Fluten(ls, netz);
        DijkstraAlle(ls);
        RoutingTabellenBilden(ls, 16);
        QCOMPARE(Zeilen(ls.Routing[knoten.at(0).toLatin1()]), routing);
    }

    void szenarioTraegtDenLinkState()
    {
        // Mid-flood and mid-Dijkstra: everything the window can hold.
        TZustand z = SzenarioLesen(QStringLiteral(WEGTAFEL_BEISPIELE "/link-state-ausfall.txt"));
        const TNachbarschaft netz = Netz(z.Links);
        LspErzeugen(z.LinkState, netz);
        Fluten(z.LinkState, netz);
        DijkstraSchritt(z.LinkState, 'G');
        DijkstraSchritt(z.LinkState, 'G');
        QVERIFY(!z.LinkState.Weiter['F'].empty());
        const TZustand gelesen = SzenarioAusText(SzenarioText(z));
        QCOMPARE(gelesen.LinkState, z.LinkState);
        // A file written before link state reads with none.
        const TZustand alt =
            SzenarioLesen(QStringLiteral(WEGTAFEL_BEISPIELE "/zaehlen-bis-unendlich.txt"));
        QCOMPARE(alt.LinkState, TLsZustand{});
        QVERIFY(!SzenarioText(alt).contains("LSDB"));
    }

    void szenarioMitFalschemLinkState_data()
    {
        QTest::addColumn<QByteArray>("abschnitt");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("kein LSP") << QByteArray("[LSDB A]\nA x B1\n")
                                  << "Zeile 4: 'A x B1' ist kein LSP: 'x' ist keine Sequenznummer";
        QTest::newRow("in Anführung") << QByteArray("[LSDB A]\n\"A\"\n")
                                      << "Zeile 4: 'A' ist kein LSP: es fehlt die Sequenznummer";
        QTest::newRow("zwei LSPs von B") << QByteArray("[LSDB A]\nB 1\nB 2\n")
                                         << "Zeile 5: die LSPs stehen nicht einmal je Knoten";
        QTest::newRow("Weitergabe") << QByteArray("[LSP weiter A]\nAX\n")
                                    << "Zeile 4: 'AX' ist keine Weitergabe: 'X' ist kein Knoten";
        QTest::newRow("Dijkstra") << QByteArray("[Dijkstra A]\n9\n")
                                  << "Zeile 4: '9' ist keine Zahl von Schritten (0 bis 8)";
        QTest::newRow("Routingtabelle")
            << QByteArray("[LS-Routingtabelle A]\nB1\n") << "Zeile 4: 'B1' ist kein Routeneintrag";
    }

    void szenarioMitFalschemLinkState()
    {
        QFETCH(QByteArray, abschnitt);
        QFETCH(QString, meldung);
        try {
            SzenarioAusText("Wegtafel-Szenario 1\n\n" + abschnitt);
            QFAIL("gelesen");
        } catch (const ESzenarioFehler& e) {
            QVERIFY2(e.Message().startsWith(meldung), qPrintable(e.Message()));
        }
    }

    void richtigUndSchleife()
    {
        const TNachbarschaft netz = Netz("AB1\r\nBC1\r\n");
        QVERIFY(TabelleRichtig("BB1\r\nCB2\r\n", 'A', netz, 16));
        QVERIFY(!TabelleRichtig("BB1\r\n", 'A', netz, 16));        // misses C
        QVERIFY(!TabelleRichtig("BB1\r\nCB3\r\n", 'A', netz, 16)); // wrong cost
        QVERIFY(!TabelleRichtig("BB1\r\nCB2\r\nDB3\r\n", 'A', netz, 16));
        QVERIFY(TabelleRichtig("BB1\r\nCB2\r\nDB16\r\n", 'A', netz, 16)); // at Infinity: none
        TKnotenArray<AnsiString> t;
        t['A'] = "CB2\r\n";
        t['B'] = "CA3\r\n";
        QVERIFY(InSchleife(t, 'A', 16));
        t['B'] = "CC1\r\n";
        QVERIFY(!InSchleife(t, 'A', 16));
    }
};

QTEST_GUILESS_MAIN(TestLinkState)
#include "tst_wegtafel_linkstate.moc"
