// Reading a serial number from a photo: choosing among what recognition
// found, and recognition itself on rendered photos of both series.
#include "banknote/uFotoLeser.h"
#ifdef NETZ_OCR
#include "banknote/uTexterkennung.h"
#include "fotos.h"
#endif

#include <QTest>

using namespace scheinblick;

namespace {

// Each line becomes one find, with a 200x30 frame 40 pixels below the previous one, rating 80 and
// no alternative characters, so find i has a frame of its own that auswahl can compare against.
std::vector<Textfund> funde(const QStringList& zeilen)
{
    std::vector<Textfund> f;
    for (int i = 0; i < zeilen.size(); ++i)
        f.push_back({zeilen[i], QRect(10, 40 * i, 200, 30), 80, {}});
    return f;
}

// Each doubt is written as place:other character and joined with spaces; a doubt with no other
// character (oder zero, as for a letter not given out) shows '?'. For example, {1,'O','0'} gives
// "1:0".
QString zweifelText(const Lesung& l)
{
    QStringList z;
    for (const Zweifel& d : l.zweifel)
        z.append(QStringLiteral("%1:%2").arg(d.stelle).arg(QLatin1Char(d.oder ? d.oder : '?')));
    return z.join(QLatin1Char(' '));
}

} // namespace

class TestFotoleser : public QObject
{
    Q_OBJECT

private slots:
    // An empty gelesen means no reading is expected, and those rows give zeile as -1.
    void auswahl_data()
    {
        QTest::addColumn<QStringList>("zeilen");
        QTest::addColumn<QString>("gelesen"); // empty: none
        QTest::addColumn<int>("zeile");
        QTest::addColumn<bool>("gueltig");
        QTest::addColumn<QString>("zweifel"); // place:other character, ...

        // The 1 in the second place could also be read as an I, so a clean first-series read still
        // carries the doubt 1:I.
        QTest::newRow("first series")
            << QStringList{"X12345678902"} << "X12345678902" << 0 << true << "1:I";
        QTest::newRow("Europa series")
            << QStringList{"UC7098195133"} << "UC7098195133" << 0 << true << "";
        QTest::newRow("invalid is still read")
            << QStringList{"X12345678901"} << "X12345678901" << 0 << false << "";
        QTest::newRow("gaps and noise inside")
            << QStringList{"UC 7098 1951.33"} << "UC7098195133" << 0 << true << "";
        QTest::newRow("among other print")
            << QStringList{"50", "EURO", "BCE ECB 2013", "S34576154467 EZB"} << "S34576154467" << 3
            << true << "";
        // In the digit part, B and O are taken as the digits 8 and 0 they look like.
        QTest::newRow("B and O read as digits")
            << QStringList{"X1234567B9O2"} << "X12345678902" << 0 << true << "1:I";
        QTest::newRow("a digit after the letter: first series")
            << QStringList{"U07098195133"} << "U07098195133" << 0 << false << "";
        // The first place must be a letter, so a 0 there is read as O, and the number then fails
        // the check.
        QTest::newRow("a digit read as a letter")
            << QStringList{"0C7098195133"} << "OC7098195133" << 0 << false << "";
        // With two candidates of equal quality, the one that passes the check wins, and its frame
        // is the second line's.
        QTest::newRow("the check breaks a tie")
            << QStringList{"X12345678901", "X12345678902"} << "X12345678902" << 1 << true << "1:I";
        // A line with a look-alike (S for 5) loses to a clean line even though the clean one fails
        // the check.
        QTest::newRow("fewer look-alikes before the check")
            << QStringList{"X1234S678902", "X12345678901"} << "X12345678901" << 1 << false << "";
        QTest::newRow("lower case")
            << QStringList{"uc7098195133"} << "UC7098195133" << 0 << true << "";
        // The second place fits both series: the check decides, but against
        // what recognition saw only with a doubt.
        QTest::newRow("zero for O in the second place")
            << QStringList{"T08812345679"} << "TO8812345679" << 0 << true << "1:0";
        QTest::newRow("O as seen in the second place")
            << QStringList{"TO8812345679"} << "TO8812345679" << 0 << true << "";
        QTest::newRow("a first letter given out in one series only")
            << QStringList{"B08812345679"} << "B08812345679" << 0 << false << "";
        // The number passes, but its first letter is not given out, which gives a doubt with no
        // other character.
        QTest::newRow("a valid number with a letter not given out")
            << QStringList{"O14285871776"} << "O14285871776" << 0 << true << "0:?";
        // Eleven characters are one too few; a K in the digits matches no digit; and an empty list
        // reads nothing.
        QTest::newRow("too short") << QStringList{"X1234567890"} << "" << -1 << false << "";
        QTest::newRow("a letter where none fits")
            << QStringList{"X1234567K902"} << "" << -1 << false << "";
        QTest::newRow("nothing") << QStringList{} << "" << -1 << false << "";
    }

