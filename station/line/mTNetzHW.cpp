/*
 * Keeps the station's current line (serial device, virtual bus or network bus) behind the atomic
 * FPort, so reading threads can use it while the window switches it. Each call enters the line
 * through Betrete, which raises the line's user count, and leaves through Verlasse or fetch_sub;
 * Wechsle swaps the pointer and waits for that count to reach 0 before releasing the old line.
 * Where the line keeps a record of levels with instants, waits, bit checks and reads work on the
 * record; otherwise they read the present level. Oeffne picks the kind of line from the port's
 * target, and Versucht records each attempt for Verbindung.
 */
#include "mTNetzHW.h"

#include "platform/dialogs.h"
#include "uAnschluss.h"
#include "uSeriell.h"
#if NETZ_NETZBUS
#include "uNetzbus.h"
#endif

#include <QFile>
#include <QScopeGuard>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace station {
namespace {

void zeigeFehler(long code)
{
    platform::ShowMessage(QStringLiteral("Fehler: ") + QString::number(code));
}

// Names the bus's shared-memory object in the message: under /dev/shm on POSIX, the bare object
// name on Windows. Codes other than the two bus codes show as a plain number.
void zeigeBusFehler(const std::string& name, int fehler)
{
#ifdef _WIN32
    const QString objekt = QString::fromStdString(busObjektName(name));
#else
    const QString objekt = QStringLiteral("/dev/shm") + QString::fromStdString(busObjektName(name));
#endif
    if (fehler == kBusFremd) {
        platform::ShowMessage(
            QStringLiteral("Der virtuelle Bus %1 gehört einem anderen Benutzer oder ist für "
                           "andere lesbar oder schreibbar. Die Station tritt ihm nicht bei.")
                .arg(objekt));
    } else if (fehler == kBusAnderesFormat) {
        platform::ShowMessage(
            QStringLiteral("Der virtuelle Bus %1 hat ein anderes Format (eine andere Version "
                           "von Bitlauf). Die Station tritt ihm nicht bei.")
                .arg(objekt));
    } else {
        zeigeFehler(fehler);
    }
}

// A station slot on a virtual bus: levels enter the record at their instants.
class BusLeitung : public Leitung
{
public:
    explicit BusLeitung(std::unique_ptr<Bus> bus) : FBus(std::move(bus)) {}
    void Setze(bool level) override { FBus->Setze(jetzt(), level); }
    // Wired-OR: on while any station drives it on.
    bool Lies() override { return FBus->PegelBei(jetzt()); }
    Bus* Aufzeichnung() override { return FBus.get(); }
    void Wecke() override { FBus->Wecke(); }
    int Stationen() override { return FBus->Stationen(); }
    void Freigeben() override { FBus.reset(); }

private:
    std::unique_ptr<Bus> FBus;
};

#if NETZ_NETZBUS

// A station slot on a network bus: a private record, joined over the
// network. The network unit goes first when the line is released: it writes
// into the record until it has stopped.
class NetzLeitung : public Leitung
{
public:
    // ohneNetz marks a bus that OeffneNetz opened on loopback because no network was there;
    // OhneNetz reports it.
    NetzLeitung(std::unique_ptr<Bus> bus, std::unique_ptr<Netzbus> netz, bool ohneNetz)
        : FBus(std::move(bus)), FNetz(std::move(netz)), FOhneNetz(ohneNetz)
    {}
    void Setze(bool level) override { FBus->Setze(jetzt(), level); }
    bool Lies() override { return FBus->PegelBei(jetzt()); }
    Bus* Aufzeichnung() override { return FBus.get(); }
    // Copies the network unit's counters and addresses into aus; true means aus was filled.
    bool HoleNetzstand(station::Netzstand& aus) override
    {
        aus.verworfen = FNetz->Verworfen();
        aus.verschoben = FNetz->Verschoben();
        aus.herkunft = FNetz->Herkunft();
        aus.leser = FNetz->Leser();
        aus.schreiber = FNetz->Schreiber();
        aus.stoerplatz = FNetz->Stoerplatz();
        return true;
    }
    void Wecke() override { FBus->Wecke(); }
    // The noise's slots are no station.
    int Stationen() override { return FBus->Stationen() - FNetz->Stoerplaetze(); }
    bool Stoere(Zeit von, Zeit bis) override { return FNetz->Stoere(von, bis); }
    bool Stoerherzschlag() override { return FNetz->Stoerherzschlag(); }
    bool OhneNetz() const override { return FOhneNetz; }
    void Freigeben() override
    {
        FNetz.reset();
        FBus.reset();
    }

private:
    std::unique_ptr<Bus> FBus;
    std::unique_ptr<Netzbus> FNetz;
    bool FOhneNetz;
};

#endif

} // namespace

} // namespace station

