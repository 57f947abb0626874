#include "uNetzbus.h"

#include "netzbus.h"
#include "uNetzpruefung.h"
#include "uUhrabgleich.h"

#include <dds/dds.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>
#endif

namespace station {
namespace {

constexpr const char* kThema = "BitlaufPegel";
// The type's bounds (netzbus.idl); a sample may carry more changes than a
// station sends (kNetzFlankenMax), so that such a sample is counted, not lost
// unseen.
constexpr std::size_t kMaxLinie = 64;
constexpr std::size_t kMaxHerkunft = 128;
// Changes entered without a frame's end (a level driven by hand) go out
// this long after the first of them.
constexpr Zeit kNachzuegler = 2 * kMs;
// A station not heard this long is let go, whatever the library says of its
// writer (a program that joined without a lease).
constexpr Zeit kStille = 1500 * kMs;
// A sample's rate before the station has sent a frame.
constexpr std::int32_t kVorgabeBaud = 1000;
// A level held on is repeated at most this far back, well within what a
// sample may carry before its send instant.
constexpr Zeit kAnWiederholt = 100 * kMs;
// How long a write may wait for room in the writer's history.
constexpr Zeit kSchreibFrist = 20 * kMs;

std::string xmlText(const std::string& text)
{
    std::string aus;
    for (const char c : text) {
        switch (c) {
        case '<':
            aus += "&lt;";
            break;
        case '>':
            aus += "&gt;";
            break;
        case '&':
            aus += "&amp;";
            break;
        case '"':
            aus += "&quot;";
            break;
        case '\'':
            aus += "&apos;";
            break;
        default:
            aus += c;
        }
    }
    return aus;
}

bool istAdresse(const std::string& text)
{
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, text.c_str(), &v4) == 1 ||
           inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

bool istLoopback(const std::string& schnittstelle)
{
    return schnittstelle == "lo" || schnittstelle.rfind("127.", 0) == 0 || schnittstelle == "::1";
}

// This machine's name and the address it is reached at: the interface's when
// one is chosen, else the first that is up and not loopback.
std::string eigeneHerkunft(const std::string& schnittstelle)
{
    std::string name;
#ifndef _WIN32
    char rechner[256] = {};
    if (gethostname(rechner, sizeof rechner - 1) == 0)
        name = rechner;
    std::string adresse = istAdresse(schnittstelle) ? schnittstelle : std::string();
    ifaddrs* liste = nullptr;
    if (adresse.empty() && getifaddrs(&liste) == 0) {
        for (const ifaddrs* a = liste; a != nullptr && adresse.empty(); a = a->ifa_next) {
            if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET ||
                (a->ifa_flags & IFF_UP) == 0)
                continue;
            const bool gewaehlt = !schnittstelle.empty() && schnittstelle == a->ifa_name;
            if (!gewaehlt && (!schnittstelle.empty() || (a->ifa_flags & IFF_LOOPBACK) != 0))
                continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) != nullptr)
                adresse = text;
        }
        freeifaddrs(liste);
    }
    if (!adresse.empty())
        name = name.empty() ? adresse : name + " (" + adresse + ")";
#else
    (void)schnittstelle;
#endif
    return name.substr(0, kMaxHerkunft);
}

std::uint64_t zufallsId()
{
    std::random_device zufall;
    std::uint64_t id = 0;
    while (id == 0)
        id = (static_cast<std::uint64_t>(zufall()) << 32) ^ zufall();
    return id;
}

void kopiere(char* ziel, std::size_t platz, const std::string& text)
{
    const std::size_t n = std::min(text.size(), platz);
    std::memcpy(ziel, text.data(), n);
    ziel[n] = '\0';
}

// The domains this process has created, shared by every network bus on it.
struct Domaenen
{
    std::mutex mutex;
    std::map<int, std::pair<dds_entity_t, int>> offen; // id -> (entity, users)
};

Domaenen& domaenen()
{
    static Domaenen d;
    return d;
}

dds_return_t betreteDomain(const Netzeinstellung& einstellung)
{
    Domaenen& d = domaenen();
    std::lock_guard<std::mutex> lock(d.mutex);
    auto it = d.offen.find(einstellung.domain);
    if (it != d.offen.end()) {
        ++it->second.second;
        return 0;
    }
    const std::string konfiguration = NetzKonfiguration(einstellung);
    const dds_entity_t domain =
        dds_create_domain(static_cast<dds_domainid_t>(einstellung.domain), konfiguration.c_str());
    if (domain < 0)
        return domain;
    d.offen[einstellung.domain] = {domain, 1};
    return 0;
}

