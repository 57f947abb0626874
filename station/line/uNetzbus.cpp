#include "uNetzbus.h"

#include "netzbus.h"
#include "uNetzstationen.h"

#include <dds/dds.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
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
// The pulses' topic: the same type, changes left empty.
constexpr const char* kPulsThema = "BitlaufPuls";
// How often the stations heard are checked: their writers still there,
// their pulses taken in, a reader that joined greeted.
constexpr Zeit kRunde = 100 * kMs;
// The noise a class window puts on the line, in samples of the same type.
constexpr const char* kStoerThema = "BitlaufStoerung";
// The type's bounds (netzbus.idl); a sample may carry more changes than a
// station sends (kNetzFlankenMax), so that such a sample is counted, not lost
// unseen.
constexpr std::size_t kMaxLinie = 64;
constexpr std::size_t kMaxHerkunft = 128;
// Changes entered without a frame's end (a level driven by hand) go out
// this long after the first of them.
constexpr Zeit kNachzuegler = 2 * kMs;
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

// This machine's name and the address it is reached at on the network the
// bus uses.
std::string eigeneHerkunft(const std::string& adresse)
{
    std::string name;
#ifdef _WIN32
    char rechner[256] = {};
    DWORD laenge = sizeof rechner;
    if (GetComputerNameExA(ComputerNamePhysicalDnsHostname, rechner, &laenge) != 0)
        name.assign(rechner, laenge);
#else
    char rechner[256] = {};
    if (gethostname(rechner, sizeof rechner - 1) == 0)
        name = rechner;
#endif
    if (!adresse.empty())
        name = name.empty() ? adresse : name + " (" + adresse + ")";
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

// Held by the check of every bus in this process while it runs in the
// library's threads, taken once before a bus's reader is made and once more
// after its library objects are gone: the library runs the check only between
// the two, and the lock makes that order visible to the race checker, which
// does not see into the library. One for all: a check takes microseconds, and
// a lock of the bus's own would itself be new to the library's threads.
std::mutex& pruefung()
{
    static std::mutex sperre;
    return sperre;
}

// A sample as the checks take it: a station's, a pulse or noise (which
// alone names a station whose clock it is on).
template <typename Probe> void uebertrage(const Probe& p, Netzprobe& probe)
{
    probe.station = p.station;
    probe.folge = p.folge;
    probe.gesendet = p.gesendet;
    probe.baud = p.baud;
    probe.herkunft.assign(p.herkunft, strnlen(p.herkunft, kMaxHerkunft));
    probe.flanken.clear();
    for (std::uint32_t i = 0; i < p.flanken._length; ++i)
        probe.flanken.push_back({p.flanken._buffer[i].zeit, p.flanken._buffer[i].pegel});
    if constexpr (requires { p.anker; })
        probe.anker = p.anker;
    else
        probe.anker = 0;
}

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
    // Leaving does not wait for peers to acknowledge what was sent last: a
    // peer that does not answer would hold the window up for the library's
    // default second. A sample larger than any the type allows is dropped
    // before it is put together from its fragments. The participant's lease
    // is long: the library confirms it with a reliable message to every
    // station at four fifths of it, which each acknowledges, a cost that
    // grows with the class; the stations' pulses show who is there.
    std::string xml = "<CycloneDDS><Domain id=\"any\"><Internal>"
                      "<HeartbeatInterval>20 ms</HeartbeatInterval>"
                      "<NackDelay>5 ms</NackDelay>"
                      "<AutoReschedNackDelay>20 ms</AutoReschedNackDelay>"
                      "<WriterLingerDuration>0 s</WriterLingerDuration>"
                      "<MaxSampleSize>64 KiB</MaxSampleSize>"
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
    }
    xml += "<Discovery><LeaseDuration>300 s</LeaseDuration>";
    if (istLoopback(s))
        xml += "<ParticipantIndex>auto</ParticipantIndex>"
               "<MaxAutoParticipantIndex>60</MaxAutoParticipantIndex>"
               "<Peers><Peer address=\"127.0.0.1\"/></Peers>";
    xml += "</Discovery></Domain></CycloneDDS>";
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
    std::string linie; // as sent: the name, or the default line's "@network/prefix"
    std::string netz;  // the default line's network, "" for a named line or not known
    int domain = 0;
    std::uint64_t station = zufallsId();
    std::string herkunft;

    dds_entity_t teilnehmer = 0;
    dds_entity_t schreiber = 0;
    dds_entity_t leser = 0;
    dds_entity_t pulsgeber = 0;
    dds_entity_t pulsleser = 0;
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
    std::uint32_t pulsFolge = 0;
    Zeit letzterPuls = 0;
    std::uint32_t begruesst = 0;     // readers matched so far (their total)
    bitlauf_Flanke letzte{0, false}; // the own slot's last change

    // Receiving: checked in the library's threads before it keeps a sample,
    // taken in the network thread.
    Netzstationen stationen{bus, station};
    // Kept across samples so that their buffers are reused: the one being
    // checked (with pruefung() held) and the one being taken (the network
    // thread's). Members rather than thread-locals, whose destructors the
    // Windows toolchain's emulated thread-local storage runs wrongly.
    Netzprobe geprueft;
    Netzprobe genommen;
    std::vector<dds_instance_handle_t> schreiberListe;
    std::vector<dds_instance_handle_t> pulsgeberListe;

    // Noise: every bus reads it; a class window that puts noise on the line
    // also has a writer for it and a slot of its own in its record (it does
    // not hear itself). The writer, slot and sequence belong to the thread
    // that drives the noise (the window's).
    dds_entity_t verlag = 0;
    dds_entity_t stoerThema = 0;
    dds_entity_t stoerLeser = 0;
    dds_entity_t stoerSchreiber = 0;
    dds_entity_t stoerDaten = 0;
    dds_qos_t* stoerQos = nullptr;
    std::atomic<int> eigenerStoerplatz{-1};
    std::uint32_t stoerFolge = 0;
    Netzprobe stoerGeprueft;
    Netzprobe stoerGenommen;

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
        // What travels is on the unslewed clock, which the receivers' clock
        // mapping can follow (UngeregeltMinusJetzt).
        const Zeit ungeregelt = UngeregeltMinusJetzt();
        for (std::size_t i = 0; i < anzahl; ++i)
            flanken[i].zeit = plusSatt(flanken[i].zeit, ungeregelt);
        probe.gesendet = plusSatt(zuletztGesendet, ungeregelt);
        dds_write(schreiber, &probe);
    }

    // With senden held. A greeting carries no change, unless the station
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

    // In the library's receiving threads, before it keeps the sample: what
    // is refused here costs no memory in the library (no instance for an id
    // made up), and never reaches the station whose id it copies.
    bool lasseZu(const bitlauf_Pegelprobe& p, dds_instance_handle_t schreiber)
    {
        std::lock_guard<std::mutex> lock(pruefung());
        // Another line's sample (the partition should have kept it away).
        if (std::strncmp(p.linie, linie.c_str(), kMaxLinie + 1) != 0)
            return false;
        uebertrage(p, geprueft);
        return stationen.Pruefe(geprueft, schreiber) == Netzfehler::Keiner;
    }
    static bool filter(const void* probe, const dds_sample_info_t* info, void* innen)
    {
        return static_cast<Innen*>(innen)->lasseZu(*static_cast<const bitlauf_Pegelprobe*>(probe),
                                                   info->publication_handle);
    }
    // A pulse is taken here, in the library's receiving thread, and never
    // kept by the library: it wakes no thread of the station, and its
    // arrival is read as it comes.
    void nimmPuls(const bitlauf_Pegelprobe& p, dds_instance_handle_t pulsgeber)
    {
        const Zeit empfangen = jetzt();
        const Zeit ungeregelt = UngeregeltMinusJetzt();
        std::lock_guard<std::mutex> lock(pruefung());
        if (std::strncmp(p.linie, linie.c_str(), kMaxLinie + 1) != 0)
            return;
        uebertrage(p, geprueft);
        stationen.PruefePuls(geprueft, pulsgeber, empfangen, ungeregelt);
    }
    static bool pulsFilter(const void* probe, const dds_sample_info_t* info, void* innen)
    {
        static_cast<Innen*>(innen)->nimmPuls(*static_cast<const bitlauf_Pegelprobe*>(probe),
                                             info->publication_handle);
        return false;
    }
    // With senden held: while the station drives the line or changed its
    // level lately, its death must free the line soon.
    Zeit pulsAbstand(Zeit nun) const
    {
        return letzte.pegel || nun < letzte.zeit + kNetzRege
                   ? kNetzPuls
                   : RuhigerPulsabstand(stationen.Gehoert() + 1);
    }
    // The network thread, with senden held.
    void sendePuls(Zeit nun)
    {
        bitlauf_Pegelprobe probe{};
        probe.station = station;
        probe.folge = ++pulsFolge;
        probe.baud = baud;
        kopiere(probe.linie, kMaxLinie, linie);
        kopiere(probe.herkunft, kMaxHerkunft, herkunft);
        probe.gesendet = plusSatt(nun, UngeregeltMinusJetzt());
        letzterPuls = nun;
        dds_write(pulsgeber, &probe);
    }

    // In the library's receiving threads, as lasseZu: noise from any but the
    // line's one noise source is refused there.
    bool lasseStoerungZu(const bitlauf_Stoerprobe& p, dds_instance_handle_t schreiber)
    {
        std::lock_guard<std::mutex> lock(pruefung());
        if (std::strncmp(p.linie, linie.c_str(), kMaxLinie + 1) != 0)
            return false;
        uebertrage(p, stoerGeprueft);
        return stationen.PruefeStoerung(stoerGeprueft, schreiber) == Netzfehler::Keiner;
    }
    static bool stoerFilter(const void* probe, const dds_sample_info_t* info, void* innen)
    {
        return static_cast<Innen*>(innen)->lasseStoerungZu(
            *static_cast<const bitlauf_Stoerprobe*>(probe), info->publication_handle);
    }

    // The noise topic's reader (with its check) and what wakes the network
    // thread for it, with the QoS of the stations' topic; the writer comes
    // with the first noise (Stoere), with the same.
    dds_return_t richteStoerungEin(dds_entity_t v, dds_entity_t abo, const dds_qos_t* qos)
    {
        verlag = v;
        stoerQos = dds_create_qos();
        dds_copy_qos(stoerQos, qos);
        stoerThema =
            dds_create_topic(teilnehmer, &bitlauf_Stoerprobe_desc, kStoerThema, qos, nullptr);
        const dds_entity_t leseThema =
            dds_create_topic(teilnehmer, &bitlauf_Stoerprobe_desc, kStoerThema, qos, nullptr);
        if (stoerThema < 0 || leseThema < 0)
            return stoerThema < 0 ? stoerThema : leseThema;
        dds_topic_filter filter{};
        filter.mode = DDS_TOPIC_FILTER_SAMPLE_SAMPLEINFO_ARG;
        filter.f.sample_sampleinfo_arg = &Innen::stoerFilter;
        filter.arg = this;
        dds_set_topic_filter_extended(leseThema, &filter);
        stoerLeser = dds_create_reader(abo, leseThema, qos, nullptr);
        if (stoerLeser < 0)
            return stoerLeser;
        stoerDaten = dds_create_readcondition(stoerLeser, DDS_ANY_STATE);
        return stoerDaten < 0 ? stoerDaten : 0;
    }

    // The window's thread: the noise's own slot and writer, once.
    bool holeStoerquelle()
    {
        if (eigenerStoerplatz.load() >= 0)
            return true;
        if (stoerSchreiber <= 0) {
            stoerSchreiber = dds_create_writer(verlag, stoerThema, stoerQos, nullptr);
            if (stoerSchreiber < 0)
                return false;
        }
        eigenerStoerplatz.store(bus.BelegeFremd());
        return eigenerStoerplatz.load() >= 0;
    }

    // The window's thread: a noise stretch into the own record and, as one
    // sample, onto the line. Where a station sends, the stretch goes on that
    // station's clock, as far from its frames as in this record: every PC
    // then lays it on the same bits of them, as on a wire, however each one
    // maps the two clocks.
    void schreibeStoerung(Zeit von, Zeit bis)
    {
        const int platz = eigenerStoerplatz.load();
        bus.SetzeFremd(platz, von, true);
        bus.SetzeFremd(platz, bis, false);
        std::uint64_t anker = 0;
        // From this record's clock to the clock the instants travel on.
        Zeit versatz = UngeregeltMinusJetzt();
        if (const std::optional<Netzanker> a = stationen.AnkerBei(von)) {
            anker = a->station;
            versatz = -a->versatz;
        }
        bitlauf_Flanke flanken[2] = {{plusSatt(von, versatz), true},
                                     {plusSatt(bis, versatz), false}};
        sendeStoerprobe(flanken, 2, versatz, anker);
    }

    // The window's thread: a noise sample without changes.
    void schreibeStoerherzschlag() { sendeStoerprobe(nullptr, 0, UngeregeltMinusJetzt(), 0); }

    void sendeStoerprobe(bitlauf_Flanke* flanken, std::uint32_t anzahl, Zeit versatz,
                         std::uint64_t anker)
    {
        bitlauf_Stoerprobe probe{};
        probe.anker = anker;
        probe.station = station;
        probe.folge = ++stoerFolge;
        probe.baud = kVorgabeBaud;
        kopiere(probe.linie, kMaxLinie, linie);
        kopiere(probe.herkunft, kMaxHerkunft, herkunft);
        probe.flanken._buffer = flanken;
        probe.flanken._length = anzahl;
        probe.flanken._maximum = anzahl;
        probe.flanken._release = false;
        probe.gesendet = plusSatt(jetzt(), versatz);
        dds_write(stoerSchreiber, &probe);
    }

    void nimmStoerung()
    {
        constexpr std::size_t kAufEinmal = 8;
        for (;;) {
            void* proben[kAufEinmal] = {};
            dds_sample_info_t infos[kAufEinmal];
            const dds_return_t n = dds_take(stoerLeser, proben, infos, kAufEinmal, kAufEinmal);
            if (n <= 0)
                return;
            const Zeit empfangen = jetzt();
            const Zeit ungeregelt = UngeregeltMinusJetzt();
            for (dds_return_t i = 0; i < n; ++i) {
                if (infos[i].valid_data) {
                    uebertrage(*static_cast<const bitlauf_Stoerprobe*>(proben[i]), stoerGenommen);
                    stationen.NimmStoerung(stoerGenommen, infos[i].publication_handle,
                                           infos[i].instance_handle, empfangen, ungeregelt);
                } else if (infos[i].instance_state != DDS_IST_ALIVE) {
                    stationen.VergissStoerung(infos[i].instance_handle);
                }
            }
            dds_return_loan(stoerLeser, proben, n);
        }
    }

    // A noise source the reader no longer has is forgotten, so that
    // another may bind.
    void raeumeStoerung(std::uint64_t marke)
    {
        dds_instance_handle_t quellen[16];
        const dds_return_t n = dds_get_matched_publications(stoerLeser, quellen, 16);
        if (n >= 0)
            stationen.BehalteStoerung({quellen, quellen + std::min<dds_return_t>(n, 16)}, marke);
    }

    void nimmAuf(const bitlauf_Pegelprobe& p, const dds_sample_info_t& info, Zeit empfangen,
                 Zeit ungeregelt)
    {
        uebertrage(p, genommen);
        stationen.Nimm(genommen, info.publication_handle, info.instance_handle, empfangen,
                       ungeregelt);
    }

    // Writers the reader no longer has are forgotten, and their stations
    // let go; so are stations not heard for a while.
    void raeume(Zeit nun)
    {
        stationen.NimmPulse();
        const std::uint64_t marke = stationen.Marke();
        const auto liste = [](dds_entity_t l, std::vector<dds_instance_handle_t>& aus) {
            dds_return_t n = 0;
            for (;;) {
                n = dds_get_matched_publications(l, aus.data(), aus.size());
                if (n < 0 || static_cast<std::size_t>(n) <= aus.size())
                    break;
                aus.resize(static_cast<std::size_t>(n) + 16);
            }
            return n;
        };
        const dds_return_t n = liste(leser, schreiberListe);
        const dds_return_t m = liste(pulsleser, pulsgeberListe);
        if (n >= 0 && m >= 0) {
            std::vector<std::uint64_t> alle(schreiberListe.begin(), schreiberListe.begin() + n);
            alle.insert(alle.end(), pulsgeberListe.begin(), pulsgeberListe.begin() + m);
            stationen.Behalte(alle, marke);
        }
        raeumeStoerung(marke);
        stationen.Raeume(nun);
        // A reader that joined gets a sample at once, empty or repeating a
        // level held on: the station's id is bound to its writer there
        // before anyone else can send in its name, and a held level learnt.
        // The library hands a reader only what is written after it matched.
        dds_publication_matched_status_t status{};
        if (schreiber > 0 && dds_get_publication_matched_status(schreiber, &status) == 0 &&
            status.total_count != begruesst) {
            begruesst = status.total_count;
            std::lock_guard<std::mutex> lock(senden);
            if (offen.empty())
                schreibeHerzschlag(nun);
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
            const Zeit ungeregelt = UngeregeltMinusJetzt();
            for (dds_return_t i = 0; i < n; ++i) {
                if (infos[i].valid_data)
                    nimmAuf(*static_cast<const bitlauf_Pegelprobe*>(proben[i]), infos[i], empfangen,
                            ungeregelt);
                else if (infos[i].instance_state != DDS_IST_ALIVE)
                    stationen.Vergiss(infos[i].instance_handle);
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
                if (letzte.pegel)
                    frist = std::min(frist, zuletztGesendet + kNetzHerzschlag);
                if (pulsgeber > 0)
                    frist = std::min(frist, letzterPuls + pulsAbstand(nun));
                if (offenSeit >= 0)
                    frist = std::min(frist, offenSeit + kNachzuegler);
            }
            dds_waitset_wait(warten, nullptr, 0, std::max<Zeit>(frist - nun, 0));
            dds_set_guardcondition(wache, false);
            if (halt.load())
                break;
            nimm();
            nimmStoerung();
            const Zeit dann = jetzt();
            {
                std::lock_guard<std::mutex> lock(senden);
                if (offenSeit >= 0 && dann >= offenSeit + kNachzuegler)
                    sendeOffene();
                // Only a level held on is repeated: an idle station sends
                // its pulses alone.
                if (schreiber > 0 && offen.empty() && letzte.pegel &&
                    dann >= zuletztGesendet + kNetzHerzschlag)
                    schreibeHerzschlag(dann);
                if (pulsgeber > 0 && dann >= letzterPuls + pulsAbstand(dann))
                    sendePuls(dann);
            }
            if (dann >= naechsteRunde) {
                naechsteRunde = dann + kRunde;
                raeume(dann);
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
        // Nothing waits for their acknowledgements (NetzKonfiguration).
        if (teilnehmer > 0)
            dds_delete(teilnehmer);
        if (const int platz = eigenerStoerplatz.load(); platz >= 0)
            bus.GibFremdFrei(platz, bus.Horizont() + kMs);
        if (stoerQos != nullptr)
            dds_delete_qos(stoerQos);
        std::lock_guard<std::mutex> danach(pruefung());
        if (teilnehmer != 0)
            verlasseDomain(domain);
    }
};

int Netzbus::Oeffne(const std::string& linie, Bus& bus, const Netzeinstellung& einstellung,
                    std::unique_ptr<Netzbus>& aus, std::string& fehler, bool hoerer)
{
    // The interface is chosen here rather than by the library, so that the
    // origin shown and the default line are those of the network it uses.
    const std::optional<Netzschnittstelle> schnittstelle = WaehleSchnittstelle(
        NetzschnittstellenDesSystems(), einstellung.schnittstelle, StandardrouteDesSystems());
    Netzeinstellung gewaehlt = einstellung;
    if (gewaehlt.schnittstelle.empty() && schnittstelle) {
#ifdef _WIN32
        // Windows names interfaces in the user's language and lets them be
        // renamed; the address says the same without either.
        gewaehlt.schnittstelle = schnittstelle->adresse;
#else
        gewaehlt.schnittstelle = schnittstelle->name;
#endif
    }
    std::string partition = NetzPartition(linie);
    std::string feld = linie.substr(0, kMaxLinie);
    std::string netz;
    if (linie.empty() && schnittstelle) {
        feld = NetzVorgabelinie(*schnittstelle);
        if (!feld.empty()) {
            partition = "bitlauf" + feld;
            netz = feld.substr(1);
        }
    }
    auto innen = std::make_unique<Netzbus::Innen>(bus, feld);
    innen->netz = netz;
    innen->domain = einstellung.domain;
    innen->herkunft = eigeneHerkunft(schnittstelle                        ? schnittstelle->adresse
                                     : istAdresse(gewaehlt.schnittstelle) ? gewaehlt.schnittstelle
                                                                          : std::string());
    const auto scheitere = [&](dds_return_t r, const char* was) {
        fehler = std::string(was) + ": " + dds_strretcode(r);
        return static_cast<int>(r < 0 ? r : DDS_RETCODE_ERROR);
    };

    if (const dds_return_t r = betreteDomain(gewaehlt); r < 0)
        return scheitere(r, "Netzwerk-Domäne");
    innen->teilnehmer =
        dds_create_participant(static_cast<dds_domainid_t>(einstellung.domain), nullptr, nullptr);
    if (innen->teilnehmer < 0) {
        const dds_return_t r = innen->teilnehmer;
        verlasseDomain(einstellung.domain);
        innen->teilnehmer = 0;
        return scheitere(r, "Teilnehmer");
    }

    // No lease of its own: the library's liveliness messages go to every
    // station and come back acknowledged by each, a cost that grows with
    // the class; a station's pulses show it is there.
    dds_qos_t* qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, kSchreibFrist);
    dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 256);
    dds_qset_durability(qos, DDS_DURABILITY_VOLATILE);
    dds_qset_ignorelocal(qos, DDS_IGNORELOCAL_PARTICIPANT);
    dds_qos_t* pulsQos = dds_create_qos();
    dds_qset_reliability(pulsQos, DDS_RELIABILITY_BEST_EFFORT, 0);
    dds_qset_history(pulsQos, DDS_HISTORY_KEEP_LAST, 1);
    dds_qset_durability(pulsQos, DDS_DURABILITY_VOLATILE);
    dds_qset_ignorelocal(pulsQos, DDS_IGNORELOCAL_PARTICIPANT);
    const dds_entity_t thema =
        dds_create_topic(innen->teilnehmer, &bitlauf_Pegelprobe_desc, kThema, qos, nullptr);
    // The reader's own topic carries the check that runs before the library
    // keeps a sample (the writer's must not: it would check what is sent).
    const dds_entity_t leseThema =
        dds_create_topic(innen->teilnehmer, &bitlauf_Pegelprobe_desc, kThema, qos, nullptr);
    if (leseThema >= 0) {
        dds_topic_filter filter{};
        filter.mode = DDS_TOPIC_FILTER_SAMPLE_SAMPLEINFO_ARG;
        filter.f.sample_sampleinfo_arg = &Innen::filter;
        filter.arg = innen.get();
        dds_set_topic_filter_extended(leseThema, &filter);
    }
    const dds_entity_t pulsThema =
        dds_create_topic(innen->teilnehmer, &bitlauf_Pegelprobe_desc, kPulsThema, pulsQos, nullptr);
    const dds_entity_t pulsLeseThema =
        dds_create_topic(innen->teilnehmer, &bitlauf_Pegelprobe_desc, kPulsThema, pulsQos, nullptr);
    if (pulsLeseThema >= 0) {
        dds_topic_filter filter{};
        filter.mode = DDS_TOPIC_FILTER_SAMPLE_SAMPLEINFO_ARG;
        filter.f.sample_sampleinfo_arg = &Innen::pulsFilter;
        filter.arg = innen.get();
        dds_set_topic_filter_extended(pulsLeseThema, &filter);
    }
    dds_qos_t* teil = dds_create_qos();
    dds_qset_partition1(teil, partition.c_str());
    const dds_entity_t verlag = dds_create_publisher(innen->teilnehmer, teil, nullptr);
    const dds_entity_t abo = dds_create_subscriber(innen->teilnehmer, teil, nullptr);
    dds_delete_qos(teil);
    if (thema < 0 || leseThema < 0 || pulsThema < 0 || pulsLeseThema < 0 || verlag < 0 || abo < 0) {
        dds_delete_qos(qos);
        dds_delete_qos(pulsQos);
        return scheitere(thema < 0           ? thema
                         : leseThema < 0     ? leseThema
                         : pulsThema < 0     ? pulsThema
                         : pulsLeseThema < 0 ? pulsLeseThema
                         : verlag < 0        ? verlag
                                             : abo,
                         "Thema");
    }
    if (!hoerer) {
        innen->schreiber = dds_create_writer(verlag, thema, qos, nullptr);
        innen->pulsgeber = dds_create_writer(verlag, pulsThema, pulsQos, nullptr);
    }
    {
        std::lock_guard<std::mutex> davor(pruefung());
    }
    innen->leser = dds_create_reader(abo, leseThema, qos, nullptr);
    innen->pulsleser = dds_create_reader(abo, pulsLeseThema, pulsQos, nullptr);
    const dds_return_t stoerung = innen->richteStoerungEin(verlag, abo, qos);
    dds_delete_qos(qos);
    dds_delete_qos(pulsQos);
    if (innen->schreiber < 0 || innen->leser < 0 || innen->pulsgeber < 0 || innen->pulsleser < 0)
        return scheitere(innen->schreiber < 0   ? innen->schreiber
                         : innen->leser < 0     ? innen->leser
                         : innen->pulsgeber < 0 ? innen->pulsgeber
                                                : innen->pulsleser,
                         "Endpunkt");
    if (stoerung < 0)
        return scheitere(stoerung, "Störung");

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
    dds_waitset_attach(innen->warten, innen->stoerDaten, 0);

    // A listener's own changes have nowhere to go.
    if (!hoerer)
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
    return FInnen->stationen.Verworfen();
}

