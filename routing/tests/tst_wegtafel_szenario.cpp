// Scenario files: the written text, the round trip, hand-written files,
// malformed ones, and the example that ships with the program.

#include "netz_tabellen.h"
#ifndef _WIN32
#include "rohr.h"
#endif
#include "uBeispiele.h"
#include "uSzenario.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(TZustand)

namespace {

// Builds a network from the link text, runs the given number of rounds and reads its tables back
// as a state with Infinity "16". The first argument uses CR LF line ends, as table text does
// throughout these tests.
TZustand NachRunden(const AnsiString& links, int runden)
{
    TNetz netz(links);
    netz.Runden(runden);
    return TabellenLesen(netz.Tabellen(), QStringLiteral("16"));
}

// Returns the parser's message, or an empty string when the text parses. A row that expects an
// error but parses therefore fails with an empty actual value. Exceptions of other types are not
// caught.
QString Meldung(const QByteArray& text)
{
    try {
        SzenarioAusText(text);
    } catch (const ESzenarioFehler& e) {
        return e.Message();
    }
    return {};
}

// A failing QVERIFY here returns only from this helper, not from the calling test. The file is
// closed when `datei` goes out of scope, so it is complete before anyone reads it.
void Schreibe(const QString& pfad, const QByteArray& inhalt)
{
    QFile datei(pfad);
    QVERIFY(datei.open(QIODevice::WriteOnly));
    datei.write(inhalt);
}

} // namespace

// QTest runs each private slot as a test function and pairs every `_data` slot with the slot of
// the same name. Each row of the data slot is one run of that slot.
class TestWegtafelSzenario : public QObject
{
    Q_OBJECT
private slots:
    // The text a small state gives, line for line: entries of their table's
    // form bare, the rest quoted, empty tables left out.
    void geschriebenerText()
    {
        TZustand z;
        // Every entry ends in CR LF, so the lines are written bare with no marker.
        z.Links = "AB1\r\nBC1\r\n";
        z.RoutingTabelle['A'] = "BB1\r\nCB2";
        // An empty entry and one with a trailing space are not of the table's form, so they come
        // out quoted as "" and "AA1 ".
        z.Verschickt['B'] = "\r\nAA1 \r\n";
        // Quote, backslash and tab are written as escapes. The high byte becomes the UTF-8 form of
        // its Windows-1252 character.
        z.Nachbarn['G'] = "\"\\\t\x80\r\n";
        const QString erwartet = QStringLiteral(
            "Wegtafel-Szenario 1\n"
            "# Abschnitte: [Infinity], [Links], [Nachbarn X], [Routingtabelle X], [Verschickt X] "
            "für X von A bis G.\n"
            "# Ein Eintrag je Zeile; eine Tabelle ohne Abschnitt ist leer.\n"
            "\n[Infinity]\n16\n"
            "\n[Links]\nAB1\nBC1\n"
            "\n[Routingtabelle A]\nBB1\nCB2\n\\ ohne Zeilenumbruch am Ende\n"
            "\n[Verschickt B]\n\"\"\n\"AA1 \"\n"
            "\n[Nachbarn G]\n\"\\\"\\\\\\t€\"\n");
        // Decoding as UTF-8 lets the euro sign compare as a single character.
        QCOMPARE(QString::fromUtf8(SzenarioText(z)), erwartet);
    }