using station::Bus;
using station::Halt;
using station::Leitung;
using station::Zeit;

TNetzHW::TNetzHW() = default;

// Switching to no line waits for every call in flight and releases the current line.
TNetzHW::~TNetzHW()
{
    Wechsle(nullptr);
}

// Returns the current line with its user count raised, or null. The caller must lower the count
// again, through Verlasse or by hand. It loops when the line was switched between the load and the
// increment.
Leitung* TNetzHW::Betrete()
{
    for (;;) {
        Leitung* leitung = FPort.load();
        if (leitung == nullptr)
            return nullptr;
        leitung->FNutzer.fetch_add(1);
        // Paired with Wechsle: either this sees the switch and backs out, or
        // Wechsle sees this call in flight and waits for it.
        if (FPort.load() == leitung)
            return leitung;
        leitung->FNutzer.fetch_sub(1);
    }
}

// The caller must not hold an entry on the current line itself: the count would never reach 0 and
// the loop below would not end.
void TNetzHW::Wechsle(std::unique_ptr<Leitung> neu)
{
    Leitung* roh = neu.get();
    // The object stays in FAlte past the switch, so a Betrete that loaded this pointer just before
    // a later exchange still counts on an existing object.
    if (neu)
        FAlte.push_back(std::move(neu));
    Leitung* alt = FPort.exchange(roh);
    // Wakes waits sleeping on FWeck, so they look again and find the new port.
    station::wortWecke(FWeck, false);
    if (alt == nullptr)
        return;
    // A wait in flight on the old line sees the switch once woken.
    while (alt->FNutzer.load() != 0) {
        alt->Wecke();
        std::this_thread::yield();
    }
    // Runs only once no call is in flight on the old line.
    alt->Freigeben();
}

namespace {

// Leaves a line that Betrete entered.
struct Verlasse
{
    Leitung* leitung;
    // leitung is null when Betrete found no line; then there is nothing to undo.
    ~Verlasse()
    {
        if (leitung != nullptr)
            leitung->FNutzer.fetch_sub(1);
    }
};

} // namespace

Zeit TNetzHW::Jetzt()
{
    return station::jetzt();
}

// True when the current line keeps a record of levels with instants; the waits and reads below
// then use the record.
bool TNetzHW::Aufzeichnend()
{
    Verlasse l{Betrete()};
    return l.leitung != nullptr && l.leitung->Aufzeichnung() != nullptr;
}

// Falls back to station::kVerzug when there is no line or no record.
Zeit TNetzHW::Verzug()
{
    Verlasse l{Betrete()};
    if (l.leitung != nullptr && l.leitung->Aufzeichnung() != nullptr)
        return l.leitung->Aufzeichnung()->Verzug();
    return station::kVerzug;
}

void TNetzHW::RahmenEingetragen(std::int32_t baud)
{
    Verlasse l{Betrete()};
    if (l.leitung != nullptr && l.leitung->Aufzeichnung() != nullptr)
        l.leitung->Aufzeichnung()->RahmenEingetragen(baud);
}