std::uint64_t Netzbus::Verschoben() const
{
    return FInnen->stationen.Verschoben();
}

std::map<int, std::string> Netzbus::Herkunft() const
{
    return FInnen->stationen.Herkunft();
}

std::string Netzbus::Netz() const
{
    return FInnen->netz;
}

int Netzbus::Leser() const
{
    dds_publication_matched_status_t status{};
    return FInnen->schreiber > 0 &&
                   dds_get_publication_matched_status(FInnen->schreiber, &status) == DDS_RETCODE_OK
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

bool Netzbus::Stoere(Zeit von, Zeit bis)
{
    if (bis <= von || !FInnen->holeStoerquelle())
        return false;
    FInnen->schreibeStoerung(von, bis);
    return true;
}

bool Netzbus::Stoerherzschlag()
{
    if (!FInnen->holeStoerquelle())
        return false;
    FInnen->schreibeStoerherzschlag();
    return true;
}

int Netzbus::Stoerplatz() const
{
    const int eigener = FInnen->eigenerStoerplatz.load();
    return eigener >= 0 ? eigener : FInnen->stationen.Stoerplatz();
}

int Netzbus::Stoerplaetze() const
{
    return (FInnen->eigenerStoerplatz.load() >= 0 ? 1 : 0) +
           (FInnen->stationen.Stoerplatz() >= 0 ? 1 : 0);
}

std::uint64_t Netzbus::Station() const
{
    return FInnen->station;
}

void Netzbus::SendeRoh(const Netzprobe& probe)
{
    if (FInnen->schreiber <= 0)
        return;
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