    // Each row is a state that must come back unchanged after being written and read again.
    void rundlauf_data()
    {
        QTest::addColumn<TZustand>("zustand");
        QTest::newRow("Start") << NachRunden(kStandardLinks, 0);
        QTest::newRow("nach vier Runden") << NachRunden(kStandardLinks, 4);
        TZustand leer;
        // An empty Infinity must also survive the round trip.
        leer.Infinity.clear();
        QTest::newRow("alles leer") << leer;

        TZustand seltsam = NachRunden("AB1\r\nBC1\r\n", 2);
        // This covers blank lines, leading and trailing spaces, a lowercase entry, one without
        // cost and a last entry without CR LF. The writer must quote each of these and the reader
        // must take the quoted lines as they stand.
        seltsam.Links = "AB1\r\n\r\n AB2\r\nAB3 \r\nAB\r\nab1\r\nAB1";
        seltsam.Nachbarn['D'] = "\r\n";
        // These lines look like a comment, a section head, a quoted value and the marker. It also
        // holds a lone CR and a lone LF inside one line, which only escapes can keep apart from
        // line ends.
        seltsam.RoutingTabelle['E'] = "#x\r\n[Links]\r\n\"q\"\r\n\\ z\r\nCB\"3\r\nA\rB\nC\r\n";
        seltsam.Verschickt['F'] = "\x80\xE4\x81\x9D\x01\t\x7F\xFF\r\n";
        // These are a cost at the lower int limit and two spellings that are not plain decimals.
        seltsam.RoutingTabelle['G'] = "GG-2147483648\r\nGF$7fffffff\r\nGE 0x1\r\n";
        QTest::newRow("seltsame Zeilen") << seltsam;

        // Infinity values that are not plain numbers must round-trip too, so a quoted Infinity is
        // taken as written. The bare `sechzehn` in the error rows is rejected.
        for (const QString& inf :
             {QStringLiteral(" 16"), QStringLiteral("x10"), QStringLiteral("∞"),
              QStringLiteral("a\"b\\c"), QStringLiteral("#"), QStringLiteral("[Links]")}) {
            TZustand z;
            z.Infinity = inf;
            QTest::addRow("Infinity '%s'", qPrintable(inf)) << z;
        }

        // Seven nodes times three kinds gives the 21 tables. Verschickt entries lack CR LF, so
        // every one of those tables also gets the marker.
        TZustand alle;
        for (char x = 'A'; x <= 'G'; ++x) {
            alle.Nachbarn[x] = AnsiString{x} + "1\r\n";
            alle.RoutingTabelle[x] = AnsiString{x, x} + "2\r\n";
            alle.Verschickt[x] = AnsiString{x, x} + "3";
        }
        QTest::newRow("alle 21 Tabellen") << alle;

        // The switch is only written when on, so the on value needs its own round trip.
        TZustand split = NachRunden("AB1\r\nBC1\r\n", 2);
        split.SplitHorizon = true;
        QTest::newRow("Split Horizon an") << split;

        // A worksheet saved again: its title, and its task over several lines.
        TZustand blatt = NachRunden("AB1\r\n", 1);
        // The title carries '#' and typographic quotes. The task holds quotes, "#1", a second
        // "Aufgabe:" and a word longer than a line, so however the writer breaks it into comment
        // lines, reading must rejoin it exactly.
        blatt.Blatt.Titel = QStringLiteral("Kette # mit „Zeichen“");
        blatt.Blatt.Aufgabe =
            QStringLiteral("Die Verbindung B - C ist ausgefallen. \"RT-Update\" immer wieder "
                           "drücken und die Kosten verfolgen: #1, Aufgabe: nach wie vielen "
                           "Runden ist das Netz stabil? Einwortohneleerzeichenbisweitüberdie"
                           "BreiteeinerZeilehinausdieeinLehrerniemalsschreibenwürde.");
        QTest::newRow("Arbeitsblatt") << blatt;
        // A task with no title must not gain one when read back.
        TZustand nurAufgabe;
        nurAufgabe.Blatt.Aufgabe = QStringLiteral("Tun.");
        QTest::newRow("nur eine Aufgabe") << nurAufgabe;
    }

    void rundlauf()
    {
        QFETCH(TZustand, zustand);
        // This needs operator== on TZustand; the metatype declared at the top makes it usable as a
        // data column.
        QCOMPARE(SzenarioAusText(SzenarioText(zustand)), zustand);
    }

    // What a teacher may write: comments, blank lines, indenting, CR LF, a
    // byte order mark, sections in any order and case.
    void handgeschrieben()
    {
        // The comment before the header becomes the title. The header line is trimmed, section
        // names match case-insensitively and inside the brackets they are trimmed. The last line
        // "9" has no line end.
        const QByteArray text = "\xEF\xBB\xBF# Kette\r\n"
                                "\r\n"
                                "  Wegtafel-Szenario 1  \r\n"
                                "[routingtabelle a]\r\n"
                                "  BB1\r\n"
                                "\r\n"
                                "\tCB2\t\r\n"
                                "# noch ein Kommentar\r\n"
                                "[ Links ]\r\n"
                                "AB1\r\n"
                                "\"BC1 \"\r\n"
                                "[INFINITY]\r\n"
                                "9";
        // Every entry read from a file ends in CR LF because no marker follows. The blank line
        // inside the routing section is skipped, not read as an empty entry.
        TZustand erwartet;
        erwartet.Links = "AB1\r\nBC1 \r\n";
        erwartet.Infinity = QStringLiteral("9");
        erwartet.RoutingTabelle['A'] = "BB1\r\nCB2\r\n";
        erwartet.Blatt.Titel = QStringLiteral("Kette");
        QCOMPARE(SzenarioAusText(text), erwartet);
    }

