// The new ways into Scheinblick, as a user takes them: practice through
// Ctrl+U and the menus, a photo through Ctrl+O's dialog and by dropping it
// on the window, a reading in doubt, the worksheet's dialogs.
#include "banknote/FotoFenster.h"
#include "banknote/Scheinblick.h"
#include "banknote/UebenFenster.h"
#include "banknote/uFotoLeser.h"
#include "banknote/uUebung.h"
#ifdef NETZ_OCR
#include "fotos.h"
#endif

#include "platform/dialogs.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

using namespace scheinblick;

namespace {

// Dialogs a test left open, with their texts; closed by the watch below.
QStringList gUebrig;
// Counts the tests done: a watch set in one test does nothing in the next.
int gTest = 0;

// Closes every modal dialog still open after a while, noting its text: a
// dialog the test did not expect (a message box from a dialog's accept(),
// say) fails the test instead of hanging it.
void aufraeumenNach(QObject* besitzer, int ms)
{
    QTimer::singleShot(ms, besitzer, [test = gTest] {
        if (test != gTest)
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d || !d->isVisible() || !d->isModal())
                continue;
            QString text = d->windowTitle();
            if (auto* m = qobject_cast<QMessageBox*>(d))
                text += QStringLiteral(": ") + m->text();
            gUebrig.append(QStringLiteral("%1 (%2)").arg(text, d->metaObject()->className()));
            d->reject();
        }
    });
}

// Acts on the next modal dialog of the given type once it is open. The
// timer belongs to the test object: a dialog that never comes fails the
// test, it does not hang it; nor does one that what was done opens and
// nobody closes.
template <class Dialog> void beiDialog(QObject* besitzer, std::function<void(Dialog*)> tun)
{
    auto* uhr = new QTimer(besitzer);
    auto versuche = std::make_shared<int>(0);
    QObject::connect(uhr, &QTimer::timeout, uhr, [uhr, tun, versuche, besitzer, test = gTest] {
        if (test != gTest) {
            uhr->stop();
            uhr->deleteLater();
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<Dialog*>(w);
            if (d && d->isVisible() && d->isModal()) {
                uhr->stop();
                uhr->deleteLater();
                aufraeumenNach(besitzer, 10000);
                tun(d);
                return;
            }
        }
        if (++*versuche > 500) {
            uhr->stop();
            uhr->deleteLater();
            aufraeumenNach(besitzer, 0);
        }
    });
    uhr->start(20);
}

QMenu* menueNach(QWidget* w, QPoint wo)
{
    QContextMenuEvent e(QContextMenuEvent::Mouse, wo, w->mapToGlobal(wo));
    QApplication::sendEvent(w, &e);
    for (QMenu* m : w->findChildren<QMenu*>())
        if (m->isVisible())
            return m;
    return nullptr;
}

} // namespace

class TestScheinblickWege : public QObject
{
    Q_OBJECT

    std::unique_ptr<TForm1> FFenster;
    QStringList FGezeigt;

    TForm1& fenster()
    {
        FFenster = std::make_unique<TForm1>();
        Form1 = FFenster.get();
        FFenster->show();
        if (!QTest::qWaitForWindowExposed(FFenster.get()))
            qWarning("window not exposed");
        return *FFenster;
    }

private slots:
    void init()
    {
        QApplication::setApplicationName(QStringLiteral("Scheinblick"));
        QSettings(QStringLiteral("Netzlehre"), QStringLiteral("Scheinblick")).clear();
        FGezeigt.clear();
        platform::setMessagePresenter(
            [this](platform::MessageKind, const QString& text) { FGezeigt.append(text); });
    }

    void cleanup()
    {
        ++gTest;
        const QStringList uebrig = std::exchange(gUebrig, {});
        platform::setMessagePresenter({});
        FFenster.reset();
        Form1 = nullptr;
        QVERIFY2(uebrig.isEmpty(),
                 qPrintable(QStringLiteral("left open: ") + uebrig.join(QStringLiteral("; "))));
    }

