/*
 * Tests of platform::Zoom on a form laid out in pixels. They cover the step functions, scaling the
 * whole form by key presses, the 100 to 250 % limits, and the zoom remembered in QSettings. They
 * also cover controls made or moved after the form was built, and another window made to follow
 * the zoom. Each test builds its own Formular. Since init clears the settings first, every test
 * starts at 100 % unless it stores a zoom itself.
 */
#include "platform/form.h"
#include "platform/tests/zoom_pruefung.h"
#include "platform/zoom.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using platform::Zoom;

namespace {

// Used both for the Zoom and for the QSettings that init clears and limitsAndMemory writes; a zoom
// stored under this name is read back by the next Formular.
const QString kProgram = QStringLiteral("ZoomProbe");

// A form laid out in pixels, as the programs' windows are: a group with a
// label of its own font, a field, a button with a smallest size, a combo box.
struct Formular
{
    QWidget window;
    QGroupBox* group;
    QLabel* label;
    QLineEdit* field;
    QPushButton* button;
    QComboBox* box;
    Zoom* zoom = nullptr;

    Formular()
    {
        window.setObjectName(QStringLiteral("Form1"));
        window.setFont(platform::pixelFont(QStringLiteral("Arial"), 11));
        window.resize(400, 300);
        group = new QGroupBox(QStringLiteral("Gruppe"), &window);
        group->setObjectName(QStringLiteral("group"));
        group->setGeometry(8, 8, 300, 120);
        label = new QLabel(QStringLiteral("Text"), group);
        label->setObjectName(QStringLiteral("label"));
        label->setFont(platform::pixelFont(QStringLiteral("Arial"), 13, true));
        label->setGeometry(15, 27, 41, 17);
        field = new QLineEdit(group);
        field->setObjectName(QStringLiteral("field"));
        field->setGeometry(60, 24, 51, 21);
        button = new QPushButton(QStringLiteral("Los"), &window);
        button->setObjectName(QStringLiteral("button"));
        button->setGeometry(16, 140, 75, 25);
        button->setMinimumSize(60, 20);
        box = new QComboBox(&window);
        box->setObjectName(QStringLiteral("box"));
        box->addItems({QStringLiteral("1000"), QStringLiteral("500")});
        box->setGeometry(101, 141, 49, 21);
        // The Zoom is attached once every control is placed, and then starts from the remembered
        // zoom.
        zoom = new Zoom(&window, kProgram);
    }
};

// Splits the combination into key and modifiers for QTest::keyClick, so the keypad rows reach the
// window with Qt::KeypadModifier kept.
void press(QWidget* window, QKeyCombination key)
{
    QTest::keyClick(window, key.key(), key.keyboardModifiers());
}

} // namespace

