// The line window of a station on a virtual bus: how it is opened and closed,
// the frames of a text in its list, a collision counted and heard. Every test
// runs its stations on a bus of its own.
#include "platform/dialogs.h"
#include "platform/sound.h"
#include "platform/tests/zoom_pruefung.h"
#include "platform/thread.h"
#include "platform/zoom.h"
#include "mTSender.h"
#include "uAufzeichnung.h"
#include "uBitlauf.h"
#include "uLeitungsbild.h"

#include <QAbstractItemModel>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

using station::TLeitungsbild;

namespace {

constexpr int kWarteMs = 60000;

QString busName(const char* purpose)
{
    static int counter = 0;
    return QStringLiteral("sim:tst-leitung-%1-%2-%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QLatin1String(purpose))
        .arg(++counter);
}

void waehle(TForm1& w, const QString& rate)
{
    const int index = w.cbBaud->findText(rate);
    w.cbBaud->setCurrentIndex(index);
    emit w.cbBaud->activated(index);
}

bool idle(const TForm1& w)
{
    return !w.FSendetGerade && w.bSende->isEnabled();
}

QList<TLeitungsbild*> linienfenster(const TForm1& w)
{
    return w.findChildren<TLeitungsbild*>(QStringLiteral("Leitungsbild"));
}

QStringList zeile(const TLeitungsbild& bild, int row)
{
    const QAbstractItemModel* m = bild.lvRahmen->model();
    QStringList texte;
    for (int c = 1; c < m->columnCount(); ++c) // without the time
        texte.append(m->index(row, c).data().toString());
    return texte;
}

// The window, opened by its button and hidden again: painting would start
// Qt's image threads, whose hand-offs ThreadSanitizer cannot see through the
// uninstrumented Qt. Hidden, it takes in nothing by itself: aktuell() does.
TLeitungsbild& oeffne(TForm1& w)
{
    w.bLeitung->click();
    TLeitungsbild* bild = linienfenster(w).front();
    bild->hide();
    return *bild;
}

const TLeitungsbild& aktuell(TLeitungsbild& bild)
{
    bild.Aktualisiere();
    return bild;
}

// Every row, for a failure's message.
QString zeilen(const TLeitungsbild& bild)
{
    QStringList alle;
    for (int r = 0; r < bild.lvRahmen->model()->rowCount(); ++r)
        alle.append(zeile(bild, r).join(u' '));
    return alle.join(QStringLiteral(" | "));
}

} // namespace

class TestLeitungsfenster : public QObject
{
    Q_OBJECT

    std::vector<std::unique_ptr<TForm1>> FStationen;
    std::vector<std::pair<unsigned, unsigned>> FToene;
    QStringList FMeldungen;

    // A station on the bus, its window unshown.
    TForm1& station(const QString& bus)
    {
        qputenv("BITLAUF_COM1", bus.toUtf8());
        FStationen.push_back(std::make_unique<TForm1>());
        return *FStationen.back();
    }

private slots:
    void init()
    {
        FToene.clear();
        FMeldungen.clear();
        QSettings(QStringLiteral("Netzlehre"), QStringLiteral("Bitlauf")).remove("Ansicht/Zoom");
        platform::setTonePlayer([this](unsigned f, unsigned ms) { FToene.emplace_back(f, ms); });
        platform::setMessagePresenter(
            [this](platform::MessageKind, const QString& text) { FMeldungen.append(text); });
    }

    void cleanup()
    {
        FStationen.clear();
        QTRY_COMPARE_WITH_TIMEOUT(platform::TThread::RunningCount(), 0, kWarteMs);
        platform::setTonePlayer({});
        platform::setMessagePresenter({});
        qunsetenv("BITLAUF_COM1");
        station::entferneBusse("tst-leitung-" + std::to_string(QCoreApplication::applicationPid()) +
                               "-");
    }