    void eintraegeInBeidenMenues()
    {
        TForm1& w = fenster();
        QCOMPARE(w.aUeben->shortcut(), QKeySequence(QStringLiteral("Ctrl+U")));
        QCOMPARE(w.aFoto->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        for (QWidget* wo : {static_cast<QWidget*>(w.Edit1), static_cast<QWidget*>(&w)}) {
            QMenu* m = menueNach(wo, wo == &w ? QPoint(20, 200) : QPoint(2, 2));
            QVERIFY(m);
            for (QAction* a : {w.aUeben, w.aFoto, w.aKamera})
                QVERIFY2(m->actions().contains(a), qPrintable(a->objectName()));
            m->close();
        }
#ifndef NETZ_OCR
        QVERIFY(!w.aFoto->isEnabled() && !w.aFoto->toolTip().isEmpty());
#endif
        if (!w.aKamera->isEnabled())
            QVERIFY(!w.aKamera->toolTip().isEmpty());
    }

    // Ctrl+U from the number field; a wrong step marked with its hint, then
    // right; an answer shown; the score line follows.
    void uebenMitStrgU()
    {
        TForm1& w = fenster();
        w.Edit2->setFocus();
        QTest::keyClick(w.Edit2, Qt::Key_U, Qt::ControlModifier);
        QVERIFY(w.FUeben);
        TUebenFenster& u = *w.FUeben;
        QVERIFY(QTest::qWaitForWindowExposed(&u));
        QCOMPARE(u.windowTitle(), QStringLiteral("Scheinblick – Üben"));
        const Aufgabe a = u.uebung().aufgabe();
        QCOMPARE(u.lAufgabe->text(), QString::fromLatin1(a.seriennummer()));
        QVERIFY(u.eSchritt[0]->isEnabled() && !u.eSchritt[1]->isEnabled());

        QTest::keyClicks(u.eSchritt[0], QStringLiteral("1"));
        QTest::keyClick(u.eSchritt[0], Qt::Key_Return);
        QVERIFY2(u.lHinweis[0]->text().startsWith(QStringLiteral("✗ Der Code von ")),
                 qPrintable(u.lHinweis[0]->text()));
        QVERIFY(u.eSchritt[0]->isEnabled());

        u.eSchritt[0]->clear();
        QTest::keyClicks(u.eSchritt[0],
                         QString::number(static_cast<unsigned char>(a.buchstabe[0])));
        QTest::keyClick(u.eSchritt[0], Qt::Key_Return);
        QCOMPARE(u.lHinweis[0]->text(), QStringLiteral("✓ richtig"));
        QVERIFY(!u.eSchritt[0]->isEnabled() && u.eSchritt[1]->isEnabled());

        QTest::mouseClick(u.bLoesung, Qt::LeftButton);
        QCOMPARE(u.eSchritt[1]->text(), u.uebung().schritte()[1].loesung);
        QCOMPARE(u.lPunkte->text(),
                 QStringLiteral("Aufgaben: 0 · beim ersten Versuch richtig: 0 von 2 Schritten · "
                                "Lösungen gezeigt: 1"));

        QTest::mouseClick(u.bNaechste, Qt::LeftButton);
        QVERIFY(u.lAufgabe->text() != QString::fromLatin1(a.seriennummer()));
        QCOMPARE(u.lHinweis[0]->text(), QString());
        // A second Ctrl+U brings back the same window.
        QTest::keyClick(w.Edit1, Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(w.FUeben.data(), &u);
    }

    // The sheet's two dialogs: how many numbers, then where to print.
    void arbeitsblattDialoge()
    {
        TForm1& w = fenster();
        w.aUeben->trigger();
        QVERIFY(w.FUeben);
        bool gefragt = false, druckdialog = false;
        beiDialog<QInputDialog>(this, [&](QInputDialog* d) {
            gefragt = true;
            QCOMPARE(d->intMaximum(), 10);
            d->setIntValue(3);
            beiDialog<QDialog>(this, [&](QDialog* druck) {
                druckdialog = true;
                druck->reject();
            });
            d->accept();
        });
        QTest::mouseClick(w.FUeben->bArbeitsblatt, Qt::LeftButton);
        QVERIFY(gefragt);
        QTRY_VERIFY(druckdialog);
    }

    // A reading in doubt fills the fields but gives no verdict, not even the
    // last one; the photo window names what to compare. "Prüfen" then
    // checks as ever.
    void lesungMitZweifel()
    {
        TForm1& w = fenster();
        w.Edit1->setText(QStringLiteral("X"));
        w.Edit2->setText(QStringLiteral("12345678902"));
        w.Button1->click();
        QVERIFY(w.Label5->text().endsWith(QStringLiteral(" ist gültig!")));
        Lesung l;
        l.seriennummer = QStringLiteral("TO8812345679");
        l.felder = {"T", "O8812345679"};
        l.serie = Serie::Europa;
        l.gueltig = true;
        l.rahmen = QRect(100, 100, 300, 40);
        l.zweifel = {{1, 'O', '0'}};
        QImage foto(800, 600, QImage::Format_RGB32);
        foto.fill(Qt::white);
        w.zeigeLesung(foto, l, QStringLiteral("schein.jpg"));
        QCOMPARE(w.Edit1->text() + w.Edit2->text(), QStringLiteral("TO8812345679"));
        for (QLabel* label : {w.Label2, w.Label3, w.Label4, w.Label5, w.Label6})
            QVERIFY2(label->text().isEmpty(), qPrintable(label->objectName()));
        QVERIFY(w.FFoto && w.FFoto->isVisible());
        const QString gelesen = w.FFoto->lGelesen->text();
        QVERIFY2(gelesen.contains(QStringLiteral("unsicher")) &&
                     gelesen.contains(QStringLiteral("das 2. Zeichen (O oder 0)")) &&
                     !gelesen.contains(QStringLiteral("gültig")),
                 qPrintable(gelesen));
        w.Button1->click();
        QCOMPARE(w.Label5->text(), QStringLiteral("Der Code TO8812345679 ist gültig!"));

        // A sure reading is checked at once.
        l.zweifel.clear();
        l.seriennummer = QStringLiteral("X12345678901");
        l.felder = {"X", "12345678901"};
        l.serie = Serie::Erste;
        l.gueltig = false;
        w.zeigeLesung(foto, l, QStringLiteral("schein.jpg"));
        QVERIFY(w.Label5->text().endsWith(QStringLiteral(" ist ungültig!")));
        QVERIFY(w.FFoto->lGelesen->text().contains(QStringLiteral("ungültig")));
    }

#ifdef NETZ_OCR
    void fotoMitStrgO()
    {
        QTemporaryDir ordner;
        const QString pfad = ordner.filePath(QStringLiteral("schein.jpg"));
        {
            const fotos::Foto foto =
                fotos::render(QStringLiteral("UC7098195133"), fotos::Schrift::Schmal, -5, 11, 2048);
            QFile datei(pfad);
            QVERIFY(datei.open(QIODevice::WriteOnly));
            datei.write(foto.jpeg);
        }
        TForm1& w = fenster();
        bool gewaehlt = false;
        beiDialog<QFileDialog>(this, [&](QFileDialog* d) {
            gewaehlt = true;
            // As typed into the file name and confirmed with Return.
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(pfad);
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::keyClick(w.Edit1, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(gewaehlt);
        QCOMPARE(w.Edit1->text(), QStringLiteral("U"));
        QCOMPARE(w.Edit2->text(), QStringLiteral("C7098195133"));
        QCOMPARE(w.Label5->text(), QStringLiteral("Der Code UC7098195133 ist gültig!"));
        QVERIFY(w.FFoto && w.FFoto->isVisible());
        QVERIFY(w.FFoto->lGelesen->text().contains(QStringLiteral("UC7098195133")));
        QVERIFY(FGezeigt.isEmpty());
    }

    void fotoFallenLassen_data()
    {
        QTest::addColumn<QString>("nummer");
        QTest::newRow("first series") << "S34576154467";
        QTest::newRow("no number") << "";
    }

    // Dropped on the window; a photo without a number says so and leaves
    // the fields as they were.
    void fotoFallenLassen()
    {
        QFETCH(QString, nummer);
        QTemporaryDir ordner;
        const QString pfad = ordner.filePath(QStringLiteral("foto.jpg"));
        QVERIFY(fotos::render(nummer, fotos::Schrift::Schreibmaschine, 3, 12, 2048)
                    .bild.save(pfad, "JPEG"));
        TForm1& w = fenster();
        w.Edit1->setText(QStringLiteral("x"));
        w.Edit2->setText(QStringLiteral("1"));
        QMimeData daten;
        daten.setUrls({QUrl::fromLocalFile(pfad)});
        const QPoint wo(20, 200);
        QDragEnterEvent hinein(wo, Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &hinein);
        QVERIFY(hinein.isAccepted());
        QDropEvent fallen(wo, Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &fallen);
        if (nummer.isEmpty()) {
            QCOMPARE(FGezeigt, QStringList{QStringLiteral(
                                   "Auf foto.jpg wurde keine Seriennummer gefunden.")});
            QCOMPARE(w.Edit1->text() + w.Edit2->text(), QStringLiteral("x1"));
            QVERIFY(!w.FFoto);
        } else {
            QCOMPARE(w.Edit1->text() + w.Edit2->text(), nummer);
            QVERIFY2(w.Label5->text().endsWith(QStringLiteral(" ist gültig!")),
                     qPrintable(w.FFoto->lGelesen->text()));
            QVERIFY(w.FFoto && w.FFoto->isVisible());
            QVERIFY(w.FFoto->lGelesen->text().contains(nummer));
            QVERIFY(FGezeigt.isEmpty());
        }
    }
#endif
};

QTEST_MAIN(TestScheinblickWege)
#include "tst_scheinblick_wege.moc"