class TestZoom : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init before each test function, so a zoom stored by one test never leaks into
    // the next.
    void init() { QSettings(QStringLiteral("Netzlehre"), kProgram).clear(); }

    void steps_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("valid");
        // Per row: the step above, the step below and the step validZoom maps to. At 250 there is
        // no step above; 130 lies between steps and maps down to 125; 40 and 900 are clamped to
        // 100 and 250.
        QTest::newRow("100") << 100 << 125 << 100 << 100;
        QTest::newRow("125") << 125 << 150 << 100 << 125;
        QTest::newRow("175") << 175 << 200 << 150 << 175;
        QTest::newRow("200") << 200 << 250 << 175 << 200;
        QTest::newRow("250") << 250 << 250 << 200 << 250;
        QTest::newRow("between") << 130 << 150 << 125 << 125;
        QTest::newRow("below") << 40 << 100 << 100 << 100;
        QTest::newRow("above") << 900 << 250 << 250 << 250;
    }

    void steps()
    {
        QFETCH(int, percent);
        QFETCH(int, next);
        QFETCH(int, previous);
        QFETCH(int, valid);
        QCOMPARE(platform::nextZoom(percent), next);
        QCOMPARE(platform::previousZoom(percent), previous);
        QCOMPARE(platform::validZoom(percent), valid);
    }

    // Every control at twice its place, size and font at 200 %, and exactly
    // as built again at 100 %; the window's size with them.
    void scalesTheWholeForm()
    {
        Formular f;
        const zoompruefung::Bild vorher = zoompruefung::aufnehmen(f.window);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // Four steps: 100 to 125, 150, 175 and 200.
        for (int i = 0; i < 4; ++i)
            press(&f.window, Qt::CTRL | Qt::Key_Plus);
        QCOMPARE(f.zoom->percent(), 200);
        // Factor 2 checks only the named controls, at twice their place, size and font.
        QVERIFY2(zoompruefung::abweichungen(f.window, vorher, 2).isEmpty(),
                 qPrintable(zoompruefung::abweichungen(f.window, vorher, 2)));
        // The smallest size doubles too: 60x20 becomes 120x40, as the window's 400x300 becomes
        // 800x600.
        QCOMPARE(f.button->minimumSize(), QSize(120, 40));
        QCOMPARE(f.window.size(), QSize(800, 600));
        QCOMPARE(Zoom::factorFor(f.field), 2.0);

        // Back at 100 %, every widget, Qt's inner parts included, must be exactly as built.
        press(&f.window, Qt::CTRL | Qt::Key_0);
        QCOMPARE(f.zoom->percent(), 100);
        QVERIFY2(zoompruefung::abweichungen(f.window, vorher, 1).isEmpty(),
                 qPrintable(zoompruefung::abweichungen(f.window, vorher, 1)));
        QCOMPARE(f.button->minimumSize(), QSize(60, 20));
        QCOMPARE(f.window.size(), QSize(400, 300));
    }

    // The keys a user may press for each step, from the keyboard and the keypad.
    void keys_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<int>("percent");
        // Each row starts at 150 %, set in keys: one step up gives 175, one down 125, and the
        // reset 100.
        QTest::newRow("Ctrl++") << (Qt::CTRL | Qt::Key_Plus) << 175;
        QTest::newRow("Ctrl+=") << (Qt::CTRL | Qt::Key_Equal) << 175;
        QTest::newRow("keypad +") << (Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus)
                                  << 175;
        QTest::newRow("Ctrl+-") << (Qt::CTRL | Qt::Key_Minus) << 125;
        QTest::newRow("keypad -") << (Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus)
                                  << 125;
        QTest::newRow("Ctrl+0") << (Qt::CTRL | Qt::Key_0) << 100;
        QTest::newRow("keypad 0") << (Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_0) << 100;
    }

    void keys()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(int, percent);
        Formular f;
        f.zoom->setPercent(150);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // The key goes to the focused field, not the window, so the shortcut must reach the zoom
        // from a child control.
        f.field->setFocus(); // a field with the focus passes them on
        press(f.field, key);
        QCOMPARE(f.zoom->percent(), percent);
    }

    // The step stays within 100 and 250 %, the entries that would leave it
    // disabled, and it is remembered for the program's next start.
    void limitsAndMemory()
    {
        {
            Formular f;
            QCOMPARE(f.zoom->percent(), 100);
            // At the lowest step neither zooming out nor resetting is possible.
            QVERIFY(!f.zoom->zoomOut()->isEnabled() && !f.zoom->zoomReset()->isEnabled());
            // Eight triggers are more than the five steps up to 250; the extra ones must leave it
            // at 250.
            for (int i = 0; i < 8; ++i)
                f.zoom->zoomIn()->trigger();
            QCOMPARE(f.zoom->percent(), 250);
            QVERIFY(!f.zoom->zoomIn()->isEnabled());
            // 200 is the zoom stored for the next Formular.
            f.zoom->zoomOut()->trigger();
            QCOMPARE(f.zoom->percent(), 200);
        }
        {
            // The new Formular starts at the stored 200 %: the label's 13 px font shows at 26 px,
            // and the group's 8,8 300x120 becomes 16,16 600x240.
            Formular f;
            QCOMPARE(f.zoom->percent(), 200);
            QCOMPARE(f.label->font().pixelSize(), 26);
            QCOMPARE(f.group->geometry(), QRect(16, 16, 600, 240));
        }
        // 160 is no step; like validZoom, it comes back as the step below, 150.
        QSettings(QStringLiteral("Netzlehre"), kProgram).setValue("Ansicht/Zoom", 160);
        Formular f;
        QCOMPARE(f.zoom->percent(), 150);
    }

    // Controls made or moved by the program after the window was built,
    // in 100 % pixels: a label added at 200 % and one placed through scaled().
    void laterControls()
    {
        Formular f;
        f.zoom->setPercent(200);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // The label is made at 200 % and given 100 % pixels, 15,60 80x14. Once shown it stands at
        // 30,120 160x28 with the window's 11 px font at 22 px.
        auto* neu = new QLabel(QStringLiteral("Verbunden"), f.group);
        neu->setGeometry(15, 60, 80, 14);
        neu->show();
        QCOMPARE(neu->geometry(), QRect(30, 120, 160, 28));
        QCOMPARE(neu->font().pixelSize(), 22);

        f.zoom->setPercent(150);
        // scaled turns 100 % pixels into shown ones: at 1.5, 33,7 becomes 49.5,10.5 and, rounded,
        // 50,11.
        f.field->move(Zoom::scaled(f.field, QPoint(33, 7)));
        // The label's size is set at 150 % from its size hint. Back at 100 % it must be that size
        // divided by 1.5, so a size set while zoomed counts as shown pixels.
        f.label->resize(f.label->sizeHint()); // sized to its text as shown
        const QSize shown = f.label->size();
        QCOMPARE(f.field->pos(), QPoint(50, 11));

        f.zoom->setPercent(100);
        // Both the label added later and the moved field return to their 100 % values exactly.
        QCOMPARE(neu->geometry(), QRect(15, 60, 80, 14));
        QCOMPARE(neu->font().pixelSize(), 11);
        QCOMPARE(f.field->geometry(), QRect(33, 7, 51, 21));
        QCOMPARE(f.label->size(), QSize(qRound(shown.width() / 1.5), qRound(shown.height() / 1.5)));
    }

    // Another window of the program, laid out by a layout: its font, margins,
    // spacing and size follow the zoom from the moment it follows, in both
    // directions; it keeps the size the user gave it, in proportion.
    void followerWindow()
    {
        Formular f;
        f.zoom->setPercent(200);
        // A window of its own (Qt::Window), so the form's picture in aufnehmen leaves it out.
        auto* fenster = new QWidget(&f.window, Qt::Window);
        fenster->resize(300, 200);
        auto* knopf = new QPushButton(QStringLiteral("Anhalten"), fenster);
        auto* layout = new QVBoxLayout(fenster);
        layout->setContentsMargins(4, 5, 6, 7);
        layout->setSpacing(3);
        auto* leiste = new QHBoxLayout;
        leiste->addWidget(knopf);
        leiste->addSpacing(24);
        layout->addLayout(leiste);
        const QFont schrift = fenster->font();
        // It follows while the zoom is at 200 %, so it doubles at once: 300x200 becomes 600x400,
        // margins and spacing double, and the 24 spacer becomes 48. Its point-size font doubles
        // too.
        Zoom::follow(fenster);

        QCOMPARE(fenster->size(), QSize(600, 400));
        QCOMPARE(layout->contentsMargins(), QMargins(8, 10, 12, 14));
        QCOMPARE(layout->spacing(), 6);
        QCOMPARE(leiste->itemAt(1)->spacerItem()->sizeHint().width(), 48);
        QCOMPARE(fenster->font().pointSizeF(), schrift.pointSizeF() * 2);
        QCOMPARE(Zoom::factorFor(knopf), 2.0);
        // The follower is given the zoom's actions, so their keys work in it as well.
        QVERIFY(fenster->actions().contains(f.zoom->zoomIn()));

        // The user's size at 200 % is kept in proportion: 700x500 becomes 350x250 at 100 %.
        fenster->resize(700, 500);
        f.zoom->setPercent(100);
        QCOMPARE(fenster->size(), QSize(350, 250));
        QCOMPARE(layout->contentsMargins(), QMargins(4, 5, 6, 7));
        QCOMPARE(leiste->itemAt(1)->spacerItem()->sizeHint().width(), 24);
        QCOMPARE(fenster->font(), schrift);
        // At 100 % the window holds no font of its own again and inherits it as before following.
        QVERIFY(!fenster->testAttribute(Qt::WA_SetFont));
    }
};

// QTEST_MAIN makes the application that the windows and QSettings need; the moc include is
// required because TestZoom is declared in this .cpp.
QTEST_MAIN(TestZoom)
#include "tst_zoom.moc"