// With a record, the level is entered at t. Otherwise it is set now and t is ignored; the braces
// end the first entry before SetzeLeitung enters again.
void TNetzHW::SetzeLeitungUm(bool level, Zeit t)
{
    {
        Verlasse l{Betrete()};
        if (l.leitung != nullptr && l.leitung->Aufzeichnung() != nullptr) {
            l.leitung->Aufzeichnung()->Setze(t, level);
            return;
        }
    }
    SetzeLeitung(level);
}

// 1 when the record shows a deviation from level between von and bis, 0 when not, and -1 while the
// record does not yet reach bis, so nothing is decided. A live line is compared once, at the
// present.
int TNetzHW::PruefeBit(bool level, Zeit von, Zeit bis)
{
    {
        Verlasse l{Betrete()};
        if (l.leitung != nullptr && l.leitung->Aufzeichnung() != nullptr) {
            if (bis > l.leitung->Aufzeichnung()->Horizont())
                return -1;
            return l.leitung->Aufzeichnung()->Abweichung(level, von, bis) ? 1 : 0;
        }
    }
    return LiesLeitung() != level ? 1 : 0;
}

// Returns the first on-instant that ErstesEin finds from ab up to the horizon. Returns -1 on halt,
// or once FPort no longer holds leitung.
Zeit TNetzHW::WarteImBus(Bus& bus, Leitung* leitung, Zeit ab, const Halt& halt)
{
    const Halt stop = [&] { return (halt && halt()) || FPort.load() != leitung; };
    // While the line is on, in short steps, so that a dead station's level
    // is cleared soon.
    // Never longer than the readers' margin at a time: an instant that
    // another process wrote far ahead costs a look again, not the hearing.
    auto schlafe = [&](Zeit bis) {
        const Zeit nun = Jetzt();
        bis = std::min(bis, nun + bus.Verzug());
        if (bus.PegelBei(nun))
            bis = std::min(bis, nun + 10 * station::kMs);
        bus.SchlafeBis(bis, stop);
    };
    for (;;) {
        if (stop())
            return -1;
        bus.RaeumeTote();
        const Zeit horizont = bus.Horizont();
        // A reader that fell behind the record goes on from what it holds.
        ab = std::max(ab, std::min(bus.Aeltestes(), horizont));
        // The caller asked for a later start than the record holds: sleep until it can reach ab.
        if (ab > horizont) {
            schlafe(station::plusSatt(ab, bus.Verzug()));
            continue;
        }
        // A negative result means the line stays off up to the horizon; the search goes on from
        // there.
        const Zeit start = bus.ErstesEin(ab, horizont);
        if (start >= 0)
            return start;
        ab = horizont;
        // A change is already entered beyond the horizon: the next look is at its instant plus the
        // record's delay, which schlafe caps.
        const Zeit naechste = bus.NaechsteAenderung(horizont);
        if (naechste >= 0) {
            schlafe(station::plusSatt(naechste, bus.Verzug()));
            continue;
        }
        // Idle: asleep until a station enters a change.
        bus.WarteAufWechsel(
            1000 * station::kMs, [&] { return bus.NaechsteAenderung(horizont) < 0; }, stop);
    }
}