void verlasseDomain(int id)
{
    Domaenen& d = domaenen();
    std::lock_guard<std::mutex> lock(d.mutex);
    auto it = d.offen.find(id);
    if (it == d.offen.end())
        return;
    if (--it->second.second == 0) {
        dds_delete(it->second.first);
        d.offen.erase(it);
    }
}

// A station heard on the line.
struct Gegenstelle
{
    int platz = -1;
    dds_instance_handle_t instanz = 0;
    Zeit zuletzt = 0; // when it was last heard, on this clock
    Uhrabgleich uhr;
    Flutbremse bremse;
    std::uint32_t folge = 0; // the last sample's number taken
};

} // namespace

Netzeinstellung NetzeinstellungAusUmgebung()
{
    Netzeinstellung e;
    if (const char* domain = std::getenv("BITLAUF_NETZ_DOMAIN"); domain != nullptr && *domain) {
        char* ende = nullptr;
        const long id = std::strtol(domain, &ende, 10);
        // The library's range; ports are derived from it.
        if (*ende == '\0' && id >= 0 && id <= 230)
            e.domain = static_cast<int>(id);
    }
    if (const char* s = std::getenv("BITLAUF_NETZ_SCHNITTSTELLE"); s != nullptr)
        e.schnittstelle = s;
    if (const char* k = std::getenv("CYCLONEDDS_URI"); k != nullptr)
        e.konfiguration = k;
    return e;
}

std::string NetzKonfiguration(const Netzeinstellung& einstellung)
{
    // A lost packet is asked for again soon: the library's defaults take
    // a tenth of a second each for the writer's heartbeat and the reader's
    // answer, more than a line's margin can wait for.
    std::string xml = "<CycloneDDS><Domain id=\"any\"><Internal>"
                      "<HeartbeatInterval>20 ms</HeartbeatInterval>"
                      "<NackDelay>5 ms</NackDelay>"
                      "<AutoReschedNackDelay>20 ms</AutoReschedNackDelay>"
                      "</Internal>";
    const std::string& s = einstellung.schnittstelle;
    if (!s.empty()) {
        xml += "<General><Interfaces><NetworkInterface ";
        xml += istAdresse(s) ? "address=\"" : "name=\"";
        xml += xmlText(s) + "\"/></Interfaces>";
        // Loopback carries no multicast: stations on this machine find each
        // other through the list of peers.
        if (istLoopback(s))
            xml += "<AllowMulticast>false</AllowMulticast>";
        xml += "</General>";
        if (istLoopback(s))
            xml += "<Discovery><ParticipantIndex>auto</ParticipantIndex>"
                   "<MaxAutoParticipantIndex>60</MaxAutoParticipantIndex>"
                   "<Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery>";
    }
    xml += "</Domain></CycloneDDS>";
    if (!einstellung.konfiguration.empty())
        xml += "," + einstellung.konfiguration;
    return xml;
}

std::string NetzPartition(const std::string& linie)
{
    static const char hex[] = "0123456789ABCDEF";
    if (linie.empty())
        return "bitlauf";
    std::string p = "bitlauf-";
    for (const char c : linie) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '*' || c == '?' || c == '\\' || c == '%' || b < 0x20) {
            p += '%';
            p += hex[b >> 4];
            p += hex[b & 0xF];
        } else {
            p += c;
        }
    }
    return p;
}

struct Netzbus::Innen : Ausgang
{
    Bus& bus;
    std::string linie;
    int domain = 0;
    std::uint64_t station = zufallsId();
    std::string herkunft;

    dds_entity_t teilnehmer = 0;
    dds_entity_t schreiber = 0;
    dds_entity_t leser = 0;
    dds_entity_t warten = 0;
    dds_entity_t wache = 0;

    std::thread faden;
    std::atomic<bool> halt{false};

    // Sending: the own changes not yet sent, and the sample's counters.
    std::mutex senden;
    std::vector<bitlauf_Flanke> offen;
    Zeit offenSeit = -1;
    std::uint32_t folge = 0;
    std::int32_t baud = kVorgabeBaud;
    Zeit zuletztGesendet = 0;
    bitlauf_Flanke letzte{0, false}; // the own slot's last change

    // Receiving: the network thread's alone.
    std::map<std::uint64_t, Gegenstelle> gegenstellen;
    std::array<std::atomic<std::uint64_t>, kNetzfehlerArten> verworfen{};
    mutable std::mutex herkunftMutex;
    std::map<int, std::string> herkunftJePlatz;

