// Noise on a virtual bus: the schedule's pulses land on the line as they
// were planned, and a frame hit by one short pulse arrives damaged at a real
// receiver, while the next one arrives whole.
#include "linienbau.h"
#include "mTEmpfaenger.h"
#include "mTNetzHW.h"
#include "platform/thread.h"
#include "uAufzeichnung.h"
#include "uStoerung.h"

#include <QCoreApplication>
#include <QTest>

using station::Bus;
using station::Zeit;

namespace {

constexpr Zeit T = station::kMs; // 1000 bit/s

std::string busName(const char* was)
{
    return "test-" + std::to_string(QCoreApplication::applicationPid()) + "-stoerung-" + was;
}

std::unique_ptr<Bus> oeffne(const std::string& name)
{
    std::unique_ptr<Bus> bus;
    return Bus::Oeffne(name, bus) == 0 ? std::move(bus) : nullptr;
}

} // namespace

class TestStoerungslinie : public QObject
{
    Q_OBJECT
private slots:
    // Two seconds of dense noise from a slot of its own: the line carries
    // exactly the planned stretches, each at least a pulse long.
    void pulsesLandOnTheLine()
    {
        const std::string name = busName("linie");
        station::entferneBus(name);
        std::unique_ptr<Bus> quelle = oeffne(name);
        std::unique_ptr<Bus> hoerer = oeffne(name);
        QVERIFY(quelle && hoerer);
        station::Stoerplan plan;
        plan.proMinute = 600;
        plan.laenge = 150;
        plan.bitzeit = T;
        plan.saat = 5;
        const Zeit von = station::jetzt() + 300 * station::kMs;
        const Zeit bis = von + 2000 * station::kMs;
        const std::vector<station::Stoerpuls> strecken = station::Stoerstrecken(plan, von, bis);
        QVERIFY(strecken.size() > 5);
        for (const station::Stoerpuls& p : strecken) {
            quelle->Setze(p.von, true);
            quelle->Setze(p.bis, false);
        }
        const Zeit ende = strecken.back().bis + 10 * station::kMs;
        QVERIFY(platform::waitWhileServing([&] { return hoerer->Horizont() > ende; }, 10'000));

        std::vector<station::Flanke> linie;
        QVERIFY(!hoerer->Verlauf(von - station::kMs, ende, linie)); // off before
        std::vector<station::Flanke> erwartet;
        for (const station::Stoerpuls& p : strecken) {
            QVERIFY(p.bis - p.von >= station::Pulslaenge(plan.laenge, plan.bitzeit));
            erwartet.push_back({p.von, true});
            erwartet.push_back({p.bis, false});
        }
        QCOMPARE(linie.size(), erwartet.size());
        for (std::size_t i = 0; i < linie.size(); ++i) {
            QCOMPARE(linie[i].zeit, erwartet[i].zeit);
            QCOMPARE(linie[i].pegel, erwartet[i].pegel);
        }
        station::entferneBus(name);
    }

    // Station 3 is sent "W" and "A". A pulse of 0.4 T on bit 1 of "W",
    // which is off, makes it a frame to 11 that its check code does not
    // pass: the receiver shows it with "~". "A" arrives whole.
    void shortPulseDamagesOneFrame()
    {
        const std::string name = busName("rahmen");
        station::entferneBus(name);
        TNetzHW netz;
        netz.OeffneBus(name);
        auto* empfaenger = new TEmpfaenger;
        empfaenger->SetzeBaud(1000);
        empfaenger->SetzeEigeneAdresse(3);
        empfaenger->SetzeNetz(&netz);
        QByteArray text;
        empfaenger->OnEmpfang = [&] { text += QByteArray::fromStdString(empfaenger->HoleText()); };
        bool geendet = false;
        empfaenger->OnTerminate = [&] { geendet = true; };
        empfaenger->Start();

        std::unique_ptr<Bus> sender = oeffne(name);
        std::unique_ptr<Bus> stoerer = oeffne(name);
        QVERIFY(sender && stoerer);
        std::vector<bool> stellen = linienbau::vorspann();
        for (const char c : {'W', 'A'}) {
            const std::vector<bool> r = linienbau::rahmen(3, 3, c);
            stellen.insert(stellen.end(), r.begin(), r.end());
        }
        const Zeit beginn = station::jetzt() + 300 * station::kMs;
        bool pegel = false;
        for (std::size_t i = 0; i <= stellen.size(); ++i) {
            const bool jetzt = i < stellen.size() && stellen[i];
            if (jetzt != pegel)
                sender->Setze(beginn + static_cast<Zeit>(i) * T, jetzt);
            pegel = jetzt;
        }
        station::Stoerplan plan;
        plan.laenge = 40;
        plan.bitzeit = T;
        const Zeit rahmenW = beginn + 41 * T;
        const station::Stoerpuls puls = station::PulsJetzt(plan, rahmenW + 13 * T / 10);
        stoerer->Setze(puls.von, true);
        stoerer->Setze(puls.bis, false);

        QVERIFY2(platform::waitWhileServing([&] { return text.size() >= 3; }, 10'000),
                 text.constData());
        QCOMPARE(text, QByteArray("W~A"));
        empfaenger->Terminate();
        QVERIFY(platform::waitWhileServing([&] { return geendet; }, 10'000));
        station::entferneBus(name);
    }
};

QTEST_GUILESS_MAIN(TestStoerungslinie)
#include "tst_stoerungslinie.moc"