// Returns the instant a start is seen at or after ab, or -1 once halt holds. A live line returns
// Jetzt() the moment it reads on, so its start is only as early as the reading.
Zeit TNetzHW::WarteAufStart(Zeit ab, std::int32_t taktMs, const Halt& halt)
{
    // A live line without a wait of its own is polled this often; with no
    // port at all, nothing can turn it on but a stand-in's reads.
    const Zeit abstand = std::max<Zeit>(taktMs, 1) * station::kMs / 8;
    for (;;) {
        if (halt && halt())
            return -1;
        bool gewartet = false;
        // A live line shows only its present: wait for ab to come first.
        if (ab > Jetzt() && !Aufzeichnend()) {
            // False from schlafeBis means the halt came first.
            if (!station::schlafeBis(FWeck, ab, halt, true))
                return -1;
            continue;
        }
        bool hatPort = false;
        {
            Verlasse l{Betrete()};
            if (l.leitung != nullptr) {
                hatPort = true;
                // The line stays entered for the whole wait. It can still be switched, because
                // Wechsle keeps waking it and stop checks FPort.
                if (Bus* bus = l.leitung->Aufzeichnung())
                    return WarteImBus(*bus, l.leitung, ab, halt);
                if (l.leitung->Lies())
                    return Jetzt();
                // True means the line waited for a change by itself, so the loop looks again
                // without sleeping.
                gewartet = l.leitung->WarteAufAenderung(halt);
            }
        }
        if (gewartet)
            continue;
        if (!hatPort && LiesLeitung())
            return Jetzt();
        // With a port and taktMs 10, each poll sleeps 10 ms / 8 = 1.25 ms; without a port it
        // sleeps 2 ms.
        station::schlafeBis(FWeck, Jetzt() + (hatPort ? abstand : 2 * station::kMs), halt, false);
    }
}

// Fills pegel[i] with the level at zeiten[i] and returns false on halt or a switch. With a record,
// only zeiten[anzahl - 1] is awaited, so it must be the latest.
bool TNetzHW::LiesPegel(const Zeit* zeiten, int anzahl, std::uint8_t* pegel, const Halt& halt)
{
    if (anzahl <= 0)
        return true;
    {
        Verlasse l{Betrete()};
        if (l.leitung != nullptr && l.leitung->Aufzeichnung() != nullptr) {
            Bus& bus = *l.leitung->Aufzeichnung();
            Leitung* leitung = l.leitung;
            const Halt stop = [&] { return (halt && halt()) || FPort.load() != leitung; };
            const Zeit letzte = zeiten[anzahl - 1];
            // In short steps, so that a dead station's level is cleared
            // while the line is held on.
            while (bus.Horizont() < letzte) {
                if (stop())
                    return false;
                bus.RaeumeTote();
                bus.SchlafeBis(
                    std::min(station::plusSatt(letzte, bus.Verzug()), Jetzt() + 10 * station::kMs),
                    stop);
            }
            for (int i = 0; i < anzahl; ++i)
                pegel[i] = bus.PegelBei(zeiten[i]) ? 1 : 0;
            return true;
        }
    }
    // A live line sleeps to each instant and reads the level when it wakes, so a late wake reads a
    // later level.
    for (int i = 0; i < anzahl; ++i) {
        if (!station::schlafeBis(FWeck, zeiten[i], halt, true))
            return false;
        pegel[i] = LiesLeitung() ? 1 : 0;
    }
    return true;
}

// Appends the record's changes from seit to its horizon, led by a Flanke at seit with the level
// there, and returns the horizon. Without a record it returns -1; when the horizon is not past
// seit, nothing is appended.
Zeit TNetzHW::HoleVerlauf(Zeit seit, std::vector<station::Flanke>& aus,
                          std::vector<station::Platzflanke>* plaetze)
{
    Verlasse l{Betrete()};
    if (l.leitung == nullptr || l.leitung->Aufzeichnung() == nullptr)
        return -1;
    const Zeit horizont = l.leitung->Aufzeichnung()->Horizont();
    if (horizont > seit) {
        const std::size_t erste = aus.size();
        const bool anfang = l.leitung->Aufzeichnung()->Verlauf(seit, horizont, aus, plaetze);
        // Placed at erste, before the new changes, so aus stays in time order and holds the level
        // at seit, as LiesRahmen needs.
        aus.insert(aus.begin() + static_cast<std::ptrdiff_t>(erste), station::Flanke{seit, anfang});
    }
    return horizont;
}