    Innen(Bus& b, std::string l) : bus(b), linie(std::move(l)) {}

    void Eingetragen(Zeit t, bool pegel) override
    {
        bool wecken = false;
        {
            std::lock_guard<std::mutex> lock(senden);
            wecken = offen.empty();
            if (offen.empty())
                offenSeit = jetzt();
            offen.push_back({t, pegel});
            letzte = {t, pegel};
            if (offen.size() == kNetzFlankenMax)
                sendeOffene();
        }
        // The network thread sends the changes if no frame's end comes.
        if (wecken)
            dds_set_guardcondition(wache, true);
    }
    void Abgeschlossen(std::int32_t rate) override
    {
        std::lock_guard<std::mutex> lock(senden);
        baud = rate;
        sendeOffene();
    }

    // With senden held.
    void sendeOffene()
    {
        if (offen.empty())
            return;
        schreibe(offen.data(), offen.size());
        offen.clear();
        offenSeit = -1;
    }
    // With senden held, so that samples leave in the order of their numbers.
    void schreibe(bitlauf_Flanke* flanken, std::size_t anzahl)
    {
        bitlauf_Pegelprobe probe{};
        probe.station = station;
        probe.folge = ++folge;
        probe.baud = baud;
        kopiere(probe.linie, kMaxLinie, linie);
        kopiere(probe.herkunft, kMaxHerkunft, herkunft);
        probe.flanken._buffer = flanken;
        probe.flanken._length = static_cast<std::uint32_t>(anzahl);
        probe.flanken._maximum = static_cast<std::uint32_t>(anzahl);
        probe.flanken._release = false;
        zuletztGesendet = jetzt();
        probe.gesendet = zuletztGesendet;
        dds_write(schreiber, &probe);
    }

    // With senden held. A heartbeat carries no change, unless the station
    // holds the line on: then it repeats that, so that a station that joined
    // later learns it (one that has it already enters nothing).
    void schreibeHerzschlag(Zeit nun)
    {
        if (!letzte.pegel) {
            schreibe(nullptr, 0);
            return;
        }
        bitlauf_Flanke an{std::max(letzte.zeit, nun - kAnWiederholt), true};
        schreibe(&an, 1);
    }

    void verwirf(Netzfehler grund)
    {
        verworfen[static_cast<std::size_t>(grund)].fetch_add(1, std::memory_order_relaxed);
    }

    void lasseGehen(std::map<std::uint64_t, Gegenstelle>::iterator it)
    {
        const int platz = it->second.platz;
        gegenstellen.erase(it);
        if (platz < 0)
            return;
        // From the readers' horizon on: the line is free for them at once;
        // what they have read stays as it was.
        bus.GibFremdFrei(platz, bus.Horizont() + kMs);
        std::lock_guard<std::mutex> lock(herkunftMutex);
        herkunftJePlatz.erase(platz);
    }

    void nimmAuf(const bitlauf_Pegelprobe& p, const dds_sample_info_t& info, Zeit empfangen)
    {
        if (p.station == station)
            return;
        // Another line's sample (the partition should have kept it away).
        if (std::strncmp(p.linie, linie.c_str(), kMaxLinie + 1) != 0)
            return;
        thread_local Netzprobe probe;
        probe.station = p.station;
        probe.folge = p.folge;
        probe.gesendet = p.gesendet;
        probe.baud = p.baud;
        probe.herkunft.assign(p.herkunft, strnlen(p.herkunft, kMaxHerkunft));
        probe.flanken.clear();
        for (std::uint32_t i = 0; i < p.flanken._length; ++i)
            probe.flanken.push_back({p.flanken._buffer[i].zeit, p.flanken._buffer[i].pegel});

        auto it = gegenstellen.find(p.station);
        Gegenstelle* g = it != gegenstellen.end() ? &it->second : nullptr;
        const Netzfehler fehler = PruefeProbe(
            probe, g != nullptr ? std::optional<std::uint32_t>(g->folge) : std::nullopt);
        if (fehler != Netzfehler::Keiner) {
            verwirf(fehler);
            return;
        }
        if (g == nullptr) {
            const int platz = bus.BelegeFremd();
            if (platz < 0) {
                // Every slot taken: more stations than a line holds.
                verwirf(Netzfehler::Station);
                return;
            }
            g = &gegenstellen[p.station];
            g->platz = platz;
            std::lock_guard<std::mutex> lock(herkunftMutex);
            herkunftJePlatz[platz] = probe.herkunft;
        }
        g->instanz = info.instance_handle;
        g->zuletzt = empfangen;
        g->folge = probe.folge;
        thread_local std::vector<Flanke> abbild;
        if (!g->uhr.Bilde(probe, empfangen, abbild)) {
            verwirf(Netzfehler::Zeit);
            return;
        }
        if (!g->bremse.Lasse(abbild)) {
            verwirf(Netzfehler::Flut);
            return;
        }
        for (const Flanke& f : abbild)
            bus.SetzeFremd(g->platz, f.zeit, f.pegel);
    }

