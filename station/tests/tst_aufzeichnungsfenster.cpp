// The line window's recordings: saving asks before it replaces the file that
// it would write, a recording opened again shows the frames and counters that
// the live window showed, at a rate the user may change, and a file dropped
// on the window opens, or says why not.

// First: its helpers name things "slots", which Qt's headers make a keyword.
#include "zweistationen.h"

#include "platform/dialogs.h"
#include "platform/zoom.h"
#include "uAufzeichnungsfenster.h"
#include "uLeitungsbild.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWheelEvent>

using station::TLeitungsbild;

namespace {

// A live line window over the two stations' record, read once.
std::unique_ptr<TLeitungsbild> liveFenster()
{
    auto quelle = std::make_unique<TestQuelle>();
    zweistationen::fuelle(*quelle);
    auto bild = std::make_unique<TLeitungsbild>(std::move(quelle));
    station::OeffnetAufzeichnungen(*bild); // as the station window binds its own
    bild->Aktualisiere();
    return bild;
}

QStringList zeilen(const TLeitungsbild& bild)
{
    const QAbstractItemModel* m = bild.lvRahmen->model();
    QStringList texte;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList zeile;
        for (int c = 0; c < m->columnCount(); ++c)
            zeile.append(m->index(r, c).data().toString());
        texte.append(zeile.join(QLatin1String(" | ")));
    }
    return texte;
}

QStringList zaehler(const TLeitungsbild& bild)
{
    return {bild.lRahmen->text(), bild.lFuerDieseStation->text(), bild.lBeschaedigt->text(),
            bild.lKollisionen->text()};
}

TLeitungsbild* aufzeichnungsfenster(const QString& titel)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* bild = qobject_cast<TLeitungsbild*>(w);
        if (bild != nullptr && bild->IstAufzeichnung() && bild->windowTitle() == titel)
            return bild;
    }
    return nullptr;
}

void ziehe(QWidget& ziel, const QString& pfad, bool& angenommen)
{
    QMimeData daten;
    daten.setUrls({QUrl::fromLocalFile(pfad)});
    QDragEnterEvent hinein(QPoint(20, 20), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&ziel, &hinein);
    angenommen = hinein.isAccepted();
    if (!angenommen)
        return;
    QDropEvent ablegen(QPointF(20, 20), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&ziel, &ablegen);
}

} // namespace

class TestAufzeichnungsfenster : public QObject
{
    Q_OBJECT

    QTemporaryDir FOrdner;

private slots:
    void cleanup()
    {
        platform::setMessagePresenter({});
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TLeitungsbild*>(w) != nullptr)
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void ueberschreibenFragt_data();
    void ueberschreibenFragt();
    void geoeffnetZeigtRahmen();
    void abgelegtOeffnet();
    void sagtWasAusgelassenIst();
    void unbekanntBleibtUnbekannt();
};

void TestAufzeichnungsfenster::ueberschreibenFragt_data()
{
    QTest::addColumn<bool>("ersetzen");
    QTest::newRow("nein") << false;
    QTest::newRow("ja") << true;
}

// "kette" typed while "kette.vcd" exists: the dialog asks about kette.vcd,
// and only a yes replaces it.
void TestAufzeichnungsfenster::ueberschreibenFragt()
{
    QFETCH(bool, ersetzen);
    QVERIFY(FOrdner.isValid());
    const QString pfad = FOrdner.filePath(QStringLiteral("kette.vcd"));
    {
        QFile alt(pfad);
        QVERIFY(alt.open(QIODevice::WriteOnly | QIODevice::Truncate));
        alt.write("alt\n");
    }
    const auto bild = liveFenster();

    // Plays the user at the modal dialogs; after some seconds it closes
    // whatever is open, so a test that goes wrong ends.
    QString frage;
    int schritt = 0;
    int takte = 0;
    QTimer nutzer;
    nutzer.setInterval(20);
    connect(&nutzer, &QTimer::timeout, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (++takte > 500) {
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
            return;
        }
        if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && schritt == 0) {
            dialog->setDirectory(FOrdner.path());
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name == nullptr)
                return;
            name->setText(QStringLiteral("kette"));
            schritt = 1;
            QDialog* fenster = dialog;
            QMetaObject::invokeMethod(
                dialog, [fenster] { fenster->accept(); }, Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && schritt == 1) {
            frage = box->text();
            schritt = 2;
            QAbstractButton* antwort = box->button(ersetzen ? QMessageBox::Yes : QMessageBox::No);
            if (antwort != nullptr)
                antwort->click();
        } else if (auto* rest = qobject_cast<QFileDialog*>(modal); rest && schritt == 2) {
            rest->reject(); // answered no: the dialog stays for another name
        }
    });
    nutzer.start();
    bild->bAufzeichnungSpeichernClick();
    nutzer.stop();

    QVERIFY2(frage.contains(QLatin1String("kette.vcd")), qPrintable(frage));
    QFile datei(pfad);
    QVERIFY(datei.open(QIODevice::ReadOnly));
    const QByteArray inhalt = datei.readAll();
    if (ersetzen)
        QVERIFY(inhalt.contains("$enddefinitions"));
    else
        QCOMPARE(inhalt, QByteArray("alt\n"));
    QVERIFY(!QFile::exists(FOrdner.filePath(QStringLiteral("kette"))));
}

