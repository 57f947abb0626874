// Practice: each step's entry judged for both series, the edge cases of the
// check among them; the made-up numbers; a session's score; the worksheet.
#include "banknote/uArbeitsblatt.h"
#include "banknote/uUebung.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace scheinblick;

// QTest::addColumn and QFETCH can carry these two enum types only once they are registered with
// Qt's meta-type system.
Q_DECLARE_METATYPE(scheinblick::Schrittart)
Q_DECLARE_METATYPE(scheinblick::Bewertung::Ergebnis)

namespace {

// Keeps the letter part and digit part the number splits into, plus the series the check reports
// for them. Q_ASSERT only stops debug builds, so every number passed here must split.
Aufgabe aufgabe(const char* seriennummer)
{
    const auto teile = teileSeriennummer(seriennummer);
    Q_ASSERT(teile);
    return {pruefeSeriennummer(teile->buchstabe, teile->nummer).serie, teile->buchstabe,
            teile->nummer};
}

// The step of that kind; the index-th of its kind (the second letter's code).
Schritt schritt(const Aufgabe& a, Schrittart art, int index = 0)
{
    // index counts down over steps of the matching kind only, so Code with index 1 skips the first
    // code and picks the second letter's code on a Europa number.
    for (const Schritt& s : schritteVon(a))
        if (s.art == art && index-- == 0)
            return s;
    return {};
}

} // namespace

