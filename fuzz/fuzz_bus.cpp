// Any bytes in a virtual bus's shared memory, as another process of the same
// user could write them, while stations of this process read and wait on it.
// Every read gives instants within their bounds, a station's own writes go
// on, and every wait ends once its stop comes: nothing
// overflows (UndefinedBehaviorSanitizer), nothing is read outside the object
// (AddressSanitizer), and no loop runs on without end (the run's time-out).

#include "pruefe.h"
#include "mTNetzHW.h"
#include "uAufzeichnung.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using station::Bus;
using station::Flanke;
using station::Zeit;

// How long a wait may run past its deadline before it counts as hanging:
// a loaded machine may be slow to run the woken thread.
constexpr Zeit kSpielraum = 5000 * station::kMs;

struct Umgebung
{
    std::string name = "fuzz-" + std::to_string(getpid());
    TNetzHW netz;             // a station with a receiver's waits
    std::unique_ptr<Bus> bus; // a second station, read directly
    unsigned char* karte = nullptr;

    Umgebung()
    {
        station::entferneBus(name);
        netz.OeffneBus(name);
        PRUEFE(netz.HatPort());
        PRUEFE(Bus::Oeffne(name, bus) == 0);
        const int fd = shm_open(station::busObjektName(name).c_str(), O_RDWR, 0);
        PRUEFE(fd >= 0);
        void* k = mmap(nullptr, station::busGroesse(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        PRUEFE(k != MAP_FAILED);
        karte = static_cast<unsigned char*>(k);
        // The stations keep their mappings; the name goes with the process.
        std::atexit([] { station::entferneBus("fuzz-" + std::to_string(getpid())); });
    }

    // Slots written into since the last clean-up (the head counts as -1).
    std::vector<int> beschrieben;

    void schreibe(std::size_t stelle, std::uint64_t wert)
    {
        stelle &= ~std::size_t(7);
        if (stelle + 8 > station::busGroesse())
            return;
        std::memcpy(karte + stelle, &wert, 8);
        const std::size_t slotGroesse =
            station::busBesitzerStelle(1) - station::busBesitzerStelle(0);
        beschrieben.push_back(
            stelle < station::busBesitzerStelle(0)
                ? -1
                : static_cast<int>((stelle - station::busBesitzerStelle(0)) / slotGroesse));
    }

    // The object as two stations that have entered nothing leave it; the
    // head's layout marks stay, as they are read only when a station opens.
    void raeumeAuf()
    {
        const std::size_t anfang = station::busBesitzerStelle(0);
        const std::size_t slotGroesse = station::busBesitzerStelle(1) - anfang;
        beschrieben.push_back(0);
        beschrieben.push_back(1);
        std::memset(karte + 8, 0, anfang - 8);
        for (const int slot : beschrieben) {
            if (slot >= 0)
                std::memset(karte + anfang + slotGroesse * static_cast<std::size_t>(slot), 0,
                            slotGroesse);
        }
        beschrieben.clear();
        const std::uint32_t benutzt = 2; // right after the wake-up words
        std::memcpy(karte + 20, &benutzt, 4);
        const std::int32_t pid = getpid();
        for (const int slot : {0, 1})
            std::memcpy(karte + station::busBesitzerStelle(slot), &pid, 4);
    }
};

Umgebung& umgebung()
{
    static Umgebung u;
    return u;
}

// An instant near now, so that the input reaches the record's present as
// well as its far ends.
Zeit nahe(Eingabe& e)
{
    return station::jetzt() + static_cast<Zeit>(e.zahl<std::int32_t>()) * 1000;
}

// The switch of a thread that, while it is on, wakes the station's waits
// again and again. One thread for the whole run, asleep between waits:
// starting one for each wait would cost more than the wait.
std::atomic<bool>& weckerFuer(TNetzHW& netz)
{
    static std::atomic<bool> an{false};
    static std::thread* wecker = new std::thread([&netz] {
        for (;;) {
            an.wait(false);
            while (an.load()) {
                netz.Wecke();
                std::this_thread::yield();
            }
        }
    });
    (void)wecker;
    return an;
}

// Runs the wait with a stop, as a window's close would come, on a clock of
// the target's rather than the wall's: the stop comes at the wait's blicke-th
// look at it, and meanwhile another thread wakes the wait again and again,
// so that no sleep in it lasts. An input takes microseconds, not the
// milliseconds of a deadline in real time, and a short run covers thousands.
// A wait that stops looking hangs (the run's time-out); one that goes on
// after its stop came shows here.
template <class Warte> bool mitStopp(TNetzHW& netz, int blicke, Warte warte)
{
    std::atomic<bool>& wecken = weckerFuer(netz);
    std::atomic<int> gesehen{0};
    std::atomic<Zeit> gestoppt{-1};
    wecken.store(true);
    wecken.notify_one();
    warte([&] {
        if (gesehen.fetch_add(1) + 1 < blicke)
            return false;
        Zeit keiner = -1;
        gestoppt.compare_exchange_strong(keiner, station::jetzt());
        return true;
    });
    const Zeit ende = station::jetzt();
    wecken.store(false);
    return gestoppt.load() < 0 || ende <= gestoppt.load() + kSpielraum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Umgebung& u = umgebung();
    Eingabe e(data, size);
    const std::size_t groesse = station::busGroesse();
    const int eigener = u.bus->Slot();

    // The writes of the other process.
    const int schritte = e.byte() % 32;
    for (int i = 0; i < schritte && !e.leer(); ++i) {
        const std::uint8_t art = e.byte();
        const int slot = e.byte() % 64;
        switch (art % 5) {
        case 0:
            u.schreibe(e.zahl<std::uint32_t>() % groesse, e.zahl<std::uint64_t>());
            break;
        case 1:
            u.schreibe(station::busKopfStelle(slot), e.zahl<std::uint16_t>());
            break;
        case 2: {
            const std::uint64_t j = e.zahl<std::uint16_t>();
            const Zeit t = std::max<Zeit>(0, nahe(e));
            u.schreibe(station::busEintragStelle(slot, j),
                       (static_cast<std::uint64_t>(t) << 1) | (e.byte() & 1u));
            break;
        }
        case 3:
            u.schreibe(station::busEintragStelle(slot, e.zahl<std::uint16_t>()),
                       e.zahl<std::uint64_t>());
            break;
        default:
            u.schreibe(station::busBesitzerStelle(slot), e.zahl<std::uint32_t>());
            break;
        }
    }

    // The reads of a record: instants within their bounds, in order.
    const Zeit ab = nahe(e);
    const Zeit bis = ab + static_cast<Zeit>(e.zahl<std::uint16_t>()) * station::kMs;
    (void)u.bus->PegelBei(ab);
    const Zeit erstes = u.bus->ErstesEin(ab, bis);
    PRUEFE(erstes == -1 || (erstes >= ab && erstes <= bis));
    std::vector<Flanke> verlauf;
    (void)u.bus->Verlauf(ab, bis, verlauf);
    for (std::size_t i = 0; i < verlauf.size(); ++i) {
        PRUEFE(verlauf[i].zeit > ab && verlauf[i].zeit <= bis);
        PRUEFE(i == 0 ||
               (verlauf[i].zeit > verlauf[i - 1].zeit && verlauf[i].pegel != verlauf[i - 1].pegel));
    }
    (void)u.bus->Abweichung(e.byte() & 1u, ab, bis);
    const Zeit naechste = u.bus->NaechsteAenderung(ab);
    PRUEFE(naechste == -1 || (naechste > ab && naechste <= station::jetzt() + station::kVoraus));
    const Zeit aeltestes = u.bus->Aeltestes();
    PRUEFE(aeltestes >= 0 && aeltestes <= station::jetzt());
    u.bus->RaeumeTote();

    // A station's own writes into its slot, whatever the slot holds.
    u.bus->Setze(station::jetzt(), e.byte() & 1u);
    u.bus->Setze(station::jetzt(), false);

    // A receiver's waits, each stopped after a few looks.
    const std::int32_t taktMs = 1 + e.byte() % 100;
    const int blicke = 1 + e.byte() % 16;
    Zeit start = -2;
    PRUEFE(mitStopp(u.netz, blicke, [&](const station::Halt& halt) {
        start = u.netz.WarteAufStart(ab, taktMs, halt);
    }));
    PRUEFE(start == -1 || start >= ab);
    Zeit zeiten[20];
    const Zeit takt = taktMs * station::kMs;
    for (int i = 0; i < 20; ++i)
        zeiten[i] = station::plusSatt(start < 0 ? ab : start, takt * (i + 1) + takt / 2);
    std::uint8_t bits[20] = {};
    PRUEFE(mitStopp(u.netz, blicke,
                    [&](const station::Halt& halt) { u.netz.LiesPegel(zeiten, 20, bits, halt); }));
    for (const std::uint8_t b : bits)
        PRUEFE(b <= 1);

    // The next input begins from a clean object with both stations in it
    // (slots 0 and 1: the first two in a new object).
    PRUEFE(eigener == 1);
    u.raeumeAuf();
    return 0;
}