// Wakes both the sleeps on FWeck and the current line's own waits.
void TNetzHW::Wecke()
{
    station::wortWecke(FWeck, false);
    Verlasse l{Betrete()};
    if (l.leitung != nullptr)
        l.leitung->Wecke();
}

// Without a port the level goes nowhere.
void TNetzHW::SetzeLeitung(bool level)
{
    if (Leitung* leitung = Betrete()) {
        leitung->Setze(level);
        leitung->FNutzer.fetch_sub(1);
    }
}

// No port reads as off.
bool TNetzHW::LiesLeitung()
{
    Leitung* leitung = Betrete();
    if (leitung == nullptr)
        return false;
    const bool level = leitung->Lies();
    leitung->FNutzer.fetch_sub(1);
    return level;
}

// Also clears the attempt record, so Verbindung reports nothing after closing.
void TNetzHW::Schliesse()
{
    Wechsle(nullptr);
    FVerbindung = {};
    FAktuellesZiel.clear();
}

// FOeffnePort is nonzero only while Oeffne runs. Only a successful attempt becomes FAktuellesZiel,
// the target still open when a later attempt fails.
void TNetzHW::Versucht(const std::string& ziel, station::Verbindungsproblem problem, long fehler)
{
    FVerbindung = {};
    FVerbindung.port = FOeffnePort;
    FVerbindung.ziel = QFile::decodeName(QByteArray::fromStdString(ziel));
    FVerbindung.problem = problem;
    FVerbindung.fehler = fehler;
    if (problem == station::Verbindungsproblem::Keins)
        FAktuellesZiel = FVerbindung.ziel;
}

// A failed Oeffne returns before Wechsle, so the old line remains; bleibt then names its target.
// On success, the station count and the loopback flag are added.
station::TVerbindung TNetzHW::Verbindung()
{
    station::TVerbindung v = FVerbindung;
    if (v.problem != station::Verbindungsproblem::Keins) {
        if (HatPort())
            v.bleibt = FAktuellesZiel;
    } else {
        v.stationen = Stationen();
        v.ohneNetz = OhneNetz();
    }
    return v;
}

// Only for a bus opened on loopback, once a network exists. The port is read before Schliesse
// resets FVerbindung, and reopening it lets OeffneNetz choose the network.
bool TNetzHW::TrittNetzBei()
{
    if (!OhneNetz() || !station::NetzVorhanden())
        return false;
    const int port = FVerbindung.port;
    Schliesse();
    Oeffne(static_cast<std::uint8_t>(port));
    return true;
}

// -1 when there is no line.
int TNetzHW::Stationen()
{
    Verlasse l{Betrete()};
    return l.leitung != nullptr ? l.leitung->Stationen() : -1;
}

bool TNetzHW::OhneNetz()
{
    Verlasse l{Betrete()};
    return l.leitung != nullptr && l.leitung->OhneNetz();
}

// sim or sim:NAME opens a virtual bus and netz or netz:NAME a network bus; anything else opens a
// serial device. For example, "sim:abc" gives "abc" and "sim" gives an empty name. The guard
// resets FOeffnePort on every return.
void TNetzHW::Oeffne(std::uint8_t port)
{
    std::unique_ptr<Leitung> leitung;
    const std::string ziel = station::Oeffnungsziel(port);
    FOeffnePort = port;
    const auto zuruecksetzen = qScopeGuard([this] { FOeffnePort = 0; });
    if (ziel == "sim" || ziel.rfind("sim:", 0) == 0) {
        OeffneBus(ziel.size() > 4 ? ziel.substr(4) : std::string());
        return;
    }
    if (ziel == "netz" || ziel.rfind("netz:", 0) == 0) {
        OeffneNetz(ziel.size() > 5 ? ziel.substr(5) : std::string());
        return;
    }
    const long fehler = station::oeffneSeriell(ziel, leitung);
    Versucht(ziel, station::ProblemAusFehler(fehler), fehler);
    if (fehler != 0) {
        station::zeigeFehler(fehler);
        return;
    }
    // roh stays valid after the move, because Wechsle keeps the object in FAlte.
    Leitung* roh = leitung.get();
    Wechsle(std::move(leitung));
    SetzeLeitung(false);
    roh->DtrAus();
}