// Saved and opened again: its own window, paused, with the rows and counters
// that the live window showed; another rate reads the line anew, for the list
// and the picture.
void TestAufzeichnungsfenster::geoeffnetZeigtRahmen()
{
    QVERIFY(FOrdner.isValid());
    const auto live = liveFenster();
    const QString pfad = FOrdner.filePath(QStringLiteral("kollision.vcd"));
    QVERIFY(live->SpeichereAufzeichnung(pfad));

    const QPointer<TLeitungsbild> bild = station::OeffneAufzeichnung(pfad, nullptr);
    QVERIFY(bild);
    QCOMPARE(bild->windowTitle(), QStringLiteral("Bitlauf – Aufzeichnung: kollision.vcd"));
    QVERIFY(bild->isVisible());
    QVERIFY(bild->bAnhalten->isChecked());
    QVERIFY(!bild->bAnhalten->isEnabled());
    QVERIFY(!bild->Sicht().live);
    QVERIFY(!live->IstAufzeichnung() && live->cbBaud == nullptr);

    const QStringList soll = zeilen(*live);
    QVERIFY(soll.size() > 10);
    QCOMPARE(zeilen(*bild), soll);
    QCOMPARE(zaehler(*bild), zaehler(*live));
    QCOMPARE(bild->lKollisionen->text(), QStringLiteral("Kollisionen: 3"));

    QCOMPARE(bild->cbBaud->currentText(), QStringLiteral("250"));
    bild->sbZeitScroll(0); // looked at through the scroll bar first
    bild->cbBaud->setCurrentIndex(bild->cbBaud->findText(QStringLiteral("500")));
    emit bild->cbBaud->activated(bild->cbBaud->currentIndex());
    QVERIFY(zeilen(*bild) != soll);
    QVERIFY(bild->lBeschaedigt->text() != live->lBeschaedigt->text());
    // Paused for good, the picture still reads the file anew at that rate.
    QCOMPARE(bild->Gezeigt().Einstellung().bitzeit, bild->cbBaud->currentData().value<qint64>());
    bild->cbBaud->setCurrentIndex(bild->cbBaud->findText(QStringLiteral("250")));
    emit bild->cbBaud->activated(bild->cbBaud->currentIndex());
    QCOMPARE(zeilen(*bild), soll);
    QCOMPARE(zaehler(*bild), zaehler(*live));

    bild->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!bild); // closed, it is gone
}

// A .vcd dropped on a line window opens; a damaged one says why, opening
// nothing; other files are not taken.
void TestAufzeichnungsfenster::abgelegtOeffnet()
{
    QVERIFY(FOrdner.isValid());
    const auto live = liveFenster();
    const QString gut = FOrdner.filePath(QStringLiteral("stunde.vcd"));
    QVERIFY(live->SpeichereAufzeichnung(gut));
    const QString kaputt = FOrdner.filePath(QStringLiteral("kaputt.vcd"));
    const QString text = FOrdner.filePath(QStringLiteral("notiz.txt"));
    for (const QString& pfad : {kaputt, text}) {
        QFile datei(pfad);
        QVERIFY(datei.open(QIODevice::WriteOnly));
        datei.write("Notiz\n");
    }
    QStringList meldungen;
    platform::setMessagePresenter(
        [&](platform::MessageKind, const QString& text) { meldungen.append(text); });

    bool angenommen = true;
    ziehe(*live, text, angenommen);
    QVERIFY(!angenommen);

    ziehe(*live, kaputt, angenommen);
    QVERIFY(angenommen);
    QCOMPARE(meldungen.size(), 1);
    QVERIFY2(meldungen[0].startsWith(QStringLiteral("„kaputt.vcd“, Zeile 1: Die Datei ist keine "
                                                    "VCD-Datei")),
             qPrintable(meldungen[0]));
    QVERIFY(!aufzeichnungsfenster(QStringLiteral("Bitlauf – Aufzeichnung: kaputt.vcd")));

    ziehe(*live, gut, angenommen);
    QVERIFY(angenommen);
    QCOMPARE(meldungen.size(), 1);
    TLeitungsbild* bild =
        aufzeichnungsfenster(QStringLiteral("Bitlauf – Aufzeichnung: stunde.vcd"));
    QVERIFY(bild);
    QCOMPARE(zeilen(*bild), zeilen(*live));
}

