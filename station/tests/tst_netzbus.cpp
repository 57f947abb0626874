// Stations on network buses, on loopback only: the network unit is bound to
// "lo", where stations find each other through the list of peers (loopback
// carries no multicast). Stations in this process share one domain of the
// network library; the one in another process goes through the network.
#include "mTEmpfaenger.h"
#include "mTNetzHW.h"
#include "mTSender.h"
#include "platform/thread.h"
#include "station/tests/gegenstelle.h"
#include "uAufzeichnung.h"
#include "uNetzbus.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace {

// Until the process is killed.
void warteEwig()
{
#ifdef _WIN32
    Sleep(INFINITE);
#else
    pause();
#endif
}

constexpr int kBaud = 1000;
constexpr int kWarteMs = 60000;
// How soon a killed station's line must be free: its writer's lease is
// 600 ms, the rest is slack for a loaded machine and a sanitizer.
constexpr int kFreiNachTodMs = 5000;

// Loopback only, and a domain of this test's own: tests running at the same
// time on this machine stay apart. Peer processes inherit it.
void nurLoopback()
{
    qputenv("BITLAUF_NETZ_SCHNITTSTELLE", "lo");
    qputenv("BITLAUF_NETZ_DOMAIN",
            QByteArray::number(150 + QCoreApplication::applicationPid() % 80));
    qunsetenv("CYCLONEDDS_URI");
}

// A line object on a network bus and its receiver, collecting what it
// delivers.
struct Station
{
    TNetzHW netz;
    TEmpfaenger* empfaenger = nullptr;
    QByteArray text; // main thread only

    Station(const std::string& linie, int adresse)
    {
        netz.OeffneNetz(linie);
        empfaenger = new TEmpfaenger;
        empfaenger->SetzeBaud(kBaud);
        empfaenger->SetzeEigeneAdresse(static_cast<std::uint8_t>(adresse));
        empfaenger->SetzeNetz(&netz);
        TEmpfaenger* e = empfaenger;
        empfaenger->OnEmpfang = [this, e] { text += QByteArray::fromStdString(e->HoleText()); };
        empfaenger->Start();
    }
    std::map<int, std::string> herkunft()
    {
        station::Netzstand stand;
        return netz.HoleNetzstand(stand) ? stand.herkunft : std::map<int, std::string>{};
    }
};

struct Lauf
{
    bool ende = false;
    int kollisionen = 0;
};

void sende(TNetzHW& netz, int quelle, int ziel, const QByteArray& text, Lauf& lauf)
{
    auto* s = new TSender;
    s->SetzeBaud(kBaud);
    s->SetzeQuelle(static_cast<std::uint8_t>(quelle));
    s->SetzeZiel(static_cast<std::uint8_t>(ziel));
    s->SetzeNetz(&netz);
    s->SetzeText(text.toStdString());
    s->OnEnde = [&lauf] { lauf.ende = true; };
    s->OnKollision = [&lauf] { ++lauf.kollisionen; };
    s->Start();
}

// Another process on the line: one that drives it on until killed, or one
// that sends a text to address 5 and ends. The sender's writer is volatile:
// what it sends before a reader is matched on both sides never reaches that
// reader. So it says "bereit" once its writer has matched as many readers as
// it was told, and sends when the test, whose readers have matched it in
// turn, tells it to go (PeerProcess::Go: SIGUSR1 on Linux, a line on its
// standard input on Windows).
int gegenstelle(int argc, char** argv)
{
#ifndef _WIN32
    // Blocked before any thread starts, so that every thread inherits the
    // mask and the signal waits for sigtimedwait below.
    sigset_t los;
    sigemptyset(&los);
    sigaddset(&los, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &los, nullptr);
#endif
    QCoreApplication app(argc, argv);
    const std::string_view rolle = argv[1];
    auto* netz = new TNetzHW; // left to the process's end, as a killed one would
    netz->OeffneNetz(argv[2]);
    if (rolle == "--treiber") {
        netz->SetzeLeitung(true);
        std::printf("an\n");
        std::fflush(stdout);
        for (;;)
            warteEwig();
    }
    const int leser = std::atoi(argv[4]);
    if (!platform::waitWhileServing(
            [&] {
                station::Netzstand stand;
                return netz->HoleNetzstand(stand) && stand.leser >= leser;
            },
            kWarteMs))
        _exit(2);
    std::printf("bereit\n");
    std::fflush(stdout);
#ifdef _WIN32
    char zeile[16];
    if (std::fgets(zeile, sizeof zeile, stdin) == nullptr)
        _exit(3);
#else
    const timespec frist{kWarteMs / 1000, 0};
    if (sigtimedwait(&los, nullptr, &frist) != SIGUSR1)
        _exit(3);
#endif
    Lauf lauf;
    sende(*netz, 3, 5, argv[3], lauf);
    platform::waitWhileServing([&] { return lauf.ende; }, kWarteMs);
    std::printf("%d\n", lauf.kollisionen);
    std::fflush(stdout);
    _exit(0);
}