    // For a projector: the station's window zooms as a whole, Ctrl++ up to
    // 200 % doubling every control and its font, Ctrl+0 bringing back the
    // window as built. The line window follows, its diagram drawn at twice
    // the size, and takes the keys as well.
    void zoom()
    {
        TForm1& w = station(busName("zoom"));
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const QString fehler = zoompruefung::rundgang(w);
        QVERIFY2(fehler.isEmpty(), qPrintable(fehler));

        platform::Zoom* zoom = platform::Zoom::of(&w);
        zoom->setPercent(200);
        w.bLeitung->click();
        TLeitungsbild* bild = linienfenster(w).front();
        QCOMPARE(bild->font(), zoompruefung::doppelt(QApplication::font()));
        QCOMPARE(bild->pbDiagramm->minimumHeight(), 272);
        // The grey margin that names the rows is 64 pixels wide at 100 %.
        const QImage diagramm = bild->pbDiagramm->grab().toImage();
        QCOMPARE(diagramm.pixelColor(100, 5), QColor(240, 240, 240));
        QCOMPARE(diagramm.pixelColor(132, 5), QColor(Qt::white));

        QVERIFY(QTest::qWaitForWindowActive(bild));
        QTest::keyClick(bild, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(zoom->percent(), 175);
        QCOMPARE(bild->pbDiagramm->minimumHeight(), 238);
        QTest::keyClick(bild, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(bild->font(), QApplication::font());
        QCOMPARE(w.bLeitung->geometry(), QRect(323, 22, 75, 25));
        bild->hide();
    }

    // "Leitung…" sits in the settings between "Sim-Bus" and "eigene Adresse";
    // it opens one window, a second press shows that one again.
    void buttonOpensOneWindow()
    {
        TForm1& w = station(busName("button"));
        QCOMPARE(w.bLeitung->parentWidget(), w.gbSettings);
        QCOMPARE(w.bLeitung->geometry(), QRect(323, 22, 75, 25));
        QCOMPARE(w.bLeitung->text(), QStringLiteral("Leitung…"));
        for (QWidget* andere : w.gbSettings->findChildren<QWidget*>()) {
            if (andere != w.bLeitung && andere->parentWidget() == w.gbSettings)
                QVERIFY2(!andere->geometry().intersects(w.bLeitung->geometry()),
                         qPrintable(andere->objectName()));
        }
        QVERIFY(linienfenster(w).isEmpty());

        w.bLeitung->click();
        QCOMPARE(linienfenster(w).size(), 1);
        TLeitungsbild* bild = linienfenster(w).front();
        QVERIFY(bild->isVisible());
        QVERIFY(bild->isWindow());
        QCOMPARE(bild->windowTitle(), QStringLiteral("Bitlauf – Leitung"));
        w.bLeitung->click();
        QCOMPARE(linienfenster(w), QList<TLeitungsbild*>{bild});

        bild->close();
        QVERIFY(!bild->isVisible());
        w.bLeitung->click();
        QCOMPARE(linienfenster(w), QList<TLeitungsbild*>{bild});
        QVERIFY(bild->isVisible());
        QVERIFY(FMeldungen.isEmpty());
    }

    // Closing the station closes its line window; destroying it frees it.
    void closingTheStationClosesIt()
    {
        TForm1& w = station(busName("close"));
        w.bLeitung->click();
        QPointer<TLeitungsbild> bild = linienfenster(w).front();
        QVERIFY(bild->isVisible());
        w.close();
        QVERIFY(!bild->isVisible());
        FStationen.clear();
        QVERIFY(bild.isNull());
    }

    // Station 5 sends "Hi" to 3: the window of station 3 lists the preamble
    // and both frames with their fields, each where its receiver read it.
    void framesOfAShortText()
    {
        const QString bus = busName("text");
        TForm1& empfaenger = station(bus);
        TForm1& sender = station(bus);
        for (TForm1* w : {&empfaenger, &sender})
            waehle(*w, QStringLiteral("100"));
        sender.eEAdr->setText(QStringLiteral("5"));
        TLeitungsbild& bild = oeffne(empfaenger);

        sender.mSend->SetText("Hi");
        sender.bSende->click();
        QTRY_VERIFY_WITH_TIMEOUT(idle(sender), kWarteMs);
        QTRY_VERIFY2_WITH_TIMEOUT(aktuell(bild).lvRahmen->model()->rowCount() == 3,
                                  qPrintable(zeilen(bild)), kWarteMs);
        QCOMPARE(zeilen(bild), QStringLiteral("0 0 NUL (0x00) 0000 Präambel nein | "
                                              "3 5 H (0x48) 1100 richtig ja | "
                                              "3 5 i (0x69) 0101 richtig ja"));
        QCOMPARE(bild.lRahmen->text(), QStringLiteral("Rahmen: 2"));
        QCOMPARE(bild.lFuerDieseStation->text(), QStringLiteral("für diese Station: 2"));
        QCOMPARE(bild.lBeschaedigt->text(), QStringLiteral("beschädigt: 0"));
        QCOMPARE(bild.lKollisionen->text(), QStringLiteral("Kollisionen: 0"));
        QTRY_COMPARE_WITH_TIMEOUT(empfaenger.mEmpf->Text(), platform::AnsiString("Hi"), kWarteMs);

        // The receiver's own reads of the three frames lie where the record
        // says they began (a sender held up past the record's wait on a busy
        // machine may shift an edge by a little).
        const station::TLeitungsverlauf& v = bild.Verlauf();
        QTRY_COMPARE_WITH_TIMEOUT(aktuell(bild).Verlauf().Lesungen().size(), std::size_t(3),
                                  kWarteMs);
        for (std::size_t i = 0; i < 3; ++i) {
            const station::Zeit abstand = v.Lesungen()[i].start - v.Rahmen()[i].rahmen.start;
            QVERIFY2(std::abs(abstand) < 5 * station::kMs, qPrintable(QString::number(abstand)));
            QCOMPARE(v.Lesungen()[i].lesezeit[0] - v.Lesungen()[i].start, 15 * station::kMs);
        }
        QVERIFY(FToene.empty());
    }

    // Two stations sending at once collide: the window counts the
    // collisions that its own sender saw and the station asks for the tone.
    void aCollisionIsCountedAndHeard()
    {
        const QString bus = busName("collide");
        TForm1& a = station(bus);
        TForm1& b = station(bus);
        for (TForm1* w : {&a, &b})
            waehle(*w, QStringLiteral("100"));
        TLeitungsbild& bild = oeffne(a);
        a.mSend->SetText("A");
        b.mSend->SetText("B");
        b.bSende->click();
        a.bSende->click();
        QTRY_VERIFY_WITH_TIMEOUT(idle(a) && idle(b), kWarteMs);
        QTRY_VERIFY_WITH_TIMEOUT(!aktuell(bild).Verlauf().Kollisionen().empty(), kWarteMs);
        // The sender ends only once every bit is checked: all are counted.
        const auto n = static_cast<long long>(aktuell(bild).Verlauf().Kollisionen().size());
        QCOMPARE(bild.lKollisionen->text(), QStringLiteral("Kollisionen: %1").arg(n));
        QTRY_COMPARE_WITH_TIMEOUT(platform::TThread::RunningCount(), 2, kWarteMs); // the receivers
        QVERIFY(FToene.size() >= std::size_t(n));
        for (const auto& ton : FToene)
            QCOMPARE(ton, (std::pair<unsigned, unsigned>{500, 1}));
    }

    // A collision saved from the line window holds each station's own wire
    // beside the line; opened again, by dropping the file on the station, it
    // shows the same rows and counters in a window of its own.
    void aCollisionSavedAndOpenedAgain()
    {
        const QString bus = busName("record");
        TForm1& a = station(bus);
        TForm1& b = station(bus);
        for (TForm1* w : {&a, &b})
            waehle(*w, QStringLiteral("100"));
        b.eEAdr->setText(QStringLiteral("5"));
        TLeitungsbild& bild = oeffne(a);
        // Station 5 alone first, so that its wire is known by its address.
        b.mSend->SetText("C");
        b.bSende->click();
        QTRY_VERIFY_WITH_TIMEOUT(idle(b), kWarteMs);
        a.mSend->SetText("A");
        b.mSend->SetText("B");
        b.bSende->click();
        a.bSende->click();
        QTRY_VERIFY_WITH_TIMEOUT(idle(a) && idle(b), kWarteMs);
        // Past the last frame and the record's wait: nothing more comes.
        QTest::qWait(400);
        QTRY_VERIFY_WITH_TIMEOUT(!aktuell(bild).Verlauf().Kollisionen().empty(), kWarteMs);
        aktuell(bild);

        QTemporaryDir ordner;
        QVERIFY(ordner.isValid());
        const QString pfad = ordner.filePath(QStringLiteral("kollision.vcd"));
        QVERIFY(bild.SpeichereAufzeichnung(pfad));
        QFile datei(pfad);
        QVERIFY(datei.open(QIODevice::ReadOnly));
        const QByteArray vcd = datei.readAll();
        QCOMPARE(vcd.count("$var wire 1 "), 3); // the line and both stations
        QVERIFY2(vcd.contains(": Adresse 5\n"), vcd.constData());

        QMimeData daten;
        daten.setUrls({QUrl::fromLocalFile(pfad)});
        QDragEnterEvent hinein(QPoint(300, 300), Qt::CopyAction, &daten, Qt::LeftButton,
                               Qt::NoModifier);
        QApplication::sendEvent(&a, &hinein);
        QVERIFY(hinein.isAccepted());
        QDropEvent ablegen(QPointF(300, 300), Qt::CopyAction, &daten, Qt::LeftButton,
                           Qt::NoModifier);
        QApplication::sendEvent(&a, &ablegen);
        const auto fenster = a.findChildren<TLeitungsbild*>(QStringLiteral("Aufzeichnungsbild"));
        QCOMPARE(fenster.size(), 1);
        TLeitungsbild& wieder = *fenster.front();
        QCOMPARE(wieder.windowTitle(), QStringLiteral("Bitlauf – Aufzeichnung: kollision.vcd"));
        wieder.hide();
        QCOMPARE(zeilen(wieder), zeilen(bild));
        for (QLabel* TLeitungsbild::*zaehler :
             {&TLeitungsbild::lRahmen, &TLeitungsbild::lBeschaedigt, &TLeitungsbild::lKollisionen})
            QCOMPARE((wieder.*zaehler)->text(), (bild.*zaehler)->text());
        QVERIFY(FMeldungen.isEmpty());
    }
};

int main(int argc, char** argv)
{
    platform::Application app(argc, argv, QStringLiteral("Bitlauf"));
    TestLeitungsfenster test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_leitungsfenster.moc"