    // The switch: written only when on; a file without it, as every file
    // written before it existed, loads with it off.
    void splitHorizonSchalter()
    {
        TZustand z = NachRunden("AB1\r\n", 1);
        // With the switch off, the written text has no such section at all.
        QVERIFY(!QString::fromUtf8(SzenarioText(z)).contains(QStringLiteral("Split")));
        z.SplitHorizon = true;
        QVERIFY(SzenarioText(z).contains("\n[Split Horizon]\nan\n"));
        const QByteArray k = "Wegtafel-Szenario 1\n";
        QVERIFY(!SzenarioAusText(k + "[Links]\nAB1\n").SplitHorizon);
        // The value is trimmed and compared case-insensitively.
        QVERIFY(SzenarioAusText(k + "[split horizon]\n AN\n").SplitHorizon);
        QVERIFY(!SzenarioAusText(k + "[Split Horizon]\naus\n").SplitHorizon);
    }

    void fehlerhafteTexte_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("meldung");
        const QByteArray k = "Wegtafel-Szenario 1\n";
        const QString kein = QStringLiteral(
            "die Datei ist kein Wegtafel-Szenario (erwartet: 'Wegtafel-Szenario 1')");
        QTest::newRow("leer") << QByteArray() << "Zeile 1: " + kein;
        QTest::newRow("ohne Kennung") << QByteArray("# x\n[Links]\nAB1\n") << "Zeile 2: " + kein;
        // Only version 1 is accepted; another version gets the same message as a missing header.
        QTest::newRow("andere Fassung")
            << QByteArray("Wegtafel-Szenario 2\n") << "Zeile 1: " + kein;
        QTest::newRow("unbekannter Abschnitt") << k + "[Links]\nAB1\n[Router A]\nBB1\n"
                                               << "Zeile 4: unbekannter Abschnitt '[Router A]'";
        // Only nodes A to G exist, so H makes the whole head unknown.
        QTest::newRow("Knoten H") << k + "[Nachbarn H]\n"
                                  << "Zeile 2: unbekannter Abschnitt '[Nachbarn H]'";
        QTest::newRow("Kopf ohne Klammer") << k + "[Links\n"
                                           << "Zeile 2: dem Abschnitt '[Links' fehlt die ']'";
        // Duplicates are found case-insensitively, and the line of the second head is reported.
        QTest::newRow("Abschnitt zweimal")
            << k + "[Verschickt C]\nAA1\n[verschickt c]\n"
            << "Zeile 4: der Abschnitt '[Verschickt C]' steht zweimal in der Datei";
        QTest::newRow("Eintrag vor Abschnitt") << k + "AB1\n"
                                               << "Zeile 2: Eintrag vor dem ersten Abschnitt";
        QTest::newRow("Routeneintrag mit X")
            << k + "[Routingtabelle A]\nBB1\nCX3\n"
            << "Zeile 4: 'CX3' ist kein Routeneintrag: 'X' ist kein Knoten (A bis G)";
        // After the two node letters the rest must be a whole number; '1x' is not.
        QTest::newRow("Link ohne Zahl")
            << k + "[Links]\nAB1x\n"
            << "Zeile 3: 'AB1x' ist keine Verbindung: '1x' ist keine ganze Zahl";
        QTest::newRow("Link zu kurz") << k + "[Links]\nA\n"
                                      << "Zeile 3: 'A' ist keine Verbindung: zu kurz";
        // A neighbour entry is one node followed by a cost; here the cost is empty.
        QTest::newRow("Nachbar ohne Kosten")
            << k + "[Nachbarn B]\nA\n"
            << "Zeile 3: 'A' ist kein Nachbareintrag: '' ist keine ganze Zahl";
        QTest::newRow("Infinity keine Zahl") << k + "[Infinity]\nsechzehn\n"
                                             << "Zeile 3: 'sechzehn' ist keine ganze Zahl";
        QTest::newRow("Infinity zweimal") << k + "[Infinity]\n16\n17\n"
                                          << "Zeile 4: [Infinity] hat nur einen Wert";
        QTest::newRow("Infinity ohne Wert") << k + "[Infinity]\n[Links]\n"
                                            << "Zeile 2: [Infinity] ohne Wert";
        QTest::newRow("Infinity ohne Wert am Ende") << k + "\n[Infinity]\n"
                                                    << "Zeile 3: [Infinity] ohne Wert";
        QTest::newRow("Anführung offen") << k + "[Links]\n\"AB1\n"
                                         << "Zeile 3: das Anführungszeichen wird nicht geschlossen";
        // The backslash escapes the closing quote, so the quote is still open at the line end.
        QTest::newRow("Anführung offen nach Backslash")
            << k + "[Links]\n\"AB1\\\n"
            << "Zeile 3: das Anführungszeichen wird nicht geschlossen";
        QTest::newRow("etwas nach der Anführung")
            << k + "[Links]\n\"AB1\"x\n"
            << "Zeile 3: nach dem schließenden Anführungszeichen steht noch etwas";
        QTest::newRow("unbekannte Escape-Folge") << k + "[Links]\n\"A\\q\"\n"
                                                 << "Zeile 3: unbekannte Escape-Folge '\\q'";
        // \x needs two hex digits; with only one, the message quotes just '\x'.
        QTest::newRow("halbe Hex-Folge") << k + "[Links]\n\"A\\x4\"\n"
                                         << "Zeile 3: unbekannte Escape-Folge '\\x'";
        QTest::newRow("Nullzeichen") << k + "[Links]\n\"A\\x00\"\n"
                                     << "Zeile 3: eine Tabelle kann das Zeichen \\x00 nicht halten";
        // Only characters that Windows-1252 has can be stored in a table.
        QTest::newRow("nicht in Windows-1252")
            << k + "[Links]\n\"A→\"\n"
            << "Zeile 3: das Zeichen '→' gibt es in einer Tabelle nicht (Windows-1252)";
        // The marker must come right after an entry of a table. It may not be the first line of a
        // section, and Infinity cannot have it.
        QTest::newRow("Marke ohne Eintrag")
            << k + "[Links]\n\\ ohne\n"
            << "Zeile 3: '\\' steht nur einmal, gleich hinter dem letzten Eintrag einer Tabelle";
        QTest::newRow("Marke bei Infinity")
            << k + "[Infinity]\n16\n\\\n"
            << "Zeile 4: '\\' steht nur einmal, gleich hinter dem letzten Eintrag einer Tabelle";
        QTest::newRow("Eintrag nach der Marke")
            << k + "[Links]\nAB1\n\\\nBC1\n"
            << "Zeile 5: nach der Zeile mit '\\' folgt kein Eintrag mehr";
        // A raw byte that is not valid UTF-8 makes the whole line invalid, even inside quotes.
        QTest::newRow("kein UTF-8") << k + "[Links]\nAB1\n\"\xE4\"\n"
                                    << "Zeile 4: die Zeile ist kein UTF-8-Text";
        // A line of megabytes is quoted by its beginning only.
        const QByteArray lang(4 * 1024 * 1024, 'x');
        QTest::newRow("Split Horizon weder an noch aus")
            << k + "[Split Horizon]\nja\n"
            << "Zeile 3: 'ja' ist weder 'an' noch 'aus'";
        QTest::newRow("Split Horizon in Anführung weder an noch aus")
            << k + "[Split Horizon]\n\"ja\"\n"
            << "Zeile 3: 'ja' ist weder 'an' noch 'aus'";
        QTest::newRow("Split Horizon zweimal") << k + "[Split Horizon]\nan\naus\n"
                                               << "Zeile 4: [Split Horizon] hat nur einen Wert";
        QTest::newRow("Split Horizon ohne Wert") << k + "[Split Horizon]\n[Links]\n"
                                                 << "Zeile 2: [Split Horizon] ohne Wert";
        // Long quoted text is cut to 40 characters plus "…". 'AB' plus 38 x is 40 characters, and
        // '[' plus 39 x is 40 characters.
        const QString x38(38, u'x');
        const QString x40(40, u'x');
        QTest::newRow("langer Link") << k + "[Links]\nAB" + lang + "\n"
                                     << "Zeile 3: 'AB" + x38 + "…' ist keine Verbindung: '" + x40 +
                                            "…' ist keine ganze Zahl";
        QTest::newRow("langer Kopf")
            << k + "[" + lang + "]\n"
            << "Zeile 2: unbekannter Abschnitt '[" + QString(39, u'x') + "…'";
        QTest::newRow("langer Kopf ohne Klammer")
            << k + "[" + lang + "\n"
            << "Zeile 2: dem Abschnitt '[" + QString(39, u'x') + "…' fehlt die ']'";
        QTest::newRow("lange Infinity") << k + "[Infinity]\n" + lang + "\n"
                                        << "Zeile 3: '" + x40 + "…' ist keine ganze Zahl";
    }

    void fehlerhafteTexte()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, meldung);
        // Parse errors come back with "Zeile n: " in front of the message.
        QCOMPARE(Meldung(text), meldung);
    }

    void dateien()
    {
        QTemporaryDir ordner;
        QVERIFY(ordner.isValid());
        const TZustand z = NachRunden(kStandardLinks, 3);
        const QString pfad = ordner.filePath(QStringLiteral("drei Runden.txt"));
        SzenarioSchreiben(pfad, z);
        // The state must survive a round trip through a real file as well as through text.
        QCOMPARE(SzenarioLesen(pfad), z);

        auto meldung = [](const std::function<void()>& tun) {
            try {
                tun();
            } catch (const ESzenarioFehler& e) {
                return e.Message();
            }
            return QString();
        };
        // Read errors name only the file, not its folder.
        QCOMPARE(meldung([&] { SzenarioLesen(ordner.filePath(QStringLiteral("fehlt.txt"))); }),
                 QStringLiteral("Die Datei 'fehlt.txt' gibt es nicht"));
        // A folder exists but cannot be read as a file; its last path part is used as the name.
        QCOMPARE(meldung([&] { SzenarioLesen(ordner.path()); }),
                 QStringLiteral("Die Datei '%1' lässt sich nicht lesen")
                     .arg(QFileInfo(ordner.path()).fileName()));
        const QString kaputt = ordner.filePath(QStringLiteral("kaputt.txt"));
        // A parse error from a file is prefixed with "Szenario 'name', ".
        Schreibe(kaputt, "Wegtafel-Szenario 1\n[Knoten A]\n");
        QCOMPARE(
            meldung([&] { SzenarioLesen(kaputt); }),
            QStringLiteral("Szenario 'kaputt.txt', Zeile 2: unbekannter Abschnitt '[Knoten A]'"));
        const QString ohneOrdner = ordner.filePath(QStringLiteral("gibt es nicht/x.txt"));
        // The write error, unlike the read errors, shows the full path with native separators.
        QCOMPARE(meldung([&] { SzenarioSchreiben(ohneOrdner, z); }),
                 QStringLiteral("Das Szenario lässt sich nicht in '%1' schreiben")
                     .arg(QDir::toNativeSeparators(ohneOrdner)));
    }

    // Only a regular file is read: a pipe would wait for a writer that never
    // comes, a device can give bytes without end, and a file is read no
    // further than the size a scenario may have.
    void nurGewoehnlicheDateien()
    {
        QTemporaryDir ordner;
        QVERIFY(ordner.isValid());
        auto meldung = [](const QString& pfad) {
            try {
                SzenarioLesen(pfad);
            } catch (const ESzenarioFehler& e) {
                return e.Message();
            }
            return QString();
        };

#ifndef _WIN32
        // Pipes and devices are files only where the file system has them.
        const QString rohr = ordner.filePath(QStringLiteral("rohr.txt"));
        // The test relies on TRohrWaechter to report whether it created the pipe, and afterwards
        // whether reading it blocked.
        TRohrWaechter waechter(rohr);
        QVERIFY(waechter.Angelegt());
        QCOMPARE(meldung(rohr),
                 QStringLiteral("'rohr.txt' ist keine gewöhnliche Datei und kein Szenario"));
        QVERIFY2(!waechter.Blockiert(), "reading the pipe waited for a writer");

        // A device file is refused by type before any read, and only its name 'zero' appears.
        QCOMPARE(meldung(QStringLiteral("/dev/zero")),
                 QStringLiteral("'zero' ist keine gewöhnliche Datei und kein Szenario"));
#endif

        // One byte over the cap; sparse, so it costs no disk.
        const QString gross = ordner.filePath(QStringLiteral("gross.txt"));
        {
            QFile datei(gross);
            QVERIFY(datei.open(QIODevice::WriteOnly));
            QVERIFY(datei.write("Wegtafel-Szenario 1\n") > 0);
            // 4 * 1024 * 1024 + 1 = 4194305 bytes. That is one byte over the 4194304-byte cap, and
            // the block closes the file before it is read.
            QVERIFY(datei.resize(4 * 1024 * 1024 + 1));
        }
        QCOMPARE(meldung(gross),
                 QStringLiteral("Die Datei 'gross.txt' ist zu groß für ein Szenario"));
    }

    // Every shipped worksheet loads, has a title, and becomes stable after
    // the round its comment names: that round still changes a routing
    // table, the next one changes none.
    void arbeitsblaetter_data()
    {
        QTest::addColumn<QString>("pfad");
        // The folder comes from WEGTAFEL_BEISPIELE.
        const std::vector<TBeispiel> blaetter = Beispiele(QStringLiteral(WEGTAFEL_BEISPIELE));
        // At least six sheets are required, so a wrong or empty folder cannot pass with no rows.
        QVERIFY(blaetter.size() >= 6);
        for (const TBeispiel& b : blaetter)
            QTest::newRow(qPrintable(QFileInfo(b.Pfad).fileName())) << b.Pfad;
    }

    void arbeitsblaetter()
    {
        QFETCH(QString, pfad);
        QFile datei(pfad);
        QVERIFY(datei.open(QIODevice::ReadOnly));
        const QByteArray text = datei.readAll();
        QVERIFY(!BeispielTitel(text).isEmpty());
        const TBlatt blatt = BlattAusText(text);
        // The task itself is printed when the check fails.
        QVERIFY2(blatt.Aufgabe.size() > 40, qPrintable(blatt.Aufgabe));
        // The round count is taken from the sheet's own comment.
        const QRegularExpressionMatch stabil =
            QRegularExpression(QStringLiteral("# Nach Runde (\\d+) ändert sich keine "
                                              "Routingtabelle mehr"))
                .match(QString::fromUtf8(text));
        QVERIFY2(stabil.hasMatch(), "no stated round count");
        const int runden = stabil.captured(1).toInt();

        const TZustand z = SzenarioLesen(pfad);
        // The worksheet read with the scenario must match the one read from the comments alone.
        QCOMPARE(z.Blatt, blatt);
        TNetz netz;
        TabellenSchreiben(netz.Tabellen(), z);
        // Infinity and the switch are set on the network from the state as well, so the rounds run
        // with the sheet's settings.
        netz.Inf = platform::toAnsi(z.Infinity);
        netz.SplitHorizon = z.SplitHorizon;
        // This collects the routing entries of all seven nodes for comparing rounds.
        auto routingTabellen = [&] {
            QStringList alle;
            for (char x = 'A'; x <= 'G'; ++x)
                alle << Zeilen(netz.RoutingTabelle[x]);
            return alle;
        };
        QStringList vorher = routingTabellen();
        // For a stated round of 3, rounds 1 to 4 run. Round 3 must differ from round 2, and round
        // 4 must equal round 3.
        for (int runde = 1; runde <= runden + 1; ++runde) {
            netz.Runden(1);
            const QStringList nachher = routingTabellen();
            if (runde == runden)
                QVERIFY2(nachher != vorher, "the stated round changes nothing");
            if (runde == runden + 1)
                QCOMPARE(nachher, vorher);
            vorher = nachher;
        }
    }

    // Title and task from the comment lines: the task is the paragraph that
    // begins with "Aufgabe:"; Wegtafel's own comment lines are no title.
    void blattAusText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("titel");
        QTest::addColumn<QString>("aufgabe");
        const QByteArray k = "Wegtafel-Szenario 1\n";
        // The title is the first comment line's text, and a bare "#" ends a paragraph.
        // Continuation lines are joined with one space and lose their indentation. Only the first
        // task counts.
        QTest::newRow("Titel, Erklärung, Aufgabe über zwei Zeilen, eine zweite Aufgabe")
            << k + "# Kette\n#\n# Erklärung\n#\n# Aufgabe: RT-Update\n#   drücken.\n#\n"
                   "# Aufgabe: nicht diese\n"
            << "Kette"
            << "RT-Update drücken.";
        // The task ends at the first line without '#', so "# b" after it is not part of it.
        QTest::newRow("Aufgabe endet an der ersten Zeile ohne #")
            << k + "# T\n# Aufgabe: a\n[Links]\n# b\nAB1\n"
            << "T"
            << "a";
        // The title is the first comment line that is not part of the task.
        QTest::newRow("Aufgabe vor dem Titel") << k + "# Aufgabe: tun\n# weiter\n#\n# Titel\n"
                                               << "Titel"
                                               << "tun weiter";
        QTest::newRow("ohne Aufgabe, wie ältere Blätter") << k + "# Alt\n# mehr\n"
                                                          << "Alt"
                                                          << "";
        // Comments before the header are read too. Runs of spaces and tabs become one space, and
        // the blank line ends the task before "# C".
        QTest::newRow("CR LF, BOM, Tabulatoren")
            << QByteArray("\xEF\xBB\xBF# Kette\r\n# Aufgabe:  A  und\r\n#\tB\r\n\r\n# C\r\n") + k
            << "Kette"
            << "A und B";
        QTest::newRow("von Wegtafel gespeichert, ohne Blatt") << SzenarioText(TZustand{}) << ""
                                                              << "";
    }

    void blattAusText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, titel);
        QFETCH(QString, aufgabe);
        const TBlatt blatt = BlattAusText(text);
        QCOMPARE(blatt.Titel, titel);
        QCOMPARE(blatt.Aufgabe, aufgabe);
        // BeispielTitel must give the same title as BlattAusText for every row.
        QCOMPARE(BeispielTitel(text), titel);
    }

    void beispielTitel_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("titel");
        QTest::newRow("erste Kommentarzeile")
            << QByteArray("Wegtafel-Szenario 1\n#\n# Zählen  \n# mehr\n") << "Zählen";
        QTest::newRow("vor der Kennung, mit BOM")
            << QByteArray("\xEF\xBB\xBF# Kette\r\nWegtafel-Szenario 1\r\n") << "Kette";
        // A text without comment lines has an empty title.
        QTest::newRow("keiner") << QByteArray("Wegtafel-Szenario 1\n[Links]\nAB1\n") << "";
    }

    void beispielTitel()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, titel);
        QCOMPARE(BeispielTitel(text), titel);
    }

    // The example loads and counts to Infinity as the lesson says.
    void beispielZaehlenBisUnendlich()
    {
        const TZustand z =
            SzenarioLesen(QStringLiteral(WEGTAFEL_BEISPIELE "/zaehlen-bis-unendlich.txt"));
        QCOMPARE(z.Links, AnsiString("AB1\r\n"));
        QCOMPARE(z.Blatt.Titel, QStringLiteral("Zählen bis Unendlich"));
        // The example is the chain A-B-C after two rounds with the B-C link removed: the tables
        // still know C while no link leads there.
        QCOMPARE(z, [&] {
            TZustand nachZwei = NachRunden("AB1\r\nBC1\r\n", 2);
            nachZwei.Links = "AB1\r\n";
            nachZwei.Blatt = z.Blatt;
            return nachZwei;
        }());

        TNetz netz;
        TabellenSchreiben(netz.Tabellen(), z);
        netz.Runden(1);
        // After one round, B reaches C only through A, at cost 3.
        QCOMPARE(Zeilen(netz.RoutingTabelle['B']), QStringLiteral("AA1 CA3"));
        netz.Runden(13);
        // After 14 rounds in all, A's cost to C has counted up to 16.
        QCOMPARE(Zeilen(netz.RoutingTabelle['A']), QStringLiteral("BB1 CB16"));
        netz.Runden(2);
        // Two rounds later the routes to C are gone from both tables.
        QCOMPARE(Zeilen(netz.RoutingTabelle['A']), QStringLiteral("BB1"));
        QCOMPARE(Zeilen(netz.RoutingTabelle['B']), QStringLiteral("AA1"));
    }
};

QTEST_MAIN(TestWegtafelSzenario)
#include "tst_wegtafel_szenario.moc"