// A file that asks for years of line at a nanosecond's bit time opens at
// once and says, above the picture, what it left out; the picture draws
// and zooms out over all that it read.
void TestAufzeichnungsfenster::sagtWasAusgelassenIst()
{
    QVERIFY(FOrdner.isValid());
    const QString pfad = FOrdner.filePath(QStringLiteral("jahre.vcd"));
    {
        QFile datei(pfad);
        QVERIFY(datei.open(QIODevice::WriteOnly));
        datei.write("$timescale 1ns $end\n$var wire 1 ! d $end\n$enddefinitions $end\n#0\n0!\n"
                    "#1\n1!\n#2\n0!\n#100000000\n1!\n#100000000000000000\n");
    }
    QElapsedTimer uhr;
    uhr.start();
    const QPointer<TLeitungsbild> bild = station::OeffneAufzeichnung(pfad, nullptr);
    QVERIFY(bild);
    QVERIFY(bild->lAusgelassen != nullptr && bild->lAusgelassen->isVisible());
    QVERIFY2(bild->lAusgelassen->text().startsWith(
                 QStringLiteral("Die Aufzeichnung reicht über 1157 Tage; gelesen sind ihre ersten "
                                "5 min, der Rest ist ausgelassen.")),
             qPrintable(bild->lAusgelassen->text()));
    QCOMPARE(bild->cbBaud->currentText(), QStringLiteral("1000"));
    for (int i = 0; i < 40; ++i) {
        QWheelEvent raus(QPointF(300, 40), bild->pbDiagramm->mapToGlobal(QPointF(300, 40)),
                         QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                         false);
        QApplication::sendEvent(bild->pbDiagramm, &raus);
        bild->pbDiagramm->grab();
    }
    bild->sbZeitScroll(bild->sbZeit->maximum());
    bild->pbDiagramm->grab();
    QVERIFY2(uhr.elapsed() < 20'000, qPrintable(QString::number(uhr.elapsed())));
    // A file read whole says nothing.
    const auto live = liveFenster();
    const QString gut = FOrdner.filePath(QStringLiteral("ganz.vcd"));
    QVERIFY(live->SpeichereAufzeichnung(gut));
    const QPointer<TLeitungsbild> ganz = station::OeffneAufzeichnung(gut, nullptr);
    QVERIFY(ganz && ganz->lAusgelassen == nullptr);
}

// Where the file does not know the line's level (x), the picture shows it
// hatched, not as off, and saving the recording again writes x there.
void TestAufzeichnungsfenster::unbekanntBleibtUnbekannt()
{
    QVERIFY(FOrdner.isValid());
    const QString pfad = FOrdner.filePath(QStringLiteral("luecke.vcd"));
    {
        QFile datei(pfad);
        QVERIFY(datei.open(QIODevice::WriteOnly));
        datei.write(
            "$timescale 1 us $end\n$var wire 1 ! Leitung $end\n$var wire 1 \" Platz_0 $end\n"
            "$enddefinitions $end\n#0\n0!\n0\"\n#300000\nx!\nx\"\n#700000\n0!\n0\"\n"
            "#1000000\n");
    }
    const QPointer<TLeitungsbild> bild = station::OeffneAufzeichnung(pfad, nullptr);
    QVERIFY(bild);
    QCOMPARE(bild->Gezeigt().Luecken().size(), std::size_t{1});

    // The off level is drawn left of the stretch, not within it.
    const QImage bildchen = bild->pbDiagramm->grab().toImage();
    const double zoom = platform::Zoom::factorFor(bild->pbDiagramm);
    const int rand = qRound(64 * zoom);
    const auto spalte = [&](double anteil) {
        return rand + static_cast<int>(anteil * (bildchen.width() - rand));
    };
    const auto linieIn = [&](int x) {
        for (int y = qRound(60 * zoom); y <= qRound(72 * zoom); ++y)
            if (bildchen.pixelColor(x, y) == QColor(20, 40, 90))
                return true;
        return false;
    };
    QVERIFY(linieIn(spalte(0.1)));
    QVERIFY(!linieIn(spalte(0.5)));

    const QString wieder = FOrdner.filePath(QStringLiteral("wieder.vcd"));
    QVERIFY(bild->SpeichereAufzeichnung(wieder));
    QFile datei(wieder);
    QVERIFY(datei.open(QIODevice::ReadOnly));
    const QByteArray text = datei.readAll();
    QVERIFY2(text.contains("#300000\nx!\nx\"\n#700000\n0!\n0\"\n"), text.constData());
}

QTEST_MAIN(TestAufzeichnungsfenster)
#include "tst_aufzeichnungsfenster.moc"