    // A reading is checked against its text, its verdict, the frame of the line it came from, its
    // two fields put back together, its doubts, and sicher(), which must be true exactly when
    // there is no doubt.
    void auswahl()
    {
        QFETCH(QStringList, zeilen);
        QFETCH(QString, gelesen);
        QFETCH(int, zeile);
        QFETCH(bool, gueltig);
        QFETCH(QString, zweifel);
        const std::vector<Textfund> f = funde(zeilen);
        const std::optional<Lesung> l = waehleSeriennummer(f);
        QCOMPARE(l.has_value(), !gelesen.isEmpty());
        if (!l)
            return;
        QCOMPARE(l->seriennummer, gelesen);
        QCOMPARE(l->gueltig, gueltig);
        // Reached only with a reading, so a zeile of -1 never indexes f.
        QCOMPARE(l->rahmen, f[std::size_t(zeile)].rahmen);
        QCOMPARE(QString::fromLatin1(l->felder.buchstabe + l->felder.nummer), gelesen);
        QCOMPARE(zweifelText(*l), zweifel);
        QCOMPARE(l->sicher(), zweifel.isEmpty());
    }

    // What else recognition thought each character could be.
    void andereZeichen_data()
    {
        QTest::addColumn<QString>("zeile");
        QTest::addColumn<QStringList>("andere"); // one for each character
        QTest::addColumn<QString>("gelesen");
        QTest::addColumn<QString>("zweifel");
        QTest::addColumn<float>("sicherheit"); // recognition's rating of the line
        // keine holds twelve empty entries, one for each character of the line; an entry that is
        // not empty is another character recognition thought possible there.
        const QStringList keine(12);
        QStringList iStattEins = keine, neunStattNull = keine, nullStattO = keine,
                    sechsStattFuenf = keine;
        iStattEins[1] = "I";
        neunStattNull[10] = "9";
        nullStattO[1] = "0";
        sechsStattFuenf[5] = "6";
        QTest::newRow("sure of the 1") << "X12345678902" << keine << "X12345678902"
                                       << "" << 80.0f;
        QTest::newRow("an I as likely") << "X12345678902" << iStattEins << "X12345678902"
                                        << "1:I" << 80.0f;
        // Place 10 is 0; a 9 there raises the digit sum by 9, so the number still passes and the 9
        // becomes a doubt.
        QTest::newRow("a 9 that passes as well")
            << "X12345678902" << neunStattNull << "X12345678902"
            << "10:9" << 80.0f;
        // Changing 5 to 6 raises the sum by 1 and breaks divisibility by 9, so the 6 is ruled out
        // and no doubt remains.
        QTest::newRow("a 6 that fails the check")
            << "X12345678902" << sechsStattFuenf << "X12345678902"
            << "" << 80.0f;
        // Unlike "zero for O in the second place", the O here is what was seen, so the 0 offered
        // for it raises no doubt.
        QTest::newRow("O seen, the check for it, 0 possible")
            << "TO8812345679" << nullStattO << "TO8812345679"
            << "" << 80.0f;
        // Alone each changes the digit sum by 1 or 3; two together by 0.
        QStringList zweiZugleich = keine;
        zweiZugleich[3] = "O"; // -3
        zweiZugleich[4] = "5"; // +1
        zweiZugleich[6] = "9"; // +3
        zweiZugleich[9] = "B"; // -1
        QStringList fuenfStattVier = keine;
        fuenfStattVier[4] = "5";
        // The O and B alternatives are reported as the digits 0 and 8 they stand for in the number
        // part.
        QTest::newRow("two at once that pass together")
            << "X12345678902" << zweiZugleich << "X12345678902"
            << "3:0 4:5 6:9 9:8" << 80.0f;
        // The 5 for the 4 changes the sum by 1; on a line rated 80 the check rules it out, while
        // at 20 it stays as a doubt.
        QTest::newRow("a well rated line: the check rules out the 5")
            << "X12345678902" << fuenfStattVier << "X12345678902"
            << "" << 80.0f;
        QTest::newRow("a poorly rated line: the 5 in doubt")
            << "X12345678902" << fuenfStattVier << "X12345678902"
            << "4:5" << 20.0f;
        QTest::newRow("nothing known when the counts differ")
            << "X12345678902" << QStringList(11) << "X12345678902"
            << "1:I" << 80.0f;
    }

    void andereZeichen()
    {
        QFETCH(QString, zeile);
        QFETCH(QStringList, andere);
        QFETCH(QString, gelesen);
        QFETCH(QString, zweifel);
        QFETCH(float, sicherheit);
        std::vector<Textfund> f = funde({zeile});
        // The rating is set before the choice, because it decides the rows with well and poorly
        // rated lines.
        f[0].sicherheit = sicherheit;
        // Each alternative becomes Latin-1 bytes; an empty string stands for none.
        for (const QString& a : andere)
            f[0].andere.push_back(a.toLatin1());
        const std::optional<Lesung> l = waehleSeriennummer(f);
        QVERIFY(l);
        QCOMPARE(l->seriennummer, gelesen);
        QCOMPARE(zweifelText(*l), zweifel);
    }