    void vergiss(dds_instance_handle_t instanz)
    {
        for (auto it = gegenstellen.begin(); it != gegenstellen.end(); ++it) {
            if (it->second.instanz == instanz) {
                lasseGehen(it);
                return;
            }
        }
    }

    void nimm()
    {
        constexpr std::size_t kAufEinmal = 32;
        for (;;) {
            void* proben[kAufEinmal] = {};
            dds_sample_info_t infos[kAufEinmal];
            const dds_return_t n = dds_take(leser, proben, infos, kAufEinmal, kAufEinmal);
            if (n <= 0)
                return;
            const Zeit empfangen = jetzt();
            for (dds_return_t i = 0; i < n; ++i) {
                if (infos[i].valid_data)
                    nimmAuf(*static_cast<const bitlauf_Pegelprobe*>(proben[i]), infos[i],
                            empfangen);
                else if (infos[i].instance_state != DDS_IST_ALIVE)
                    vergiss(infos[i].instance_handle);
            }
            dds_return_loan(leser, proben, n);
        }
    }

    void lauf()
    {
        Zeit naechsteRunde = jetzt();
        while (!halt.load()) {
            const Zeit nun = jetzt();
            Zeit frist = naechsteRunde;
            {
                std::lock_guard<std::mutex> lock(senden);
                frist = std::min(frist, zuletztGesendet + kNetzHerzschlag);
                if (offenSeit >= 0)
                    frist = std::min(frist, offenSeit + kNachzuegler);
            }
            dds_waitset_wait(warten, nullptr, 0, std::max<Zeit>(frist - nun, 0));
            dds_set_guardcondition(wache, false);
            if (halt.load())
                break;
            nimm();
            const Zeit dann = jetzt();
            {
                std::lock_guard<std::mutex> lock(senden);
                if (offenSeit >= 0 && dann >= offenSeit + kNachzuegler)
                    sendeOffene();
                if (offen.empty() && dann >= zuletztGesendet + kNetzHerzschlag)
                    schreibeHerzschlag(dann);
            }
            if (dann >= naechsteRunde) {
                naechsteRunde = dann + kNetzHerzschlag;
                for (auto it = gegenstellen.begin(); it != gegenstellen.end();) {
                    auto weiter = std::next(it);
                    if (dann - it->second.zuletzt > kStille)
                        lasseGehen(it);
                    it = weiter;
                }
            }
        }
    }

    ~Innen() override
    {
        if (faden.joinable()) {
            halt.store(true);
            dds_set_guardcondition(wache, true);
            faden.join();
        }
        // The reader, writer and conditions go with the participant; the
        // others see the writer unregistered and free this station's slot.
        if (teilnehmer > 0)
            dds_delete(teilnehmer);
        if (teilnehmer != 0)
            verlasseDomain(domain);
    }
};

