// Which line a port opens: the device list, the remembered choice, the
// environment's precedence, and the menu that chooses in the window.
#include "fakeserial.h"
#include "mTNetzHW.h"
#include "platform/dialogs.h"
#include "platform/thread.h"
#include "uAnschluss.h"
#include "uAnschlussMenue.h"
#include "uBitlauf.h"
#include "uVerbindung.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <memory>
#include <unistd.h>
#include <vector>

using station::Herkunft;
using station::TGeraet;
using station::TWahlEintrag;

namespace {

// The longest a test waits, in ms (60 s), for the station's threads to end after its window is
// gone or for a slow choice to be remembered; the QTRY macros poll until then and fail only when
// it passes.
constexpr int kWarteMs = 60000;

// A device source that the tests fill by hand: Geraete hands out the list, Vorhanden counts a path
// as present when it is in weitere or in the list, and OhneUart marks the paths in ohneUart. init
// installs it with setGeraeteQuelle and cleanup removes it.
class FakeGeraete : public station::GeraeteQuelle
{
public:
    // Reset to kGeraete before every test; a test removes or edits an entry to play an adapter
    // that was unplugged or renamed.
    QList<TGeraet> geraete;
    QSet<QString> weitere; // present, but not in the list

    QSet<QString> ohneUart; // device files with no serial chip behind them