void TNetzHW::OeffneBus(const std::string& name)
{
    std::unique_ptr<Bus> bus;
    const std::string ziel = name.empty() ? std::string("sim") : "sim:" + name;
    // A failed open leaves the current line in place.
    if (const int fehler = Bus::Oeffne(name, bus); fehler != 0) {
        // An errno here concerns the bus's memory, not a device: shown with its code.
        Versucht(ziel, station::Verbindungsproblem::Anderes, fehler > 0 ? fehler : 0);
        station::zeigeBusFehler(name, fehler);
        return;
    }
    Versucht(ziel, station::Verbindungsproblem::Keins, 0);
    Wechsle(std::make_unique<station::BusLeitung>(std::move(bus)));
    SetzeLeitung(false);
}

// hoerer goes on to Netzbus::Oeffne. Without network bus support, every attempt fails with a
// message.
void TNetzHW::OeffneNetz(const std::string& name, bool hoerer)
{
#if !NETZ_NETZBUS
    (void)hoerer;
    Versucht(name.empty() ? std::string("netz") : "netz:" + name,
             station::Verbindungsproblem::Anderes, 0);
    platform::ShowMessage(
        QStringLiteral("%1 lässt sich nicht öffnen. %2")
            .arg(station::Beschreibung(QStringLiteral("netz:") + QString::fromStdString(name), {}),
                 station::OhneNetzbus()));
#else
    const std::string ziel = name.empty() ? std::string("netz") : "netz:" + name;
    // A private record: the network unit writes the other stations' levels into it.
    std::unique_ptr<Bus> bus = Bus::Privat(station::kNetzVerzug);
    std::unique_ptr<station::Netzbus> netz;
    std::string fehler;
    station::Netzeinstellung einstellung = station::NetzeinstellungAusUmgebung();
    bool ohneNetz = false;
    if (einstellung.schnittstelle.empty() && einstellung.konfiguration.empty() &&
        !station::NetzVorhanden()) {
        // The library would settle on loopback by itself and stay there after
        // a cable is plugged in. Chosen openly, the window can say so and
        // open the bus again once a network is there.
        einstellung.schnittstelle = "lo";
        ohneNetz = true;
    }
    if (station::Netzbus::Oeffne(name, *bus, einstellung, netz, fehler, hoerer) != 0) {
        Versucht(ziel, station::Verbindungsproblem::Anderes, 0);
        platform::ShowMessage(
            QStringLiteral("Der Netz-Bus „%1“ lässt sich nicht öffnen: %2")
                .arg(QString::fromStdString(name), QString::fromStdString(fehler)));
        return;
    }
    Versucht(ziel, station::Verbindungsproblem::Keins, 0);
    // On loopback there is no network name to show.
    if (!ohneNetz)
        FVerbindung.netz = QString::fromStdString(netz->Netz());
    Wechsle(std::make_unique<station::NetzLeitung>(std::move(bus), std::move(netz), ohneNetz));
    SetzeLeitung(false);
#endif
}

// False without a line; otherwise the line's own answer.
bool TNetzHW::Stoere(station::Zeit von, station::Zeit bis)
{
    Verlasse l{Betrete()};
    return l.leitung != nullptr && l.leitung->Stoere(von, bis);
}

bool TNetzHW::Stoerherzschlag()
{
    Verlasse l{Betrete()};
    return l.leitung != nullptr && l.leitung->Stoerherzschlag();
}

bool TNetzHW::HoleNetzstand(station::Netzstand& aus)
{
    Verlasse l{Betrete()};
    return l.leitung != nullptr && l.leitung->HoleNetzstand(aus);
}
