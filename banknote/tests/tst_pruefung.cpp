/*
 * Tests pruefeSeriennummer, which turns a letter field and a number field into a Pruefung: the
 * normalised fields, the lines of working, the verdict, the origin line and any error. It also
 * tests teileSeriennummer, which splits one pasted text into those two fields. The check and
 * failure tests take their rows from serialNumberRows and failingRows, which the window's tests
 * use too. Strings cross between QString and the check's AnsiString through toAnsi and fromAnsi.
 */
#include "banknote/uPruefung.h"

#include "seriennummern.h"

#include "platform/convert.h"

#include <QTest>

using platform::AnsiString;
using platform::fromAnsi;
using platform::toAnsi;
using scheinblick::Fehler;
using scheinblick::pruefeSeriennummer;
using scheinblick::Pruefung;

class TestPruefung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The program's language, which its window sets when it is built.
        platform::setMessageLanguage(platform::MessageLanguage::English);
    }

    // The rows come from serialNumberRows, so the window test bothSeries checks the very same
    // numbers through its fields and labels.
    void check_data() { serialNumberRows(); }

    void check()
    {
        QFETCH(QString, letter);
        QFETCH(QString, number);
        QFETCH(QString, field1);
        QFETCH(QString, field2);
        QFETCH(QString, codes);
        QFETCH(QString, sum);
        QFETCH(bool, valid);
        QFETCH(QString, origin);
        const Pruefung p = pruefeSeriennummer(toAnsi(letter), toAnsi(number));
        QCOMPARE(p.fehler, Fehler::Keiner);
        // field1 and field2 are the fields as the check leaves them, which need not equal what
        // went in; zeile2 is only their concatenation.
        QCOMPARE(fromAnsi(p.buchstabe), field1);
        QCOMPARE(fromAnsi(p.nummer), field2);
        QCOMPARE(fromAnsi(p.zeile2), field1 + field2);
        QCOMPARE(fromAnsi(p.zeile3), codes);
        QCOMPARE(fromAnsi(p.zeile4), sum);
        QCOMPARE(p.gueltig, valid);
        QCOMPARE(fromAnsi(p.zeile5),
                 QStringLiteral("Der Code ") + field1 + field2 +
                     (valid ? QStringLiteral(" ist gültig!") : QStringLiteral(" ist ungültig!")));
        QCOMPARE(fromAnsi(p.herkunft), origin);
    }

    void failure_data()
    {
        // failingRows supplies letter, number, field1, field2 and message; the message carries no
        // closing full stop, which the window adds when it shows it.
        failingRows();
        // Beyond what the fields let anyone type: the check takes any length,
        // and only the conversion's range ends it.
        QTest::newRow("letter and eleven digits")
            << "A"
            << "B12345678901"
            << "A"
            << "B12345678901"
            << "'65B12345678901' is not a valid integer value";
        // The letter's code 88 in front of twenty nines makes 22 digits, too many for the
        // conversion.
        QTest::newRow("beyond 64 bits") << "X"
                                        << "99999999999999999999"
                                        << "X"
                                        << "99999999999999999999"
                                        << "'8899999999999999999999' is not a valid integer value";
    }

    void failure()
    {
        QFETCH(QString, letter);
        QFETCH(QString, number);
        QFETCH(QString, field1);
        QFETCH(QString, field2);
        QFETCH(QString, message);
        const Pruefung p = pruefeSeriennummer(toAnsi(letter), toAnsi(number));
        // Only an empty letter gives BuchstabeFehlt; every other failing row is a failed integer
        // conversion.
        QCOMPARE(p.fehler, letter.isEmpty() ? Fehler::BuchstabeFehlt : Fehler::KeineGanzzahl);
        QCOMPARE(p.fehlermeldung, message);
        QCOMPARE(fromAnsi(p.buchstabe), field1);
        QCOMPARE(fromAnsi(p.nummer), field2);
        QCOMPARE(fromAnsi(p.zeile2), field1 + field2);
        // A failed check leaves the sum, verdict and origin lines empty, while the fields and
        // zeile2 are still filled.
        QVERIFY(p.zeile4.empty() && p.zeile5.empty() && p.herkunft.empty());
    }

    // Every letter gets an origin line of its series, and the two tables
    // differ: a country's letter need not be a printer's.
    void everyLetterHasAnOrigin()
    {
        QString countries;
        QString printers;
        // Each letter is checked twice: an all-digit number yields a country line, a number
        // starting with a letter a printer line.
        for (char c = 'A'; c <= 'Z'; ++c) {
            const AnsiString letter(1, c);
            const Pruefung first = pruefeSeriennummer(letter, "12345678901");
            const Pruefung europa = pruefeSeriennummer(letter, "A1234567890");
            QVERIFY(first.herkunft.starts_with("Ausgabeland: ") ||
                    first.herkunft == "Buchstabe nicht vergeben");
            QVERIFY(europa.herkunft.starts_with("Druckerei: ") ||
                    europa.herkunft == "Buchstabe nicht vergeben");
            if (first.herkunft.starts_with("Ausgabeland: "))
                countries += QLatin1Char(c);
            if (europa.herkunft.starts_with("Druckerei: "))
                printers += QLatin1Char(c);
        }
        QCOMPARE(countries, QStringLiteral("BCDEFGHLMNPRSTUVXYZ"));
        QCOMPARE(printers, QStringLiteral("DEFHJMNPRSTUVWXYZ"));
    }

    void split_data()
    {
        QTest::addColumn<QString>("text");
        // The letter field's part, a bar, the number field's; empty for none.
        QTest::addColumn<QString>("fields");
        QTest::newRow("first series") << "X09537222701"
                                      << "X|09537222701";
        QTest::newRow("first series, grouped") << "X 0953 7222 701"
                                               << "X|09537222701";
        QTest::newRow("Europa, case kept") << "uc7098195133"
                                           << "u|c7098195133";
        // Tab, no-break space and the closing CR LF are dropped like ordinary spaces.
        QTest::newRow("Europa, tab, no-break space, line break") << "UC\t709\u00a0819 5133\r\n"
                                                                 << "U|C7098195133";
        // Whatever the spacing, the twelve characters left must be one letter and eleven digits or
        // two letters and ten digits; any other count or mix gives no result.
        QTest::newRow("ten digits") << "X0953722270"
                                    << "";
        QTest::newRow("twelve digits") << "X095372227011"
                                       << "";
        QTest::newRow("three letters") << "UCA098195133"
                                       << "";
        QTest::newRow("digit first") << "1X0953722270"
                                     << "";
        QTest::newRow("letter among the digits") << "X0953722A701"
                                                 << "";
        // A letter outside A–Z gives no split, though the check itself accepts Ä, as the window's
        // umlaut row shows.
        QTest::newRow("umlaut as letter") << "Ä09537222701"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void split()
    {
        QFETCH(QString, text);
        QFETCH(QString, fields);
        const auto teile = scheinblick::teileSeriennummer(toAnsi(text));
        // An empty optional maps to an empty QString, which the rows without a split expect.
        QCOMPARE(teile ? fromAnsi(teile->buchstabe + "|" + teile->nummer) : QString(), fields);
    }
};

// No window is built, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestPruefung)
#include "tst_pruefung.moc"