// A program on the line that sends what no station would, through a network
// unit of its own (which also sends its own heartbeats): "erfinden N" sends N
// samples, each in the name of a station id it made up, says "fertig" and
// stays; "kopieren ID" sends, every 100 ms, a heartbeat in the name of station
// ID (hex), its number far ahead of that station's and its clock 10 s ahead,
// until it is killed. It begins once its writer has matched `leser` readers.
int feind(char** argv)
{
    const std::string_view art = argv[2];
    std::unique_ptr<station::Bus> bus = station::Bus::Privat(station::kNetzVerzug);
    std::unique_ptr<station::Netzbus> netz;
    std::string fehler;
    if (station::Netzbus::Oeffne(argv[3], *bus, station::NetzeinstellungAusUmgebung(), netz,
                                 fehler) != 0)
        _exit(2);
    const int leser = std::atoi(argv[5]);
    for (int i = 0; netz->Leser() < leser; ++i) {
        if (i == kWarteMs / 10)
            _exit(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("bereit\n");
    std::fflush(stdout);
    station::Netzprobe p;
    p.baud = kBaud;
    p.herkunft = "feind";
    if (art == "erfinden") {
        const long anzahl = std::atol(argv[4]);
        for (long i = 1; i <= anzahl; ++i) {
            p.station = 0xfe00'0000'0000'0000u + static_cast<std::uint64_t>(i);
            p.folge = 1;
            p.gesendet = station::jetzt();
            netz->SendeRoh(p);
        }
        std::printf("fertig\n");
        std::fflush(stdout);
        for (;;)
            warteEwig();
    }
    p.station = std::strtoull(argv[4], nullptr, 16);
    for (std::uint32_t k = 0;; ++k) {
        p.folge = 0x4000'0000u + k;
        p.gesendet = station::jetzt() + 10'000 * station::kMs;
        netz->SendeRoh(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// This process's resident memory, in bytes.
long long residentBytes()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS m{};
    return GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m)
               ? static_cast<long long>(m.WorkingSetSize)
               : 0;
#else
    long long seiten = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        long long gesamt = 0;
        if (std::fscanf(f, "%lld %lld", &gesamt, &seiten) != 2)
            seiten = 0;
        std::fclose(f);
    }
    return seiten * sysconf(_SC_PAGESIZE);
#endif
}

// A network unit on a record of its own, as a station without line object.
struct Roh
{
    std::unique_ptr<station::Bus> bus = station::Bus::Privat(station::kNetzVerzug);
    std::unique_ptr<station::Netzbus> netz;

    bool oeffne(const std::string& linie)
    {
        std::string fehler;
        return station::Netzbus::Oeffne(linie, *bus, station::NetzeinstellungAusUmgebung(), netz,
                                        fehler) == 0;
    }
    // A 2 ms pulse from now, sent as a frame.
    void puls()
    {
        const station::Zeit t = station::jetzt();
        bus->Setze(t, true);
        bus->Setze(t + 2 * station::kMs, false);
        bus->RahmenEingetragen(kBaud);
    }
    // Pulses of other stations that reached this record's readers since seit
    // (moved on to where it looked last).
    int pulse(station::Zeit& seit)
    {
        std::vector<station::Flanke> ganz;
        std::vector<station::Platzflanke> plaetze;
        const station::Zeit bis = bus->Horizont();
        if (bis <= seit)
            return 0;
        bus->Verlauf(seit, bis, ganz, &plaetze);
        int n = 0;
        for (const station::Platzflanke& f : plaetze)
            n += f.platz != 0 && f.zeit > seit && f.pegel ? 1 : 0;
        seit = bis;
        return n;
    }
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSpeicherMessbar = false; // freed memory is held back for checks
#else
constexpr bool kSpeicherMessbar = true;
#endif

} // namespace

Q_DECLARE_METATYPE(std::vector<station::Netzschnittstelle>)

class TestNetzbus : public QObject
{
    Q_OBJECT

    std::string linie;
    std::vector<std::unique_ptr<Station>> stationen;
    int vorher = 0;

    Station& station(const std::string& name, int adresse)
    {
        stationen.push_back(std::make_unique<Station>(name, adresse));
        return *stationen.back();
    }

private slots:
    void initTestCase() { nurLoopback(); }
    void init()
    {
        static int zaehler = 0;
        linie = "test-" + std::to_string(QCoreApplication::applicationPid()) + "-" +
                std::to_string(++zaehler);
        vorher = platform::TThread::RunningCount();
    }
    void cleanup()
    {
        for (auto& s : stationen)
            s->empfaenger->Terminate();
        QVERIFY(platform::waitWhileServing(
            [&] { return platform::TThread::RunningCount() == vorher; }, kWarteMs));
        stationen.clear();
    }

    void configurationKeepsTheUsersOwnAndSeparatesLinesByName()
    {
        station::Netzeinstellung e;
        e.schnittstelle = "lo";
        e.konfiguration = "file:///etc/eigen.xml";
        const std::string k = station::NetzKonfiguration(e);
        QVERIFY(k.find("<NetworkInterface name=\"lo\"/>") != std::string::npos);
        QVERIFY(k.find("<Peer address=\"127.0.0.1\"/>") != std::string::npos);
        QVERIFY(k.ends_with(",file:///etc/eigen.xml")); // applies last, so it wins
        e.schnittstelle = "10.0.0.7";
        QVERIFY(station::NetzKonfiguration(e).find("<NetworkInterface address=\"10.0.0.7\"/>") !=
                std::string::npos);

        QCOMPARE(station::NetzPartition(""), std::string("bitlauf"));
        QCOMPARE(station::NetzPartition("klasse"), std::string("bitlauf-klasse"));
        // A name is never a pattern that matches other lines.
        QCOMPARE(station::NetzPartition("k*?\\%"), std::string("bitlauf-k%2A%3F%5C%25"));
    }

    // The interface a bus uses, and so its origin and default line: the one
    // asked for, else the one of the default route, else the first fit one;
    // never loopback nor one that is down or cannot multicast.
    void theInterfaceIsTheDefaultRoutes_data()
    {
        using S = station::Netzschnittstelle;
        QTest::addColumn<std::vector<S>>("liste");
        QTest::addColumn<QString>("wunsch");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("gewaehlt"); // "" none
        const S lo{"lo", "127.0.0.1", 8, true, false};
        const S bruecke{"docker0", "172.17.0.1", 16, false, true};
        const S eth{"eth0", "10.1.5.77", 24, false, true};
        const S aus{"eth1", "192.168.9.2", 24, false, false};
        QTest::newRow("a container bridge listed first") << std::vector<S>{lo, bruecke, eth} << ""
                                                         << "eth0"
                                                         << "eth0";
        QTest::newRow("no default route") << std::vector<S>{lo, aus, eth} << ""
                                          << ""
                                          << "eth0";
        QTest::newRow("the default route's interface down") << std::vector<S>{lo, aus, eth} << ""
                                                            << "eth1"
                                                            << "eth0";
        QTest::newRow("asked for by name") << std::vector<S>{lo, eth} << "lo"
                                           << "eth0"
                                           << "lo";
        QTest::newRow("asked for by address") << std::vector<S>{lo, bruecke, eth} << "172.17.0.1"
                                              << "eth0"
                                              << "docker0";
        QTest::newRow("asked for, not there") << std::vector<S>{lo, eth} << "wlan0"
                                              << ""
                                              << "";
        QTest::newRow("loopback alone") << std::vector<S>{lo} << ""
                                        << ""
                                        << "";
    }
    void theInterfaceIsTheDefaultRoutes()
    {
        QFETCH(std::vector<station::Netzschnittstelle>, liste);
        QFETCH(QString, wunsch);
        QFETCH(QString, route);
        QFETCH(QString, gewaehlt);
        const auto s =
            station::WaehleSchnittstelle(liste, wunsch.toStdString(), route.toStdString());
        QCOMPARE(s ? QString::fromStdString(s->name) : QString(), gewaehlt);
    }

    // The default line is the network's: PCs of one subnet share it, rooms on
    // other subnets do not; named lines keep their partition. On loopback two
    // stations on the default line hear each other, each one's origin the
    // address of the interface it uses, and the connection line names the
    // network.
    void theDefaultLineIsTheNetworks()
    {
        const auto linie = [](const char* adresse, int praefix) {
            return station::NetzVorgabelinie({"eth0", adresse, praefix, false, true});
        };
        QCOMPARE(linie("10.1.5.77", 24), std::string("@10.1.5.0/24"));
        QCOMPARE(linie("10.1.5.3", 24), linie("10.1.5.77", 24));
        QCOMPARE(linie("10.1.6.3", 24), std::string("@10.1.6.0/24"));
        QCOMPARE(linie("172.16.200.9", 12), std::string("@172.16.0.0/12"));
        QCOMPARE(linie("10.1.5.77", 32), std::string("@10.1.5.77/32"));
        QCOMPARE(linie("10.1.5.77", 0), std::string("@0.0.0.0/0"));
        QCOMPARE(linie("kein", 24), std::string());

        Roh a, b;
        QVERIFY(a.oeffne(""));
        QVERIFY(b.oeffne(""));
        QCOMPARE(a.netz->Netz(), std::string("127.0.0.0/8"));
        QTRY_COMPARE_WITH_TIMEOUT(b.netz->Herkunft().size(), std::size_t(1), kWarteMs);
        QVERIFY(QString::fromStdString(b.netz->Herkunft().begin()->second)
                    .endsWith(QLatin1String(" (127.0.0.1)")));
        station::TVerbindung v = station("", 5).netz.Verbindung();
        v.port = 1;
        v.stationen = 3;
        QCOMPARE(station::VerbindungsText(v),
                 QStringLiteral("Com1: Netz-Bus (127.0.0.0/8) – 3 Stationen"));
    }

    // Two stations of one name exchange a frame through sender and receiver;
    // a station on another name hears nothing; a station that leaves frees
    // its slot on the others.
    void framesCrossOnlyBetweenStationsOfOneName()
    {
        Station& a = station(linie, 3);
        Station& b = station(linie, 5);
        Station& anders = station(linie + "-b", 5);
        QVERIFY(a.netz.Aufzeichnend());
        QCOMPARE(a.netz.Verzug(), station::kNetzVerzug);
        // Each hears the other's heartbeat.
        QTRY_COMPARE_WITH_TIMEOUT(b.herkunft().size(), std::size_t(1), kWarteMs);
        QTRY_COMPARE_WITH_TIMEOUT(a.herkunft().size(), std::size_t(1), kWarteMs);

        Lauf lauf;
        sende(a.netz, 3, 5, "Hallo Netz", lauf);
        QVERIFY(
            platform::waitWhileServing([&] { return lauf.ende && b.text.size() >= 10; }, kWarteMs));
        QCOMPARE(b.text, QByteArray("Hallo Netz"));
        QCOMPARE(lauf.kollisionen, 0);
        QCOMPARE(anders.text, QByteArray());
        QVERIFY(anders.herkunft().empty());
        station::Netzstand stand;
        QVERIFY(b.netz.HoleNetzstand(stand));
        QCOMPARE(stand.verworfen, (std::array<std::uint64_t, station::kNetzfehlerArten>{}));

        // Held on, then gone: the other's line is free again.
        a.netz.SetzeLeitung(true);
        QTRY_VERIFY_WITH_TIMEOUT(b.netz.LiesLeitung(), kWarteMs);
        a.netz.Schliesse();
        QTRY_VERIFY_WITH_TIMEOUT(!b.netz.LiesLeitung(), kWarteMs);
        QVERIFY(b.herkunft().empty());
        QVERIFY(!a.netz.HoleNetzstand(stand));
    }

    // Samples another program could send: each bad one is dropped and
    // counted by its reason, and nothing of it reaches the line.
    void badSamplesAreDroppedAndCounted_data()
    {
        QTest::addColumn<int>("fehler");
        QTest::addColumn<std::uint64_t>("id");
        QTest::addColumn<int>("baud");
        QTest::addColumn<station::Zeit>("zurueck"); // first change before gesendet
        QTest::addColumn<int>("flanken");
        QTest::newRow("station 0") << int(station::Netzfehler::Station) << std::uint64_t(0) << 100
                                   << station::Zeit(0) << 2;
        QTest::newRow("rate 0") << int(station::Netzfehler::Rate) << std::uint64_t(77) << 0
                                << station::Zeit(0) << 2;
        QTest::newRow("rate beyond the highest")
            << int(station::Netzfehler::Rate) << std::uint64_t(77) << 100000 << station::Zeit(0)
            << 2;
        QTest::newRow("a change an hour back")
            << int(station::Netzfehler::Zeit) << std::uint64_t(77) << 100
            << station::Zeit(3600'000) * station::kMs << 2;
        QTest::newRow("more changes than a frame")
            << int(station::Netzfehler::Groesse) << std::uint64_t(77) << 100 << station::Zeit(0)
            << 200;
    }
    void badSamplesAreDroppedAndCounted()
    {
        QFETCH(int, fehler);
        QFETCH(std::uint64_t, id);
        QFETCH(int, baud);
        QFETCH(station::Zeit, zurueck);
        QFETCH(int, flanken);
        Station& b = station(linie, 5);
        std::unique_ptr<station::Bus> bus = station::Bus::Privat(station::kNetzVerzug);
        std::unique_ptr<station::Netzbus> netz;
        std::string text;
        QCOMPARE(station::Netzbus::Oeffne(linie, *bus, station::NetzeinstellungAusUmgebung(), netz,
                                          text),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(b.herkunft().size(), std::size_t(1), kWarteMs);
        station::Netzprobe p;
        p.station = id;
        p.folge = 1;
        p.baud = baud;
        p.gesendet = station::jetzt();
        p.herkunft = "boese";
        for (int i = 0; i < flanken; ++i)
            p.flanken.push_back({p.gesendet - zurueck + i * station::kMs, i % 2 == 0});
        netz->SendeRoh(p);
        station::Netzstand stand;
        QTRY_VERIFY_WITH_TIMEOUT(b.netz.HoleNetzstand(stand) &&
                                     stand.verworfen[static_cast<std::size_t>(fehler)] == 1,
                                 kWarteMs);
        QCOMPARE(std::accumulate(stand.verworfen.begin(), stand.verworfen.end(), std::uint64_t(0)),
                 std::uint64_t(1));
        QCOMPARE(stand.herkunft.size(), std::size_t(1)); // the heartbeat's station alone
        QVERIFY(!b.netz.LiesLeitung());
        netz.reset();
    }

    // Through the network (loopback): a text from another process arrives
    // whole, and a killed station's line is free soon. Prints how much later
    // than their instants remote changes were entered (the margin must cover
    // that), measured on a record of its own beside the receiving station.
    void aStationInAnotherProcessIsHeardAndLetGoWhenKilled()
    {
        const QByteArray text = "Ueber das Netz: 0123456789 abcdefghijklmnopqrstuvwxyz";
        Station& b = station(linie, 5);
        std::unique_ptr<station::Bus> messung = station::Bus::Privat(station::kNetzVerzug);
        std::unique_ptr<station::Netzbus> netz;
        std::string fehler;
        QCOMPARE(station::Netzbus::Oeffne(linie, *messung, station::NetzeinstellungAusUmgebung(),
                                          netz, fehler),
                 0);
        // Its writer goes to b's reader and the measuring one.
        PeerProcess sender({"--sender", linie, text.toStdString(), "2"});
        QCOMPARE(sender.ReadLine(kWarteMs), QByteArray("bereit"));
        QVERIFY(platform::waitWhileServing(
            [&] {
                station::Netzstand stand;
                return b.netz.HoleNetzstand(stand) && stand.schreiber >= 2 &&
                       netz->Schreiber() >= 2; // each other's and the sender's
            },
            kWarteMs));
        sender.Go();
        // When each remote change was first seen, less its instant.
        std::vector<station::Zeit> spaet;
        station::Zeit seit = station::jetzt();
        QVERIFY(platform::waitWhileServing(
            [&] {
                std::vector<station::Flanke> ganz;
                std::vector<station::Platzflanke> plaetze;
                const station::Zeit nun = station::jetzt();
                messung->Verlauf(seit, nun + station::kVoraus, ganz, &plaetze);
                for (const station::Platzflanke& f : plaetze) {
                    if (f.platz != 0 && f.zeit > seit) {
                        spaet.push_back(nun - f.zeit);
                        seit = std::max(seit, f.zeit);
                    }
                }
                return b.text.size() >= text.size();
            },
            kWarteMs));
        QCOMPARE(b.text, text);
        QCOMPARE(sender.ReadLine(kWarteMs), QByteArray("0"));
        QVERIFY(!spaet.empty());
        std::sort(spaet.begin(), spaet.end());
        // Entered ahead of its instant (the rest of a frame) counts as 0.
        const auto ms = [](station::Zeit t) { return std::max<station::Zeit>(t, 0) / 1e6; };
        std::printf("Netz-Bus auf lo: %zu Flanken, eingetragen nach ihrem Zeitpunkt: "
                    "Median %.1f ms, 99 %% %.1f ms, max %.1f ms (Verzug %lld ms)\n",
                    spaet.size(), ms(spaet[spaet.size() / 2]), ms(spaet[spaet.size() * 99 / 100]),
                    ms(spaet.back()), static_cast<long long>(station::kNetzVerzug / station::kMs));
        netz.reset();

        PeerProcess treiber({"--treiber", linie});
        QCOMPARE(treiber.ReadLine(kWarteMs), QByteArray("an"));
        QTRY_VERIFY_WITH_TIMEOUT(b.netz.LiesLeitung(), kWarteMs);
        const station::Zeit getoetet = station::jetzt();
        treiber.Kill();
        const bool frei =
            platform::waitWhileServing([&] { return !b.netz.LiesLeitung(); }, kFreiNachTodMs);
        const long long nachMs = (station::jetzt() - getoetet) / station::kMs;
        std::printf("Netz-Bus auf lo: Leitung frei %lld ms nach dem Ende der Gegenstelle\n",
                    nachMs);
        QVERIFY2(frei,
                 qPrintable(QStringLiteral("line still held %1 ms after the kill").arg(nachMs)));
    }

    // What a program on the line can send in other stations' names: ids made
    // up by the thousand (the memory they cost is bounded, and a station that
    // joins afterwards is heard), or the id of a station heard (that station
    // is still heard, every pulse of it). Prints the memory the ids cost.
    void stationsAreHeardWhateverOthersSendInTheirNames_data()
    {
        QTest::addColumn<QString>("art");
        QTest::newRow("ids made up") << "erfinden";
        QTest::newRow("an id copied") << "kopieren";
    }
    void stationsAreHeardWhateverOthersSendInTheirNames()
    {
        QFETCH(QString, art);
        constexpr int kErfunden = 20000;
        constexpr int kPulse = 12;
        Roh empfang;
        QVERIFY(empfang.oeffne(linie));
        Roh opfer;
        std::unique_ptr<PeerProcess> feind;
        long long vorher = 0;
        if (art == "erfinden") {
            // The ids come before the station: they have taken what they can.
            vorher = residentBytes();
            feind = std::make_unique<PeerProcess>(std::vector<std::string>{
                "--feind", "erfinden", linie, std::to_string(kErfunden), "1"});
            QCOMPARE(feind->ReadLine(kWarteMs), QByteArray("bereit"));
            QCOMPARE(feind->ReadLine(kWarteMs), QByteArray("fertig"));
            // Each id but the program's first is refused as not its writer's.
            const auto fremd = static_cast<std::size_t>(station::Netzfehler::Fremd);
            QVERIFY(platform::waitWhileServing(
                [&] { return empfang.netz->Verworfen()[fremd] >= std::uint64_t(kErfunden - 1); },
                kWarteMs));
            const long long mehr = residentBytes() - vorher;
            std::printf("Netz-Bus: %d erfundene Stationen kosten %.1f MB\n", kErfunden, mehr / 1e6);
            // An instance per id cost 12 MB. Refused ids cost nothing kept;
            // what grows is the library's receive buffers while the flood
            // waits for a busy machine's thread (0.5 MB idle, up to 4.3 MB
            // seen with both cores taken).
            if (kSpeicherMessbar)
                QVERIFY2(mehr < 8'000'000, qPrintable(QString::number(mehr)));
            QVERIFY(empfang.netz->Herkunft().size() <= 1); // the program's one station
            QVERIFY(opfer.oeffne(linie));
        } else {
            QVERIFY(opfer.oeffne(linie));
            QTRY_COMPARE_WITH_TIMEOUT(empfang.netz->Herkunft().size(), std::size_t(1), kWarteMs);
            char id[17];
            std::snprintf(id, sizeof id, "%llx",
                          static_cast<unsigned long long>(opfer.netz->Station()));
            feind = std::make_unique<PeerProcess>(
                std::vector<std::string>{"--feind", "kopieren", linie, id, "2"});
            QCOMPARE(feind->ReadLine(kWarteMs), QByteArray("bereit"));
            const auto fremd = static_cast<std::size_t>(station::Netzfehler::Fremd);
            QTRY_VERIFY_WITH_TIMEOUT(empfang.netz->Verworfen()[fremd] >= 3, kWarteMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(opfer.netz->Leser() >= 1 && empfang.netz->Schreiber() >= 2,
                                 kWarteMs);
        station::Zeit seit = station::jetzt();
        int angekommen = 0;
        for (int i = 0; i < kPulse; ++i) {
            opfer.puls();
            QTest::qWait(100);
            angekommen += empfang.pulse(seit);
        }
        platform::waitWhileServing(
            [&] {
                angekommen += empfang.pulse(seit);
                return angekommen >= kPulse;
            },
            2000);
        std::printf("Netz-Bus: %d von %d Pulsen angekommen\n", angekommen, kPulse);
        QCOMPARE(angekommen, kPulse);
    }

    // A station leaves at once, though a station on the line has stopped
    // answering (its acknowledgements are what a writer waits for). Prints
    // how long leaving took.
    void leavingWaitsForNoPeer()
    {
        PeerProcess treiber({"--treiber", linie});
        QCOMPARE(treiber.ReadLine(kWarteMs), QByteArray("an"));
        Roh roh;
        QVERIFY(roh.oeffne(linie));
        QTRY_VERIFY_WITH_TIMEOUT(roh.netz->Leser() >= 1 && roh.netz->Schreiber() >= 1, kWarteMs);
        treiber.Suspend();
        for (int i = 0; i < 5; ++i) {
            roh.puls();
            QTest::qWait(20);
        }
        const station::Zeit anfang = station::jetzt();
        roh.netz.reset();
        const double ms = (station::jetzt() - anfang) / 1e6;
        treiber.Resume();
        std::printf("Netz-Bus: Verlassen dauerte %.1f ms (eine Gegenstelle antwortet nicht)\n", ms);
        QVERIFY2(ms < 500, qPrintable(QString::number(ms)));
    }
};

int main(int argc, char** argv)
{
    if (argc >= 6 && std::string_view(argv[1]) == "--feind")
        return feind(argv);
    if ((argc >= 3 && std::string_view(argv[1]) == "--treiber") ||
        (argc >= 5 && std::string_view(argv[1]) == "--sender"))
        return gegenstelle(argc, argv);
    QCoreApplication app(argc, argv);
    TestNetzbus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_netzbus.moc"