int Netzbus::Oeffne(const std::string& linie, Bus& bus, const Netzeinstellung& einstellung,
                    std::unique_ptr<Netzbus>& aus, std::string& fehler)
{
    auto innen = std::make_unique<Netzbus::Innen>(bus, linie.substr(0, kMaxLinie));
    innen->domain = einstellung.domain;
    innen->herkunft = eigeneHerkunft(einstellung.schnittstelle);
    const auto scheitere = [&](dds_return_t r, const char* was) {
        fehler = std::string(was) + ": " + dds_strretcode(r);
        return static_cast<int>(r < 0 ? r : DDS_RETCODE_ERROR);
    };

    if (const dds_return_t r = betreteDomain(einstellung); r < 0)
        return scheitere(r, "Netzwerk-Domäne");
    innen->teilnehmer =
        dds_create_participant(static_cast<dds_domainid_t>(einstellung.domain), nullptr, nullptr);
    if (innen->teilnehmer < 0) {
        const dds_return_t r = innen->teilnehmer;
        verlasseDomain(einstellung.domain);
        innen->teilnehmer = 0;
        return scheitere(r, "Teilnehmer");
    }

    dds_qos_t* qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, kSchreibFrist);
    dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 256);
    dds_qset_durability(qos, DDS_DURABILITY_VOLATILE);
    dds_qset_liveliness(qos, DDS_LIVELINESS_AUTOMATIC, kNetzLease);
    dds_qset_ignorelocal(qos, DDS_IGNORELOCAL_PARTICIPANT);
    const dds_entity_t thema =
        dds_create_topic(innen->teilnehmer, &bitlauf_Pegelprobe_desc, kThema, qos, nullptr);
    dds_qos_t* teil = dds_create_qos();
    const std::string partition = NetzPartition(innen->linie);
    dds_qset_partition1(teil, partition.c_str());
    const dds_entity_t verlag = dds_create_publisher(innen->teilnehmer, teil, nullptr);
    const dds_entity_t abo = dds_create_subscriber(innen->teilnehmer, teil, nullptr);
    dds_delete_qos(teil);
    if (thema < 0 || verlag < 0 || abo < 0) {
        dds_delete_qos(qos);
        return scheitere(thema < 0 ? thema : verlag < 0 ? verlag : abo, "Thema");
    }
    innen->schreiber = dds_create_writer(verlag, thema, qos, nullptr);
    innen->leser = dds_create_reader(abo, thema, qos, nullptr);
    dds_delete_qos(qos);
    if (innen->schreiber < 0 || innen->leser < 0)
        return scheitere(innen->schreiber < 0 ? innen->schreiber : innen->leser, "Endpunkt");

    innen->warten = dds_create_waitset(innen->teilnehmer);
    innen->wache = dds_create_guardcondition(innen->teilnehmer);
    const dds_entity_t daten = dds_create_readcondition(innen->leser, DDS_ANY_STATE);
    if (innen->warten < 0 || innen->wache < 0 || daten < 0)
        return scheitere(innen->warten < 0  ? innen->warten
                         : innen->wache < 0 ? innen->wache
                                            : daten,
                         "Warten");
    dds_waitset_attach(innen->warten, innen->wache, 0);
    dds_waitset_attach(innen->warten, daten, 0);

    bus.SetzeAusgang(innen.get());
    Innen* roh = innen.get();
    innen->faden = std::thread([roh] { roh->lauf(); });
    aus.reset(new Netzbus(std::move(innen)));
    return 0;
}

Netzbus::Netzbus(std::unique_ptr<Innen> innen) : FInnen(std::move(innen)) {}

Netzbus::~Netzbus()
{
    FInnen->bus.SetzeAusgang(nullptr);
    FInnen.reset();
}

std::array<std::uint64_t, kNetzfehlerArten> Netzbus::Verworfen() const
{
    std::array<std::uint64_t, kNetzfehlerArten> aus{};
    for (std::size_t i = 0; i < aus.size(); ++i)
        aus[i] = FInnen->verworfen[i].load(std::memory_order_relaxed);
    return aus;
}

std::map<int, std::string> Netzbus::Herkunft() const
{
    std::lock_guard<std::mutex> lock(FInnen->herkunftMutex);
    return FInnen->herkunftJePlatz;
}

int Netzbus::Leser() const
{
    dds_publication_matched_status_t status{};
    return dds_get_publication_matched_status(FInnen->schreiber, &status) == DDS_RETCODE_OK
               ? static_cast<int>(status.current_count)
               : 0;
}

int Netzbus::Schreiber() const
{
    dds_subscription_matched_status_t status{};
    return dds_get_subscription_matched_status(FInnen->leser, &status) == DDS_RETCODE_OK
               ? static_cast<int>(status.current_count)
               : 0;
}

std::uint64_t Netzbus::Station() const
{
    return FInnen->station;
}

void Netzbus::SendeRoh(const Netzprobe& probe)
{
    std::vector<bitlauf_Flanke> flanken;
    for (const Netzflanke& f : probe.flanken)
        flanken.push_back({f.zeit, f.pegel});
    flanken.resize(std::min<std::size_t>(flanken.size(), 256));
    bitlauf_Pegelprobe p{};
    p.station = probe.station;
    p.folge = probe.folge;
    p.gesendet = probe.gesendet;
    p.baud = probe.baud;
    kopiere(p.linie, kMaxLinie, FInnen->linie);
    kopiere(p.herkunft, kMaxHerkunft, probe.herkunft);
    p.flanken._buffer = flanken.data();
    p.flanken._length = static_cast<std::uint32_t>(flanken.size());
    p.flanken._maximum = p.flanken._length;
    p.flanken._release = false;
    std::lock_guard<std::mutex> lock(FInnen->senden);
    dds_write(FInnen->schreiber, &p);
}

} // namespace station