    // Two looks at the same place that read two numbers, both passing.
    void zweiLesartenAmSelbenOrt()
    {
        // The lines differ only at place 10 (0 against 9). Their frames, offset by 5,3, overlap,
        // so they count as the same place, and whichever is chosen carries the other's character
        // as its doubt.
        std::vector<Textfund> f = funde({"X12345678902", "X12345678992"});
        f[1].rahmen = f[0].rahmen.translated(5, 3);
        f[0].andere.assign(12, QByteArray());
        f[1].andere.assign(12, QByteArray());
        const std::optional<Lesung> l = waehleSeriennummer(f);
        QVERIFY(l);
        QCOMPARE(zweifelText(*l), l->seriennummer == "X12345678902" ? "10:9" : "10:0");
        // Elsewhere on the photo, another number is no doubt about this one.
        f[1].rahmen.translate(0, 200);
        QVERIFY(waehleSeriennummer(f)->sicher());
    }

    // Places are written 1-based, alternatives for one place are merged into one list ending in
    // "oder", places are joined by commas with a final "und", an empty doubt list gives an empty
    // text, and a doubt without another character reads "ist nicht vergeben".
    void zweifelBeschrieben()
    {
        Lesung l;
        l.seriennummer = QStringLiteral("TO8812345670");
        QCOMPARE(beschreibeZweifel(l), QString());
        l.zweifel = {{1, 'O', '0'}};
        QCOMPARE(beschreibeZweifel(l), QStringLiteral("das 2. Zeichen (O oder 0)"));
        l.zweifel = {{1, 'O', '0'}, {1, 'O', 'Q'}, {11, '0', '9'}};
        QCOMPARE(beschreibeZweifel(l),
                 QStringLiteral("das 2. Zeichen (O, 0 oder Q) und das 12. Zeichen (0 oder 9)"));
        l.zweifel = {{0, 'O', 0}};
        QCOMPARE(beschreibeZweifel(l), QStringLiteral("das 1. Zeichen (O ist nicht vergeben)"));
        l.zweifel = {{0, 'T', 'I'}, {1, 'O', '0'}, {11, '0', '9'}};
        QCOMPARE(beschreibeZweifel(l), QStringLiteral("das 1. Zeichen (T oder I), das 2. Zeichen "
                                                      "(O oder 0) und das 12. Zeichen (0 oder 9)"));
    }

    // Both lines read as twelve characters with no look-alikes, and the higher rating of 95
    // decides the tie.
    void sicherereZeileBeiGleichstand()
    {
        std::vector<Textfund> f = funde({"X12345678902", "F12345678902"});
        f[1].sicherheit = 95;
        QCOMPARE(waehleSeriennummer(f)->seriennummer, QStringLiteral("F12345678902"));
    }

#ifdef NETZ_OCR
    void gerenderteFotos_data()
    {
        QTest::addColumn<QString>("nummer");
        QTest::addColumn<int>("schrift");
        QTest::addColumn<double>("winkel");
        QTest::newRow("first series, narrow, -10°") << "X09537222701" << 0 << -10.0;
        QTest::newRow("first series, typewriter, 4°") << "S34576154467" << 1 << 4.0;
        QTest::newRow("Europa, narrow, 10°") << "UC7098195133" << 0 << 10.0;
        QTest::newRow("Europa, typewriter, -6°") << "EA0081263854" << 1 << -6.0;
    }

    void gerenderteFotos()
    {
        QFETCH(QString, nummer);
        QFETCH(int, schrift);
        QFETCH(double, winkel);
        // Static, so recognition is set up once for all rows; if it is not ready, its error
        // message is shown.
        static Texterkennung ocr;
        QVERIFY2(ocr.bereit(), qPrintable(ocr.fehler()));
        // The seed comes from the number, so each row renders the same photo on every run; the
        // width is fixed at 2592.
        const fotos::Foto foto =
            fotos::render(nummer, fotos::Schrift(schrift), winkel, qHash(nummer), 2592);
        const std::optional<Lesung> l = ocr.lies(foto.bild);
        QVERIFY(l);
        QCOMPARE(l->seriennummer, nummer);
        QVERIFY(l->gueltig);
        // The frame is where the number is.
        const QRect schnitt = l->rahmen.intersected(foto.seriennummer);
        // The found frame must overlap the drawn number's box by more than a third of that box's
        // area; on failure, the found frame is printed.
        QVERIFY2(schnitt.width() * schnitt.height() >
                     foto.seriennummer.width() * foto.seriennummer.height() / 3,
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(l->rahmen.x())
                                .arg(l->rahmen.y())
                                .arg(l->rahmen.width())
                                .arg(l->rahmen.height())));
    }

    void fotoOhneNummer()
    {
        Texterkennung ocr;
        // An empty number leaves only the other print, the value and EURO, so nothing may be read.
        const fotos::Foto foto = fotos::render(QString(), fotos::Schrift::Schmal, 0, 5, 2048);
        QVERIFY(!ocr.lies(foto.bild));
    }
#endif
};

QTEST_MAIN(TestFotoleser)
#include "tst_fotoleser.moc"
