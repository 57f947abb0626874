// One line object used by a receiver, a sender and the main thread switching
// ports: no call may reach a descriptor that is no longer open.
#include "fakeserial.h"
#include "mTNetzHW.h"
#include "platform/dialogs.h"

#include <QTest>

#include <thread>
#include <unistd.h>

// Stress-tests TNetzHW by having a receiver thread and a sender thread call one instance while the
// main thread keeps closing it and reopening it on port 2, on a named bus, or not at all.
// FakeSerial, installed as the serial system, records rule violations and counts open descriptors,
// and any user message is collected. The test passes only if some calls ran, no violations or open
// descriptors remain, and no message appeared.
class TestNetzwechsel : public QObject
{
    Q_OBJECT
private slots:
    void switchingPortsWhileWorkersUseTheLine()
    {
        FakeSerial fake;
        fake.protokolliere = false;
        station::setSerialSystem(&fake);
        // The process id keeps bus names distinct between concurrent test runs.
        const std::string bus = "test-" + std::to_string(getpid()) + "-wechsel";
        QStringList meldungen;
        platform::setMessagePresenter(
            [&](platform::MessageKind, const QString& t) { meldungen << t; });

        auto netz = std::make_unique<TNetzHW>();
        netz->Oeffne(1);
        std::atomic<bool> ende{false};
        std::atomic<long> aufrufe{0};
        std::thread empfaenger([&] {
            while (!ende.load()) {
                netz->LiesLeitung();
                aufrufe.fetch_add(1);
            }
        });
        std::thread sender([&] {
            bool level = false;
            while (!ende.load()) {
                netz->SetzeLeitung(level);
                netz->LiesLeitung();
                level = !level;
                aufrufe.fetch_add(1);
            }
        });
        for (int i = 0; i < 2000; ++i) {
            netz->Schliesse();
            // i % 3 picks the state: for example i = 5 gives 2, so the line stays closed until the
            // next loop.
            switch (i % 3) {
            case 0:
                netz->Oeffne(2);
                break;
            case 1:
                netz->OeffneBus(bus);
                break;
            default:
                break; // no port for a while
            }
            if (i % 100 == 0)
                std::this_thread::yield();
        }
        // Port 1 stays open while the workers stop, so offen() reaching 0 shows that netz.reset()
        // closes it.
        netz->Oeffne(1);
        ende.store(true);
        empfaenger.join();
        sender.join();
        // The object is destroyed only after both joins, so no worker can still be using it.
        netz.reset();

        QVERIFY(aufrufe.load() > 0);
        QCOMPARE(fake.verstoesse(), 0);
        QCOMPARE(fake.offen(), 0);
        QVERIFY(meldungen.isEmpty());
        // Both global hooks are reset so later tests do not use this fake or these captured
        // messages.
        station::setSerialSystem(nullptr);
        platform::setMessagePresenter({});
        station::entferneBus(bus);
    }
};

QTEST_GUILESS_MAIN(TestNetzwechsel)
#include "tst_netzwechsel.moc"