class TestUebung : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the serial number, the step (kind plus index within that kind), the typed
    // entry, the expected verdict and a fragment the hint must contain. An empty fragment is
    // contained in any hint, so it asks nothing of it.
    void bewertung_data()
    {
        QTest::addColumn<QString>("nummer");
        QTest::addColumn<Schrittart>("art");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("eingabe");
        QTest::addColumn<Bewertung::Ergebnis>("ergebnis");
        QTest::addColumn<QString>("hinweis"); // a part of it

        const auto R = Bewertung::Richtig;
        const auto F = Bewertung::Falsch;
        const auto U = Bewertung::Unlesbar;
        // X is code 88, which puts two eights ahead of the digits, and 63 leaves remainder 0 by 9.
        // The check digit is 2, because 61 plus a single digit reaches a multiple of 9 only with
        // 2.
        const QString x = QStringLiteral("X12345678902"); // 8+8+1+...+0+2 = 63
        QTest::newRow("code right") << x << Schrittart::Code << 0 << "88" << R << "";
        // 24 is X's place in the alphabet rather than its character code, and it gets a hint of
        // its own.
        QTest::newRow("code as the place in the alphabet")
            << x << Schrittart::Code << 0 << "24" << F << "Stelle im Alphabet";
        QTest::newRow("code wrong") << x << Schrittart::Code << 0 << "87" << F << "Code von X";
        QTest::newRow("code not a number") << x << Schrittart::Code << 0 << "X" << U << "Zahl";
        QTest::newRow("code empty") << x << Schrittart::Code << 0 << "" << U << "Zahl";
        QTest::newRow("sum right, blanks and a leading zero")
            << x << Schrittart::Quersumme << 0 << " 063 " << R << "";
        // 47 is the sum of the written digits alone: 63 minus the 8+8 of X's code.
        QTest::newRow("sum of the digits alone")
            << x << Schrittart::Quersumme << 0 << "47" << F << "Ziffern der Codes";
        QTest::newRow("sum wrong") << x << Schrittart::Quersumme << 0 << "62" << F << "Quersumme";
        QTest::newRow("sum negative") << x << Schrittart::Quersumme << 0 << "-63" << U << "Zahl";
        QTest::newRow("remainder 0") << x << Schrittart::Rest << 0 << "0" << R << "";
        // The remainder of 63 by 9 is 0; entering 9 is wrong, because a remainder by 9 lies
        // between 0 and 8.
        QTest::newRow("remainder 9 for 0")
            << x << Schrittart::Rest << 0 << "9" << F << "zwischen 0 und 8";
        // 7 is the quotient 63 / 9, not the remainder.
        QTest::newRow("remainder the quotient")
            << x << Schrittart::Rest << 0 << "7" << F << "Teile die Quersumme";
        QTest::newRow("check digit") << x << Schrittart::Pruefziffer << 0 << "2" << R << "";
        QTest::newRow("check digit wrong")
            << x << Schrittart::Pruefziffer << 0 << "3" << F << "ohne die letzte";
        QTest::newRow("check digit two digits")
            << x << Schrittart::Pruefziffer << 0 << "11" << F << "einzelne Ziffer";
        // Blanks and capitals do not matter, and g alone counts as gültig. ungueltig spelled with
        // ue is still read as a verdict (a wrong one here), while ja is not read as a verdict at
        // all.
        QTest::newRow("verdict") << x << Schrittart::Urteil << 0 << " Gültig " << R << "";
        QTest::newRow("verdict short") << x << Schrittart::Urteil << 0 << "g" << R << "";
        QTest::newRow("verdict wrong")
            << x << Schrittart::Urteil << 0 << "ungueltig" << F << "Rest 0";
        QTest::newRow("verdict unreadable")
            << x << Schrittart::Urteil << 0 << "ja" << U << "gültig";

        // 8+8 and 2 make 18: the last digit 0 could as well be 9.
        const QString null = QStringLiteral("X00000000020");
        // The step's solution names two digits, so each of them is accepted on its own.
        QTest::newRow("check digit 0 of 0 or 9")
            << null << Schrittart::Pruefziffer << 0 << "0" << R << "";
        QTest::newRow("check digit 9 of 0 or 9")
            << null << Schrittart::Pruefziffer << 0 << "9" << R << "";
        QTest::newRow("leading zeros, sum")
            << null << Schrittart::Quersumme << 0 << "18" << R << "";

        // U and C give 85 and 67; 8+5+6+7+7+0+9+8+1+9+5+1+3+3 = 72, remainder 0.
        const QString europa = QStringLiteral("UC7098195133"); // 85 67 ..., 72
        QTest::newRow("Europa first code") << europa << Schrittart::Code << 0 << "85" << R << "";
        QTest::newRow("Europa second code") << europa << Schrittart::Code << 1 << "67" << R << "";
        QTest::newRow("Europa first code for the second")
            << europa << Schrittart::Code << 1 << "85" << F << "Code von C";
        QTest::newRow("Europa sum") << europa << Schrittart::Quersumme << 0 << "72" << R << "";
        // 46 is 72 minus the code digits 8+5+6+7 = 26.
        QTest::newRow("Europa sum without the codes")
            << europa << Schrittart::Quersumme << 0 << "46" << F << "Ziffern der Codes";
        QTest::newRow("Europa check digit")
            << europa << Schrittart::Pruefziffer << 0 << "3" << R << "";

        // A last digit of 4 gives 73 and remainder 1, yet the digit that would make the number
        // valid is still 3. On an invalid number, the right entries describe the number as it
        // stands.
        const QString falsch = QStringLiteral("UC7098195134"); // 73
        QTest::newRow("invalid, remainder") << falsch << Schrittart::Rest << 0 << "1" << R << "";
        QTest::newRow("invalid, check digit")
            << falsch << Schrittart::Pruefziffer << 0 << "3" << R << "";
        QTest::newRow("invalid, verdict")
            << falsch << Schrittart::Urteil << 0 << "ungültig" << R << "";
        QTest::newRow("invalid, taken as valid")
            << falsch << Schrittart::Urteil << 0 << "gültig" << F << "Rest 0";
    }

    void bewertung()
    {
        QFETCH(QString, nummer);
        QFETCH(Schrittart, art);
        QFETCH(int, index);
        QFETCH(QString, eingabe);
        QFETCH(Bewertung::Ergebnis, ergebnis);
        QFETCH(QString, hinweis);
        const Aufgabe a = aufgabe(nummer.toLatin1().constData());
        const Schritt s = schritt(a, art, index);
        const Bewertung b = bewerteSchritt(a, s, eingabe);
        QCOMPARE(b.ergebnis, ergebnis);
        // On failure the actual hint is printed, so a mismatch shows its text.
        QVERIFY2(b.hinweis.contains(hinweis), qPrintable(b.hinweis));
        // A hint names the step, never its answer.
        if (ergebnis == Bewertung::Falsch && s.loesung.size() > 1)
            QVERIFY2(!b.hinweis.contains(s.loesung), qPrintable(b.hinweis));
    }

    // A Europa number yields six steps, one code per letter. A first-series number yields five.
    // The check digit that could be 0 or 9 is one solution string.
    void schritteBeiderSerien()
    {
        QStringList fragen, loesungen;
        for (const Schritt& s : schritteVon(aufgabe("UC7098195133"))) {
            fragen << s.frage;
            loesungen << s.loesung;
        }
        QCOMPARE(fragen,
                 QStringList({"Code von U", "Code von C", "Quersumme", "Rest beim Teilen durch 9",
                              "Prüfziffer (letzte Ziffer)", "gültig oder ungültig?"}));
        QCOMPARE(loesungen, QStringList({"85", "67", "72", "0", "3", "gültig"}));
        QCOMPARE(schritteVon(aufgabe("X00000000020")).size(), std::size_t(5));
        QCOMPARE(schritt(aufgabe("X00000000020"), Schrittart::Pruefziffer).loesung,
                 QStringLiteral("0 oder 9"));
    }

    void anteilGueltig_data()
    {
        QTest::addColumn<int>("prozent");
        QTest::addColumn<int>("serien");
        QTest::newRow("none valid, both") << 0 << int(Serienwahl::Beide);
        QTest::newRow("30 %, first series") << 30 << int(Serienwahl::Erste);
        QTest::newRow("half, Europa") << 50 << int(Serienwahl::Europa);
        QTest::newRow("all valid, both") << 100 << int(Serienwahl::Beide);
    }

    void anteilGueltig()
    {
        QFETCH(int, prozent);
        QFETCH(int, serien);
        // Every drawn task must be new, parse without error, and belong to the series it claims.
        // Its first letter must be given out in that series, and it must carry eleven characters
        // after the first letter.
        Aufgabengeber geber(prozent, Serienwahl(serien), 7);
        const int n = 2000;
        int gueltig = 0, europa = 0;
        std::set<platform::AnsiString> gesehen;
        for (int i = 0; i < n; ++i) {
            const Aufgabe a = geber.naechste();
            // std::set::insert reports a duplicate with false in .second; that fails the check and
            // prints the number.
            QVERIFY2(gesehen.insert(a.seriennummer()).second, a.seriennummer().c_str());
            const Pruefung p = pruefeSeriennummer(a.buchstabe, a.nummer);
            QCOMPARE(p.fehler, Fehler::Keiner);
            QCOMPARE(p.serie, a.serie);
            QVERIFY(istVergeben(a.buchstabe[0], a.serie));
            QCOMPARE(a.nummer.size(), std::size_t(11));
            gueltig += p.gueltig;
            europa += a.serie == Serie::Europa;
        }
        // Exact over every 20 in a row.
        QCOMPARE(gueltig, n * prozent / 100);
        // With both series mixed, the Europa count must lie strictly between 800 and 1200 of the
        // 2000.
        if (Serienwahl(serien) == Serienwahl::Beide)
            QVERIFY(europa > n * 4 / 10 && europa < n * 6 / 10);
        else
            QCOMPARE(europa, Serienwahl(serien) == Serienwahl::Europa ? n : 0);
    }

    void keineWiederholungNachEinstellen()
    {
        // Few numbers to draw from: a letter's last digit forced by the verdict.
        Aufgabengeber geber(100, Serienwahl::Erste, 1);
        std::set<platform::AnsiString> gesehen;
        for (int i = 0; i < 300; ++i) {
            // Changing the share halfway must not bring back any number from the first 150,
            // because the set spans all 300 draws.
            if (i == 150)
                geber.einstellen(0, Serienwahl::Erste);
            QVERIFY(gesehen.insert(geber.naechste().seriennummer()).second);
        }
        QCOMPARE(geber.prozentGueltig(), 0);
    }

    void punkteEinerSitzung()
    {
        Uebung u(Aufgabengeber(50, Serienwahl::Beide, 3));
        const std::size_t schritte = u.schritte().size();
        // First step wrong, then right: done, but not at the first try.
        QCOMPARE(u.eingeben(QStringLiteral("1")).ergebnis, Bewertung::Falsch);
        // A wrong entry leaves the session at step 0.
        QCOMPARE(u.schritt(), std::size_t(0));
        QCOMPARE(u.eingeben(u.schritte()[0].loesung).ergebnis, Bewertung::Richtig);
        // Something unreadable counts as no try.
        QCOMPARE(u.eingeben(QStringLiteral("?")).ergebnis, Bewertung::Unlesbar);
        // The unreadable entry did not move on, so step 1's solution is still accepted here.
        QCOMPARE(u.eingeben(u.schritte()[1].loesung).ergebnis, Bewertung::Richtig);
        // Showing step 2's solution returns that step's answer, and the step then counts as a
        // shown solution instead of a first-try success.
        QCOMPARE(u.loesungZeigen(), u.schritte()[2].loesung);
        while (!u.fertig())
            QCOMPARE(u.eingeben(u.schritte()[u.schritt()].loesung).ergebnis, Bewertung::Richtig);
        // Two steps missed the first try: step 0 after a wrong entry and step 2 after its solution
        // was shown. Six steps give 4 first tries, five steps give 3.
        QCOMPARE(u.punkte().aufgaben, 1);
        QCOMPARE(u.punkte().schritte, int(schritte));
        QCOMPARE(u.punkte().ersterVersuch, int(schritte) - 2);
        QCOMPARE(u.punkte().loesungen, 1);
        // A finished task takes no more entries; anything typed now is judged unreadable.
        QCOMPARE(u.eingeben(QStringLiteral("1")).ergebnis, Bewertung::Unlesbar);

        const platform::AnsiString erste = u.aufgabe().seriennummer();
        // A new task resets the step to 0 but keeps the running score, which punktezeile then
        // spells out.
        u.naechsteAufgabe();
        QVERIFY(u.aufgabe().seriennummer() != erste);
        QCOMPARE(u.schritt(), std::size_t(0));
        QCOMPARE(punktezeile(u.punkte()),
                 QStringLiteral("Aufgaben: 1 · beim ersten Versuch richtig: %1 von %2 Schritten · "
                                "Lösungen gezeigt: 1")
                     .arg(schritte - 2)
                     .arg(schritte));
    }

    // The sheet as PDF, read back with poppler's pdftotext: the numbers on
    // the first page, again with their key on the second.
    void arbeitsblattAlsPdf()
    {
        // Outside Windows the text is read back through pdftotext, so the tool must be installed
        // there. Without it, only the file's structure is checked.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
#ifndef _WIN32
        QVERIFY2(!pdftotext.isEmpty(), "pdftotext fehlt (Paket poppler-utils)");
#endif
        QTemporaryDir ordner;
        const QString pfad = ordner.filePath(QStringLiteral("blatt.pdf"));
        // Two fixed numbers plus eight drawn ones make ten, exactly kArbeitsblattHoechstens, so no
        // task is cut off.
        std::vector<Aufgabe> aufgaben{aufgabe("UC7098195133"), aufgabe("X12345678901")};
        Aufgabengeber geber(50, Serienwahl::Beide, 9);
        for (int i = 0; i < 8; ++i)
            aufgaben.push_back(geber.naechste());
        QVERIFY(speichereArbeitsblatt(pfad, aufgaben));
        // A path inside a missing directory cannot be opened, so saving there returns false.
        QVERIFY(
            !speichereArbeitsblatt(ordner.filePath(QStringLiteral("fehlt/blatt.pdf")), aufgaben));
        if (pdftotext.isEmpty()) {
            // Windows has no reader to hand (the Linux suite reads the text
            // back): a PDF of two pages it is.
            QFile datei(pfad);
            QVERIFY(datei.open(QIODevice::ReadOnly));
            const QByteArray inhalt = datei.readAll();
            QVERIFY(inhalt.startsWith("%PDF-"));
            // Counts page objects only: /Type /Page followed by a line end or a blank, which
            // leaves out the /Pages tree node.
            QCOMPARE(inhalt.count("/Type /Page\n") + inhalt.count("/Type /Page\r") +
                         inhalt.count("/Type /Page "),
                     2);
            return;
        }

        QProcess p;
        p.start(pdftotext, {QStringLiteral("-layout"), pfad, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        // pdftotext ends each page with a form feed, so splitting leaves an empty piece after the
        // last page; that piece is dropped next.
        QStringList seiten = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
        if (seiten.last().trimmed().isEmpty())
            seiten.removeLast();
        QCOMPARE(seiten.size(), 2);
        for (const Aufgabe& a : aufgaben) {
            const QString nummer = QString::fromLatin1(a.seriennummer());
            QVERIFY2(seiten[0].contains(nummer), qPrintable(nummer));
            QVERIFY2(seiten[1].contains(nummer), qPrintable(nummer));
            QVERIFY2(seiten[1].contains(loesungszeile(a)), qPrintable(loesungszeile(a)));
            QVERIFY(!seiten[0].contains(loesungszeile(a)));
        }
        QVERIFY(seiten[1].contains(
            QStringLiteral("Code(s) 85 67 · Quersumme 72 · Rest 0 · Prüfziffer 3 · gültig")));
        // X12345678901 appears on the key page with X written as 88, and its digit sum 62 leaves
        // remainder 8, which makes it invalid.
        QVERIFY(seiten[1].contains(QStringLiteral("8812345678901")));
        QVERIFY(seiten[1].contains(QStringLiteral("8+8+1+2+3+4+5+6+7+8+9+0+1 = 62")));
    }
};

QTEST_MAIN(TestUebung)
#include "tst_uebung.moc"
