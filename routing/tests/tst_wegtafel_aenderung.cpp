// What a step changed: the lines to mark, and the nodes whose tables changed.

#include "netz_tabellen.h"
#include "uAenderung.h"

#include <QTest>

namespace {

// "BB1 - CB3": lines of a table, "-" an empty line; every line ends with CR LF.
AnsiString Tabelle(const QString& zeilen)
{
    AnsiString text;
    for (const QString& zeile : zeilen.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        text += (zeile == QLatin1String("-") ? AnsiString() : platform::toAnsi(zeile)) + "\r\n";
    return text;
}

// "1N 2G": line 1 new, line 2 changed.
QString Kurz(const std::vector<TZeilenAenderung>& aenderungen)
{
    QStringList teile;
    for (const TZeilenAenderung& a : aenderungen)
        teile << QString::number(a.Zeile) +
                     (a.Art == TZeilenAenderung::Neu ? QLatin1Char('N') : QLatin1Char('G'));
    return teile.join(QLatin1Char(' '));
}

} // namespace

class TestWegtafelAenderung : public QObject
{
    Q_OBJECT
private slots:
    void geaenderteZeilen_data()
    {
        QTest::addColumn<QString>("vorher");
        QTest::addColumn<QString>("nachher");
        QTest::addColumn<QString>("erwartet");
        QTest::newRow("unverändert") << "BB1 DD4 EE3"
                                     << "BB1 DD4 EE3"
                                     << "";
        QTest::newRow("zweite Runde von A") << "BB1 DD4 EE3"
                                            << "BB1 CB3 DB3 EE3 FD6 GD7"
                                            << "1N 2G 4N 5N";
        // Lines are matched by content, not position: the same lines in another order mark
        // nothing.
        QTest::newRow("nur sortiert") << "BB1 DB3 EE3 CB3"
                                      << "BB1 CB3 DB3 EE3"
                                      << "";
        // Marks point at lines of the new table, so lines that vanish leave no mark.
        QTest::newRow("geleert") << "BB1 DD4"
                                 << ""
                                 << "";
        QTest::newRow("aus leer") << ""
                                  << "B1 D4 E3"
                                  << "0N 1N 2N";
        // C's cost rose from 3 to 5 and its line moved to index 1; since destination C existed
        // before, it is changed, not new.
        QTest::newRow("Kosten gestiegen") << "CA3 DA4"
                                          << "DA4 CA5"
                                          << "1G";
        QTest::newRow("altes Ziel bleibt, zweites dazu") << "CB3"
                                                         << "CB3 CD5"
                                                         << "1N";
        // One old C line can turn only one new C line into a change; the second C line counts as
        // new.
        QTest::newRow("ein altes Ziel, zwei neue Zeilen") << "CA3"
                                                          << "CA5 CB7"
                                                          << "0G 1N";
        QTest::newRow("anderes Ziel ersetzt verlorenes") << "BB1 CB3"
                                                         << "BB1 DB3"
                                                         << "1N";
        // Duplicates are matched one for one: the third B1 has no old line left and is new.
        QTest::newRow("doppelte Zeile zählt einzeln") << "B3 B1"
                                                      << "B3 B1 B1"
                                                      << "2N";
        // Destinations are compared case by case, so c does not match C.
        QTest::newRow("Kleinbuchstabe ist ein anderes Ziel") << "cB3"
                                                             << "CB3"
                                                             << "0N";
        // Empty lines match like others: the one old empty line covers one new one, the second is
        // new (1N), and BB1 keeps its match.
        QTest::newRow("leere Zeilen") << "BB1 -"
                                      << "- - BB1"
                                      << "1N";
        // An empty line has no destination, so it is new, not a change of the lost C line.
        QTest::newRow("leere Zeile ersetzt nichts") << "CB3"
                                                    << "-"
                                                    << "0N";
    }

    void geaenderteZeilen()
    {
        QFETCH(QString, vorher);
        QFETCH(QString, nachher);
        QFETCH(QString, erwartet);
        // Both columns are built into tables and the result is shortened to the same "nN nG" form
        // as the expected column.
        QCOMPARE(Kurz(GeaenderteZeilen(Tabelle(vorher), Tabelle(nachher))), erwartet);
    }

    // The marks of a whole round: lines per table, and every node whose
    // tables differ at all, also where no line is left to mark.
    void markenEinerRunde()
    {
        TNetz netz;
        netz.Runden(1);
        const TZustand vorher = TabellenLesen(netz.Tabellen(), QStringLiteral("16"));
        // The same links without FG5, so F and G lose that link before the second round.
        netz.Routen.SetText("AB1\r\nAD4\r\nAE3\r\nBC2\r\nBD2\r\nCG6\r\nDF2\r\nDG3\r\nEF7\r\n");
        netz.Runden(1);
        const TZustand nachher = TabellenLesen(netz.Tabellen(), QStringLiteral("16"));
        const TMarken m = Markieren(vorher, nachher);

        QCOMPARE(Kurz(m.RoutingTabelle['A']), QStringLiteral("1N 2G 4N 5N"));
        QCOMPARE(Kurz(m.Verschickt['A']), QStringLiteral("0N 1N 2N"));
        // A's neighbours are the same in both rounds, so none of its lines is marked.
        QCOMPARE(Kurz(m.Nachbarn['A']), QString());
        // F and G lost their link: their neighbour tables only shrank.
        QCOMPARE(Kurz(m.Nachbarn['F']), QString());
        QCOMPARE(Kurz(m.Nachbarn['G']), QString());
        // F is flagged although no line of it is marked, because its tables differ.
        QVERIFY(m.KnotenGeaendert['F']);

        // Only the final line break of C's neighbour table differs: C is
        // marked, no line of it, and no other node.
        TZustand ohneUmbruch = nachher;
        ohneUmbruch.Nachbarn['C'] = "B2\r\nG6";
        // Links and Infinity change too, yet the loop below expects only C flagged and no line
        // marked anywhere: neither field makes a node count as changed.
        ohneUmbruch.Links.clear();
        ohneUmbruch.Infinity = QStringLiteral("9");
        const TMarken nurC = Markieren(nachher, ohneUmbruch);
        for (char x = 'A'; x <= 'G'; ++x) {
            QCOMPARE(nurC.KnotenGeaendert[x], x == 'C');
            QVERIFY(nurC.Nachbarn[x].empty() && nurC.RoutingTabelle[x].empty() &&
                    nurC.Verschickt[x].empty());
        }
    }
};

QTEST_MAIN(TestWegtafelAenderung)
#include "tst_wegtafel_aenderung.moc"