    // Returned by value on each call, so the station sees whatever the test has set by the time it
    // asks; chooserInTheWindow relies on this when it changes a description before a hover.
    QList<TGeraet> Geraete() override { return geraete; }
    bool OhneUart(const QString& pfad) override { return ohneUart.contains(pfad); }
    // weitere is looked at first, then every listed device's path; a path in neither is absent.
    bool Vorhanden(const QString& pfad) override
    {
        if (weitere.contains(pfad))
            return true;
        for (const TGeraet& g : geraete) {
            if (g.pfad == pfad)
                return true;
        }
        return false;
    }
};

// Three devices of different kinds: one with no description or id, one with description, maker and
// id, one with an id only. menuEntries shows how each is labelled: the second by "(description,
// maker)", the third by its id in parentheses, the first by its path alone.
const QList<TGeraet> kGeraete = {
    {QStringLiteral("/dev/ttyS0"), QString(), QString(), QString()},
    {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
     QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")},
    {QStringLiteral("/dev/ttyUSB1"), QString(), QString(),
     QStringLiteral("usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0")},
};

// A menu as it reads: "(hint)", "---", "[x] choice", or a plain line.
QStringList lesbar(const QList<TWahlEintrag>& eintraege)
{
    // One string per entry, so a whole menu compares with QCOMPARE as a QStringList and a failure
    // prints every row.
    QStringList zeilen;
    for (const TWahlEintrag& e : eintraege) {
        // Each kind of entry has one fixed shape, so a row's kind is visible in the expected lists
        // of menuEntries_data.
        switch (e.art) {
        case TWahlEintrag::Art::Hinweis:
            zeilen << QStringLiteral("(%1)").arg(e.text);
            break;
        case TWahlEintrag::Art::Trenner:
            zeilen << QStringLiteral("---");
            break;
        case TWahlEintrag::Art::Ziel:
            // "[x] " marks the target now in force, "[ ] " every other choosable target; exactly
            // one row carries "[x]" in each expected list.
            zeilen << (e.gewaehlt ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + e.text;
            break;
        // Entries that ask for a name have no check mark; their text ends in "…".
        case TWahlEintrag::Art::BusMitNamen:
        case TWahlEintrag::Art::NetzMitNamen:
            zeilen << e.text;
            break;
        }
    }
    return zeilen;
}

// The popup now open, or null when there is none or it is no QMenu (qobject_cast gives null on a
// mismatch). Called right after the event or click that opens a menu; a null result fails the
// QVERIFY that follows.
QMenu* offenesMenue()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// The first action whose text equals text as a whole, trailing "…" included; null when none does.
QAction* eintrag(QMenu* menue, const QString& text)
{
    for (QAction* a : menue->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// Keeps the class window, once the station's window takes it, off the
// screen: drawing a window that size would start Qt's uninstrumented painting
// threads, which ThreadSanitizer reports. It is shown all the same.
class Abseits : public QObject
{
public:
    // Installed on the station's window: on ChildAdded, a widget child named Klassenfenster gets
    // WA_DontShowOnScreen before it is shown. The event is always passed on to the base class, so
    // nothing is filtered away.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // ChildAdded reports a QObject; qobject_cast skips children that are not widgets.
            auto* kind = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
            if (kind && kind->objectName() == QLatin1String("Klassenfenster"))
                kind->setAttribute(Qt::WA_DontShowOnScreen);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Each test starts from init, with fresh fakes and an empty message list, and cleanup takes away
// the settings, environment variables and hooks it set, so no choice or hook leaks into the next
// test. The settings live in a temporary directory for the whole run.
class TestAnschluss : public QObject
{
    Q_OBJECT

    QTemporaryDir FEinstellungen;
    // Lives for the whole run; the station holds its address only between init and cleanup.
    FakeGeraete FGeraete;
    // Made anew for each test, so its call log, open descriptors and error settings start empty.
    std::unique_ptr<FakeSerial> FSerial;
    // Every message the station presents, in order; tests compare it whole, such as {"Fehler: 2"}.
    QStringList FMeldungen;

    // Sets or clears BITLAUF_COM<port>: umgebung(1, "sim") sets BITLAUF_COM1=sim, and an empty
    // wert unsets it, so rows without an environment leave the variable absent rather than empty.
    static void umgebung(int port, const QString& wert)
    {
        const QByteArray name = QByteArrayLiteral("BITLAUF_COM") + QByteArray::number(port);
        if (wert.isEmpty())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), wert.toLocal8Bit());
    }

private slots:
    void initTestCase()
    {
        // Never the user's own choices, even when run by hand.
        QVERIFY(FEinstellungen.isValid());
        // Every QSettings of the user scope now reads and writes under the temporary directory;
        // choicesArePerPortAndKept opens the file there directly.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FEinstellungen.path());
    }

    // The fakes are installed before any station call; the device list is restored because some
    // tests change it.
    void init()
    {
        FGeraete.geraete = kGeraete;
        FGeraete.weitere.clear();
        FGeraete.ohneUart.clear();
        station::setGeraeteQuelle(&FGeraete);
        FSerial = std::make_unique<FakeSerial>();
        station::setSerialSystem(FSerial.get());
        FMeldungen.clear();
        // Messages are collected instead of shown as boxes, so no test blocks on a dialog; the
        // kind is ignored.
        platform::setMessagePresenter(
            [this](platform::MessageKind, const QString& text) { FMeldungen << text; });
    }

    void cleanup()
    {
        // Clears every remembered choice, so the next test resolves from the defaults again.
        QSettings(QStringLiteral("Netzlehre"), QStringLiteral("Bitlauf")).clear();
        umgebung(1, QString());
        umgebung(2, QString());
        station::VergissMeldungen();
        station::setSerialSystem(nullptr);
        station::setGeraeteQuelle(nullptr);
        platform::setMessagePresenter({});
        // networkBusWithoutNetworkJoinsLater sets a check whose lambda refers to a local of that
        // test; it must be gone before the local is.
        station::setNetzPruefung({});
        // Also cleared here, not only in the scope guards, so a test that stops early leaves no
        // interface behind.
        qunsetenv("BITLAUF_NETZ_SCHNITTSTELLE");
    }

    // Each row gives the environment value, the remembered choice, and the target, origin and
    // missing path LoeseAuf(1) must give. The rows show the order: environment first, then a
    // remembered choice that is present, then the default.
    void precedence_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("gemerkt");
        QTest::addColumn<QString>("ziel");
        QTest::addColumn<Herkunft>("herkunft");
        QTest::addColumn<QString>("fehlt");
        const QString usb = QStringLiteral("/dev/ttyUSB0");
        const QString s0 = QStringLiteral("/dev/ttyS0");
        // Nothing set: port 1 falls back to /dev/ttyS0 with origin Vorgabe and nothing missing.
        QTest::newRow("default") << ""
                                 << "" << s0 << Herkunft::Vorgabe << "";
        QTest::newRow("remembered device") << "" << usb << usb << Herkunft::Gewaehlt << "";
        // A remembered device that is not present gives the default, and fehlt names the device,
        // so it can be reported.
        QTest::newRow("remembered device gone")
            << ""
            << "/dev/ttyUSB7" << s0 << Herkunft::Vorgabe << "/dev/ttyUSB7";
        // Remembered bus names need no device: they are taken as they are.
        QTest::newRow("remembered named bus") << ""
                                              << "sim:Labor"
                                              << "sim:Labor" << Herkunft::Gewaehlt << "";
        QTest::newRow("remembered network bus") << ""
                                                << "netz:klasse"
                                                << "netz:klasse" << Herkunft::Gewaehlt << "";
        // The environment beats a remembered device that is present.
        QTest::newRow("environment before remembered")
            << "sim" << usb << "sim" << Herkunft::Umgebung << "";
        // An environment value is taken even for a device that is not present, and fehlt stays
        // empty: only a remembered choice is checked.
        QTest::newRow("environment with a gone device")
            << "/dev/ttyUSB7" << usb << "/dev/ttyUSB7" << Herkunft::Umgebung << "";
    }
    void precedence()
    {
        QFETCH(QString, env);
        QFETCH(QString, gemerkt);
        QFETCH(QString, ziel);
        QFETCH(Herkunft, herkunft);
        QFETCH(QString, fehlt);
        umgebung(1, env);
        // Only rows with a choice remember one; the others leave the settings as cleanup left
        // them.
        if (!gemerkt.isEmpty())
            station::MerkeWahl(1, gemerkt);
        const station::TAufloesung a = station::LoeseAuf(1);
        QCOMPARE(a.ziel, ziel);
        QCOMPARE(a.herkunft, herkunft);
        QCOMPARE(a.fehlt, fehlt);
    }

    // Each port keeps its own choice, in the user's settings file.
    void choicesArePerPortAndKept()
    {
        // Only Com2 is remembered; Com1 still resolves to its default, and no Com1 key is written.
        station::MerkeWahl(2, QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(station::LoeseAuf(1).ziel, QStringLiteral("/dev/ttyS0"));
        QCOMPARE(station::LoeseAuf(2).ziel, QStringLiteral("/dev/ttyUSB1"));
        // Read back as an INI file straight from the temporary directory, past the station's own
        // functions.
        QSettings datei(FEinstellungen.filePath(QStringLiteral("Netzlehre/Bitlauf.conf")),
                        QSettings::IniFormat);
        QCOMPARE(datei.value(QStringLiteral("Anschluss/Com2")).toString(),
                 QStringLiteral("/dev/ttyUSB1"));
        QVERIFY(!datei.contains(QStringLiteral("Anschluss/Com1")));
    }

    // Each row gives whether devices are present, the environment, the remembered choice and the
    // menu as lesbar prints it.
    void menuEntries_data()
    {
        QTest::addColumn<bool>("mitGeraeten");
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("gemerkt");
        QTest::addColumn<QStringList>("menue");
        const QString ttyS0 = QStringLiteral("/dev/ttyS0");
        const QString ftdi = QStringLiteral("/dev/ttyUSB0 (FT232R USB UART, FTDI)");
        const QString byId = QStringLiteral(
            "/dev/ttyUSB1 (usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0)");
        const QString bus = QStringLiteral("Virtueller Bus");
        const QString mitNamen = QStringLiteral("Virtueller Bus mit Namen…");
        const QString netz = QStringLiteral("[ ] Netz-Bus");
        const QString netzMitNamen = QStringLiteral("Netz-Bus mit Namen…");
        // Devices first, the default /dev/ttyS0 chosen, then a separator and the bus entries; the
        // plain network bus is a choosable row, the two named entries are not.
        QTest::newRow("devices as the system reports them")
            << true << ""
            << "" << QStringList{"[x] " + ttyS0, "[ ] " + ftdi, "[ ] " + byId, "---",
                                 "[ ] " + bus,   mitNamen,      netz,          netzMitNamen};
        QTest::newRow("remembered adapter")
            << true << ""
            << "/dev/ttyUSB0"
            << QStringList{"[ ] " + ttyS0, "[x] " + ftdi, "[ ] " + byId, "---",
                           "[ ] " + bus,   mitNamen,      netz,          netzMitNamen};
        // With no devices, a hint line comes first and the default is still offered, chosen.
        QTest::newRow("no devices: the default still shows")
            << false << ""
            << ""
            << QStringList{"(Keine seriellen Geräte gefunden)",
                           "[x] " + ttyS0,
                           "---",
                           "[ ] " + bus,
                           mitNamen,
                           netz,
                           netzMitNamen};
        // A remembered named bus gets its own chosen row between the plain bus and the entry that
        // asks for a name.
        QTest::newRow("named bus")
            << true << ""
            << "sim:Labor"
            << QStringList{"[ ] " + ttyS0, "[ ] " + ftdi, "[ ] " + byId,
                           "---",          "[ ] " + bus,  "[x] Virtueller Bus „Labor“",
                           mitNamen,       netz,          netzMitNamen};
        QTest::newRow("named network bus")
            << true << ""
            << "netz:klasse"
            << QStringList{"[ ] " + ttyS0, "[ ] " + ftdi, "[ ] " + byId, "---",
                           "[ ] " + bus,   mitNamen,      netz,          "[x] Netz-Bus „klasse“",
                           netzMitNamen};
        // The environment's value comes first as a hint, then as a chosen row after the devices;
        // the remembered "sim" is shown unchosen.
        QTest::newRow("environment wins and says so")
            << true << "/dev/pts/7"
            << "sim"
            << QStringList{"(BITLAUF_COM1 = /dev/pts/7 gilt vor dieser Wahl)",
                           "[ ] " + ttyS0,
                           "[ ] " + ftdi,
                           "[ ] " + byId,
                           "[x] /dev/pts/7",
                           "---",
                           "[ ] " + bus,
                           mitNamen,
                           netz,
                           netzMitNamen};
    }
    void menuEntries()
    {
        QFETCH(bool, mitGeraeten);
        QFETCH(QString, env);
        QFETCH(QString, gemerkt);
        QFETCH(QStringList, menue);
        umgebung(1, env);
        if (!gemerkt.isEmpty())
            station::MerkeWahl(1, gemerkt);
        // The device list is passed in directly, not read from FGeraete.
        const QList<TGeraet> geraete = mitGeraeten ? kGeraete : QList<TGeraet>{};
        QCOMPARE(lesbar(station::WahlEintraege(1, geraete)), menue);
    }

    // A build without the network bus (Windows, for now) still shows its
    // entries where they belong, not to be chosen, and says why.
    void withoutNetworkBusItsEntriesAreShownDisabled()
    {
        station::MerkeWahl(1, QStringLiteral("netz:klasse"));
        // The third argument says whether the build has the network bus; the rows must match those
        // of a build with it, only gesperrt differs.
        const QList<TWahlEintrag> eintraege = station::WahlEintraege(1, kGeraete, false);
        const QString grund =
            QStringLiteral("Der Netz-Bus ist in dieser Windows-Version noch nicht verfügbar.");
        QCOMPARE(station::OhneNetzbus(), grund);
        QCOMPARE(lesbar(eintraege), lesbar(station::WahlEintraege(1, kGeraete, true)));
        QStringList gesperrt;
        for (const TWahlEintrag& e : eintraege) {
            if (!e.gesperrt.isEmpty()) {
                QCOMPARE(e.gesperrt, grund);
                gesperrt << e.text;
            }
        }
        // Exactly the three network entries are off, the remembered named one included, each with
        // the same reason.
        QCOMPARE(gesperrt, (QStringList{"Netz-Bus", "Netz-Bus „klasse“", "Netz-Bus mit Namen…"}));

        // The real menu class built from those entries, with no parent: off actions show the
        // reason as their tooltip, every other action is on and lacks it.
        TAnschlussMenue menue(eintraege, nullptr);
        // QMenu hides action tooltips by default; the reason only shows with this on.
        QVERIFY(menue.toolTipsVisible());
        for (QAction* a : menue.actions()) {
            if (a->isSeparator())
                continue;
            const bool netz = gesperrt.contains(a->text());
            QCOMPARE(a->isEnabled(), !netz);
            QCOMPARE(a->toolTip() == grund, netz);
        }
    }

    void tooltip_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("gemerkt");
        QTest::addColumn<QString>("tooltip");
        // Every tooltip ends with this hint after a line break.
        const QString hinweis = QStringLiteral("\nRechtsklick: Gerät oder Bus wählen");
        QTest::newRow("remembered") << ""
                                    << "/dev/ttyUSB0"
                                    << "Com1 = /dev/ttyUSB0 (FT232R USB UART, FTDI)" + hinweis;
        QTest::newRow("default") << ""
                                 << ""
                                 << "Com1 = /dev/ttyS0" + hinweis;
        // The default stands in, and a second line names the device that is gone.
        QTest::newRow("gone") << ""
                              << "/dev/ttyUSB7"
                              << "Com1 = /dev/ttyS0\n/dev/ttyUSB7 ist nicht vorhanden" + hinweis;
        // The environment's target is shown with its origin; the remembered device is ignored.
        QTest::newRow("environment")
            << "sim"
            << "/dev/ttyUSB0"
            << "Com1 = Virtueller Bus\naus BITLAUF_COM1, gilt vor der Wahl" + hinweis;
        QTest::newRow("network bus from the environment")
            << "netz:klasse"
            << ""
            << "Com1 = Netz-Bus „klasse“\naus BITLAUF_COM1, gilt vor der Wahl" + hinweis;
    }
    void tooltip()
    {
        QFETCH(QString, env);
        QFETCH(QString, gemerkt);
        QFETCH(QString, tooltip);
        umgebung(1, env);
        if (!gemerkt.isEmpty())
            station::MerkeWahl(1, gemerkt);
        QCOMPARE(station::Tooltip(1, kGeraete), tooltip);
    }

    // The line object opens what the port resolves to; a remembered device
    // that is gone is reported once, then the default is used quietly, and a
    // failing open still says "Fehler: ".
    void openUsesTheChoiceAndReportsAGoneDeviceOnce()
    {
        // Com2's remembered device is present at first, so the first logged call opens it.
        station::MerkeWahl(2, QStringLiteral("/dev/ttyUSB0"));
        TNetzHW netz;
        netz.Oeffne(2);
        QVERIFY(FSerial->calls().first().startsWith(QStringLiteral("open /dev/ttyUSB0 ")));

        // Entry 1 of kGeraete is /dev/ttyUSB0.
        FGeraete.geraete.removeAt(1); // unplugged
        // Only the calls from here on are counted below.
        FSerial->vergiss();
        netz.Schliesse();
        // The port now falls back to Com2's default /dev/ttyS1 and reports the gone device; the
        // open after it, which fails with ENOENT, adds "Fehler: 2" but no second report.
        netz.Oeffne(2);
        netz.Schliesse();
        FSerial->openFehler = ENOENT;
        netz.Oeffne(2);
        QCOMPARE(FMeldungen,
                 (QStringList{"Com2: /dev/ttyUSB0 ist nicht vorhanden, es gilt /dev/ttyS1.",
                              "Fehler: 2"}));
        QStringList geoeffnet = FSerial->calls().filter(QStringLiteral("open "));
        // Both opens after the unplugging went to the default, none to the gone device.
        QCOMPARE(geoeffnet.size(), 2);
        QVERIFY(geoeffnet[0].startsWith(QStringLiteral("open /dev/ttyS1 ")));
        QVERIFY(geoeffnet[1].startsWith(QStringLiteral("open /dev/ttyS1 ")));
        QCOMPARE(station::GemerkteWahl(2), QStringLiteral("/dev/ttyUSB0")); // back when plugged in
    }

    // In the window: a right-click on Com1 chooses the adapter, which the
    // current port opens at once; "…" under Com2 only remembers, as Com2 is
    // not current; a named bus is asked for.
    void chooserInTheWindow()
    {
        // The process id in the name keeps concurrent runs off each other's bus; the guard removes
        // it, and the "-b" bus made later, by name.
        const QString eigenerBus =
            QStringLiteral("sim:tst-anschluss-%1").arg(QCoreApplication::applicationPid());
        station::MerkeWahl(1, eigenerBus);
        // Once the adapter is chosen, its open fails, so the window has no port and nothing polls
        // the fake.
        FSerial->openFehler = ENOENT; // nothing to poll once the adapter is chosen
        auto w = std::make_unique<TForm1>();
        // Runs even when a check fails: closes an open menu, destroys the window, waits for all
        // its threads, then removes both buses.
        const auto ende = qScopeGuard([&] {
            if (QWidget* offen = QApplication::activePopupWidget())
                offen->close();
            w.reset();
            QTRY_COMPARE_WITH_TIMEOUT(platform::TThread::RunningCount(), 0, kWarteMs);
            station::entferneBus(eigenerBus.mid(4).toStdString());
            station::entferneBus((eigenerBus.mid(4) + QStringLiteral("-b")).toStdString());
        });
        // Com1 starts on its own virtual bus: it has a port and made no serial call.
        QVERIFY(w->FNetz->HatPort());
        QVERIFY(FSerial->calls().isEmpty());
        QVERIFY(w->rbCom1->toolTip().startsWith(
            QStringLiteral("Com1 = Virtueller Bus „tst-anschluss-")));

        QContextMenuEvent rechtsklick(QContextMenuEvent::Mouse, QPoint(5, 5),
                                      w->rbCom1->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(w->rbCom1, &rechtsklick);
        // The menus free themselves once hidden, a modal question hides them.
        QPointer<QMenu> menue = offenesMenue();
        QVERIFY(menue);
        QAction* adapter = eintrag(menue, QStringLiteral("/dev/ttyUSB0 (FT232R USB UART, FTDI)"));
        QVERIFY(adapter);
        // Com1 is the current port, so the choice is remembered and opened at once; the open
        // fails, giving "Fehler: 2" and no port.
        adapter->trigger();
        // The choice takes effect through the event loop, hence a polling compare.
        QTRY_COMPARE(station::GemerkteWahl(1), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(FSerial->calls().filter(QStringLiteral("open ")).size(), 1);
        QVERIFY(FSerial->calls().first().startsWith(QStringLiteral("open /dev/ttyUSB0 ")));
        QCOMPARE(FMeldungen, QStringList{"Fehler: 2"});
        QVERIFY(!w->FNetz->HatPort());
        QVERIFY(w->rbCom1->toolTip().startsWith(
            QStringLiteral("Com1 = /dev/ttyUSB0 (FT232R USB UART, FTDI)")));
        // Hovering reads the devices again: a new description shows.
        FGeraete.geraete[1].beschreibung = QStringLiteral("USB-Seriell");
        // A tooltip event makes the button read the devices again before the tooltip is built.
        QHelpEvent zeigen(QEvent::ToolTip, QPoint(5, 5), w->rbCom1->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(w->rbCom1, &zeigen);
        QVERIFY(w->rbCom1->toolTip().startsWith(
            QStringLiteral("Com1 = /dev/ttyUSB0 (USB-Seriell, FTDI)\n")));
        menue->close();

        // The "…" button opens Com2's menu, in which its default /dev/ttyS1 is the chosen row.
        w->bCom2Wahl->click();
        menue = offenesMenue();
        QVERIFY(menue);
        QVERIFY(eintrag(menue, QStringLiteral("/dev/ttyS1")) &&
                eintrag(menue, QStringLiteral("/dev/ttyS1"))->isChecked());
        // Com2 is not current: the choice is only remembered, no open follows and the count of
        // opens stays 1.
        eintrag(menue, QStringLiteral("Virtueller Bus"))->trigger();
        QTRY_COMPARE(station::GemerkteWahl(2), QStringLiteral("sim"));
        QVERIFY(!w->FNetz->HatPort()); // Com1 stays current, still without its adapter
        QCOMPARE(FSerial->calls().filter(QStringLiteral("open ")).size(), 1);
        QVERIFY(w->rbCom2->toolTip().startsWith(QStringLiteral("Com2 = Virtueller Bus\n")));
        menue->close();

        // A named network bus, remembered for Com2 alone.
        QTimer netzName;
        // The name question is modal; the timer answers it every 10 ms from inside its event loop
        // and keeps its title for the check.
        QString titel;
        connect(&netzName, &QTimer::timeout, this, [&] {
            if (auto* frage = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
                titel = frage->windowTitle();
                frage->setTextValue(QStringLiteral("klasse"));
                frage->accept();
            }
        });
        netzName.start(10);
        w->bCom2Wahl->click();
        menue = offenesMenue();
        QVERIFY(menue);
        eintrag(menue, QStringLiteral("Netz-Bus mit Namen…"))->trigger();
        QTRY_COMPARE(station::GemerkteWahl(2), QStringLiteral("netz:klasse"));
        netzName.stop();
        QCOMPARE(titel, QStringLiteral("Netz-Bus mit Namen"));
        QVERIFY(w->rbCom2->toolTip().startsWith(QStringLiteral("Com2 = Netz-Bus „klasse“\n")));
        QVERIFY(!w->FNetz->HatPort());

        // Same for Com1's named virtual bus, answered with the "-b" name that the guard removes.
        QTimer antwort;
        connect(&antwort, &QTimer::timeout, this, [&] {
            if (auto* frage = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
                frage->setTextValue(eigenerBus.mid(4) + QStringLiteral("-b"));
                frage->accept();
            }
        });
        antwort.start(10);
        // A keyboard context menu opens the same menu as the right-click.
        QContextMenuEvent taste(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                w->rbCom1->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(w->rbCom1, &taste);
        menue = offenesMenue();
        QVERIFY(menue);
        eintrag(menue, QStringLiteral("Virtueller Bus mit Namen…"))->trigger();
        QTRY_COMPARE(station::GemerkteWahl(1), eigenerBus + QStringLiteral("-b"));
        // Com1 is current, so the new bus is opened at once and the port is back, with no new
        // message.
        QVERIFY(w->FNetz->HatPort());
        QCOMPARE(FMeldungen, QStringList{"Fehler: 2"});
        // Each menu has freed itself once hidden; none is left as a child of the window.
        QTRY_VERIFY(w->findChildren<TAnschlussMenue*>().isEmpty()); // each menu frees itself
    }

    // A named bus chosen as a user does: a click on "…", a click on the
    // entry, the name typed and OK clicked. The menu's click handler must
    // not be left running on a freed menu while the question is open.
    void namedBusByMouse_data()
    {
        // Each row gives the port, the entry clicked and the prefix the remembered name gets.
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("praefix");
        QTest::newRow("Com1 virtuell") << 1 << "Virtueller Bus mit Namen…"
                                       << "sim:";
        QTest::newRow("Com2 virtuell") << 2 << "Virtueller Bus mit Namen…"
                                       << "sim:";
        QTest::newRow("Com1 Netz") << 1 << "Netz-Bus mit Namen…"
                                   << "netz:";
        QTest::newRow("Com2 Netz") << 2 << "Netz-Bus mit Namen…"
                                   << "netz:";
    }
    void namedBusByMouse()
    {
        QFETCH(int, port);
        QFETCH(QString, text);
        QFETCH(QString, praefix);
        qputenv("BITLAUF_NETZ_SCHNITTSTELLE", "lo"); // a network bus stays on this machine
        // The process id keeps the names of concurrent runs apart; the guard removes both buses.
        const QString start = QStringLiteral("tst-anschluss-%1-maus").arg(getpid());
        const QString name = start + QStringLiteral("-neu");
        // Com1 starts on a virtual bus of its own, so it is current and has a port from the start.
        station::MerkeWahl(1, QStringLiteral("sim:") + start);
        auto w = std::make_unique<TForm1>();
        // A question still open is closed first, then the menu, then the window.
        const auto ende = qScopeGuard([&] {
            if (QWidget* offen = QApplication::activeModalWidget())
                offen->close();
            if (QWidget* offen = QApplication::activePopupWidget())
                offen->close();
            w.reset();
            QTRY_COMPARE_WITH_TIMEOUT(platform::TThread::RunningCount(), 0, kWarteMs);
            station::entferneBus(start.toStdString());
            station::entferneBus(name.toStdString());
            qunsetenv("BITLAUF_NETZ_SCHNITTSTELLE");
        });
        // The window itself stays hidden: painting it would start Qt's
        // uninstrumented image threads, which ThreadSanitizer reports; the
        // menu and the question are real windows all the same.

        QTimer antwort;
        // Polls until the question is shown, stops at once so it answers only once, replaces the
        // preset text by typing the name, and clicks OK as a user would.
        connect(&antwort, &QTimer::timeout, this, [&] {
            auto* frage = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!frage || !frage->isVisible())
                return;
            antwort.stop();
            auto* feld = frage->findChild<QLineEdit*>();
            feld->selectAll();
            QTest::keyClicks(feld, name);
            QPushButton* ok = frage->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        antwort.start(10);

        // The row's port decides which "…" button opens the menu.
        QToolButton* wahl = port == 1 ? w->bCom1Wahl : w->bCom2Wahl;
        QTest::mouseClick(wahl, Qt::LeftButton);
        QPointer<QMenu> menue = offenesMenue();
        QVERIFY(menue);
        QAction* a = eintrag(menue, text);
        QVERIFY(a && a->isEnabled());
        QVERIFY(eintrag(menue, QStringLiteral("Vergrößern"))); // the window's zoom, for the beamer
        // The click lands on the middle of the entry, as a user's would, not through trigger.
        QTest::mouseClick(menue, Qt::LeftButton, {}, menue->actionGeometry(a).center());
        QTRY_COMPARE_WITH_TIMEOUT(station::GemerkteWahl(port), praefix + name, kWarteMs);
        QTRY_VERIFY(menue.isNull());  // the menu freed itself after the choice
        // Lets the events queued behind the dialog run, so one reaching a freed menu shows up
        // here.
        QTest::qWait(50);             // events after the dialog find nothing freed
        QVERIFY(w->FNetz->HatPort()); // Com1 is current: it opened the new bus
        QVERIFY(w->rbCom1->isChecked());
    }

    // "Klassenansicht…" chosen by mouse in the port's menu: the class window
    // on the bus the port is on, a window of its own that goes with the
    // station's window; on a serial device the entry is off and says why.
    void classViewByMouse_data()
    {
        QTest::addColumn<QString>("praefix"); // the bus's name follows, if it is one
        QTest::addColumn<bool>("bus");
        QTest::newRow("virtueller Bus") << "sim:" << true;
        QTest::newRow("Netz-Bus") << "netz:" << true;
        // A serial device has no bus name: the prefix is the whole target.
        QTest::newRow("serielles Gerät") << "/dev/ttyS0" << false;
    }
    void classViewByMouse()
    {
        QFETCH(QString, praefix);
        QFETCH(bool, bus);
        qputenv("BITLAUF_NETZ_SCHNITTSTELLE", "lo"); // a network bus stays on this machine
        const QString name = QStringLiteral("tst-anschluss-%1-klasse").arg(getpid());
        station::MerkeWahl(1, bus ? praefix + name : praefix);
        // For the serial row, the open fails and nothing polls the fake.
        FSerial->openFehler = ENOENT;
        auto w = std::make_unique<TForm1>();
        const auto ende = qScopeGuard([&] {
            if (QWidget* offen = QApplication::activePopupWidget())
                offen->close();
            w.reset();
            QTRY_COMPARE_WITH_TIMEOUT(platform::TThread::RunningCount(), 0, kWarteMs);
            station::entferneBus(name.toStdString());
            qunsetenv("BITLAUF_NETZ_SCHNITTSTELLE");
        });
        // The station's window stays hidden (see namedBusByMouse), the class
        // window off the screen.
        Abseits abseits;
        // The class window becomes a child of the station's window; the filter sees it being added
        // before it is shown.
        w->installEventFilter(&abseits);

        QTest::mouseClick(w->bCom1Wahl, Qt::LeftButton);
        QPointer<QMenu> menue = offenesMenue();
        QVERIFY(menue);
        QAction* a = eintrag(menue, QStringLiteral("Klassenansicht…"));
        QVERIFY(a);
        // The entry is on only when Com1 is on a bus; on a serial device it is off, and its
        // tooltip gives the reason.
        QCOMPARE(a->isEnabled(), bus);
        if (!bus) {
            QCOMPARE(
                a->toolTip(),
                QStringLiteral("Die Klassenansicht gibt es für einen virtuellen Bus oder einen "
                               "Netz-Bus, Com1 hängt an einem seriellen Gerät."));
            menue->close();
            return;
        }
        QTest::mouseClick(menue, Qt::LeftButton, {}, menue->actionGeometry(a).center());
        QPointer<QWidget> klasse;
        // The class window appears through the event loop; it is looked up by object name among
        // the window's children.
        QTRY_VERIFY_WITH_TIMEOUT(
            (klasse = w->findChild<QWidget*>(QStringLiteral("Klassenfenster"))) != nullptr,
            kWarteMs);
        QTRY_VERIFY(menue.isNull()); // the menu freed itself after the choice
        QCOMPARE(klasse->windowTitle(), QStringLiteral("Bitlauf – Klasse: ") + name);
        QVERIFY(klasse->isWindow());
        QVERIFY(klasse->isVisible());
        // The class window deletes itself when closed.
        QVERIFY(klasse->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(FMeldungen.isEmpty());
        // Closing Bitlauf takes the class window along.
        w->close();
        w.reset();
        QVERIFY(klasse.isNull());
    }

    // The window's connection line in the situations a teacher meets; the
    // "Fehler: " box still comes where the open fails.
    void connectionLine_data()
    {
        QTest::addColumn<QString>("ziel"); // remembered for Com1; "" the default
        QTest::addColumn<int>("openFehler");
        QTest::addColumn<bool>("ohneUart");
        QTest::addColumn<int>("weitere"); // more stations on the named bus
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("meldungen");
        // A named bus per process, so concurrent runs count only their own stations.
        const QString bus = QStringLiteral("tst-anschluss-%1-zeile").arg(getpid());
        // A present device that opens without error: only its path, no message.
        QTest::newRow("device") << "/dev/ttyUSB0" << 0 << false << 0 << "Com1: /dev/ttyUSB0"
                                << QStringList();
        // The default /dev/ttyS0 fails with ENOENT: the line says it is missing and the box still
        // says "Fehler: 2".
        QTest::newRow("missing") << "" << ENOENT << false << 0
                                 << "Com1: /dev/ttyS0 ist nicht vorhanden"
                                 << QStringList{"Fehler: 2"};
        // EACCES gives the hint about the dialout group and "Fehler: 13".
        QTest::newRow("no access")
            << "" << EACCES << false << 0
            << "Com1: kein Zugriff auf /dev/ttyS0 – Benutzer in die Gruppe dialout aufnehmen"
            << QStringList{"Fehler: 13"};
        // A device file with no serial chip behind it reads as missing, with the ENODEV number in
        // the box, though no open is made.
        QTest::newRow("no UART")
            << "" << 0 << true << 0
            << "Com1: /dev/ttyS0 ist nicht vorhanden (keine serielle Schnittstelle dahinter)"
            << QStringList{QStringLiteral("Fehler: %1").arg(ENODEV)};
        // The window's own station counts: a bus with no other station shows "1 Station".
        QTest::newRow("bus alone")
            << "sim:" + bus << 0 << false << 0 << "Com1: virtueller Bus „" + bus + "“ – 1 Station"
            << QStringList();
        // Two other stations on the same bus plus the window's own give "3 Stationen".
        QTest::newRow("bus with 3")
            << "sim:" + bus << 0 << false << 2 << "Com1: virtueller Bus „" + bus + "“ – 3 Stationen"
            << QStringList();
    }
    void connectionLine()
    {
        QFETCH(QString, ziel);
        QFETCH(int, openFehler);
        QFETCH(bool, ohneUart);
        QFETCH(int, weitere);
        QFETCH(QString, text);
        QFETCH(QStringList, meldungen);
        if (!ziel.isEmpty())
            station::MerkeWahl(1, ziel);
        FSerial->openFehler = openFehler;
        if (ohneUart)
            FGeraete.ohneUart.insert(QStringLiteral("/dev/ttyS0"));
        // Opened before the window, on the bus name without its "sim:"; each open must give 0.
        std::vector<std::unique_ptr<station::Bus>> andere(static_cast<std::size_t>(weitere));
        for (auto& b : andere)
            QCOMPARE(station::Bus::Oeffne(ziel.mid(4).toStdString(), b), 0);
        auto w = std::make_unique<TForm1>();
        // The window first, then the other stations, then a wait for every thread; only a virtual
        // bus is removed by name.
        const auto ende = qScopeGuard([&] {
            w.reset();
            andere.clear();
            QTRY_COMPARE_WITH_TIMEOUT(platform::TThread::RunningCount(), 0, kWarteMs);
            if (ziel.startsWith(QLatin1String("sim:")))
                station::entferneBus(ziel.mid(4).toStdString());
        });
        QCOMPARE(w->lVerbindung->text(), text);
        QCOMPARE(FMeldungen, meldungen);
        if (ohneUart) // named, but never opened: it would read as noise
            QVERIFY(FSerial->calls().filter(QStringLiteral("open ")).isEmpty());
        // Stations that leave are seen within the line's next look.
        if (weitere > 0) {
            // Only the three-station row gets here: one station leaves, and the line must drop to
            // "2 Stationen" within its next look.
            andere.pop_back();
            QTRY_COMPARE(w->lVerbindung->text(),
                         QString(text).replace(QStringLiteral("3 Stationen"),
                                               QStringLiteral("2 Stationen")));
        }
    }

    // A network bus started with no network says so, and joins by itself
    // once a network is there. Only loopback is ever used: with no network
    // the bus is put on it, and the network that appears is loopback too.
    void networkBusWithoutNetworkJoinsLater()
    {
#if !NETZ_NETZBUS
        QSKIP("built without the network bus");
#endif
        // Without this, a configuration set by the caller could take the bus off loopback.
        qunsetenv("CYCLONEDDS_URI"); // nothing but loopback, whatever the caller set
        const QString name = QStringLiteral("tst-anschluss-%1-netz").arg(getpid());
        station::MerkeWahl(1, QStringLiteral("netz:") + name);
        bool netz = false;
        // The check reads netz through a reference; flipping it below makes the network appear
        // without touching any interface.
        station::setNetzPruefung([&netz] { return netz; });
        auto w = std::make_unique<TForm1>();
        const auto ende = qScopeGuard([&] {
            w.reset();
            QTRY_COMPARE_WITH_TIMEOUT(platform::TThread::RunningCount(), 0, kWarteMs);
        });
        // With no network, the port is still open and the line says the station only hears itself.
        QCOMPARE(w->lVerbindung->text(),
                 "Com1: Netz-Bus „" + name + "“ – kein Netz – die Station hört nur sich selbst");
        QVERIFY(w->FNetz->OhneNetz());

        // Set before the network appears, so the bus joins on loopback.
        qputenv("BITLAUF_NETZ_SCHNITTSTELLE", "lo");
        netz = true;
        // Joining is found by the line's own polling, so this waits up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(
            w->lVerbindung->text().startsWith("Com1: Netz-Bus „" + name + "“ – 1 Station"), 10000);
        QVERIFY(w->lVerbindung->text().endsWith(QStringLiteral(" – wieder im Netz")));
        QVERIFY(!w->FNetz->OhneNetz());
        QVERIFY(w->FNetz->HatPort());
        QVERIFY(FMeldungen.isEmpty());
    }

    // The "…" buttons sit inside the settings, on top of no other control.
    void choiceButtonsFitTheForm()
    {
        // Com1 on a virtual bus of its own, so the window opens no device.
        qputenv("BITLAUF_COM1", QStringLiteral("sim:tst-anschluss-%1-form").arg(getpid()).toUtf8());
        auto w = std::make_unique<TForm1>();
        const auto ende = qScopeGuard([&] {
            w.reset();
            QTRY_COMPARE_WITH_TIMEOUT(platform::TThread::RunningCount(), 0, kWarteMs);
            station::entferneBus(
                QStringLiteral("tst-anschluss-%1-form").arg(getpid()).toStdString());
        });
        for (QToolButton* knopf : {w->bCom1Wahl, w->bCom2Wahl}) {
            QCOMPARE(knopf->parentWidget(), w->gbSettings);
            QCOMPARE(knopf->text(), QStringLiteral("…"));
            // Each "…" button lies fully inside the group's contents and overlaps no other direct
            // child of it.
            QVERIFY(w->gbSettings->contentsRect().contains(knopf->geometry()));
            for (QWidget* anderes :
                 w->gbSettings->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (anderes != knopf)
                    QVERIFY2(!anderes->geometry().intersects(knopf->geometry()),
                             qPrintable(anderes->objectName()));
            }
        }
    }
};

// QTEST_MAIN makes the application object and runs every private slot above, each data row with
// init before it and cleanup after it.
QTEST_MAIN(TestAnschluss)
#include "tst_anschluss.moc"
