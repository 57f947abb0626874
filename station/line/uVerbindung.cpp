/*
 * Turns plain facts about a port's open attempt into the text of the connection line, sorts open
 * error codes into problems a user can act on, and answers whether a network bus has a network to
 * use. VerbindungsText names the target through wasOffen and words each Verbindungsproblem that
 * ProblemAusFehler derives from an error code. NetzVorhanden asks a question a test can set
 * through setNetzPruefung. That question is the only shared state and is read and written under
 * gPruefungSperre; without one, the system's interfaces decide.
 */
#include "uVerbindung.h"

#include "uSchnittstelle.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#endif

namespace station {
namespace {

// "sim" and "netz" get fixed names, and their ":NAME" forms quote the part after the colon
// ("sim:klasse" gives mid(4) = "klasse"). Any other target, such as a device path, is shown as
// given.
QString wasOffen(const QString& ziel)
{
    if (ziel == QLatin1String("sim"))
        return QStringLiteral("virtueller Bus");
    if (ziel.startsWith(QLatin1String("sim:")))
        return QStringLiteral("virtueller Bus „%1“").arg(ziel.mid(4));
    if (ziel == QLatin1String("netz"))
        return QStringLiteral("Netz-Bus");
    if (ziel.startsWith(QLatin1String("netz:")))
        return QStringLiteral("Netz-Bus „%1“").arg(ziel.mid(5));
    return ziel;
}

// Guards gPruefung, which setNetzPruefung may change from another thread while NetzVorhanden reads
// it.
std::mutex gPruefungSperre;
std::function<bool()> gPruefung;

bool systemHatNetz()
{
#ifdef _WIN32
    const std::vector<Netzschnittstelle> liste = NetzschnittstellenDesSystems();
    // Loopback is always listed: an empty list means the system did not say.
    return liste.empty() || std::any_of(liste.begin(), liste.end(), [](const Netzschnittstelle& s) {
               return s.tauglich && !s.loopback;
           });
#else
    // If the interface list cannot be had, the answer is yes, so a missing list never keeps the
    // bus from trying.
    ifaddrs* liste = nullptr;
    if (getifaddrs(&liste) != 0)
        return true; // not known: let the bus try
    bool gefunden = false;
    constexpr unsigned kNoetig = IFF_UP | IFF_RUNNING | IFF_MULTICAST;
    for (const ifaddrs* a = liste; a != nullptr && !gefunden; a = a->ifa_next) {
        if (a->ifa_addr == nullptr ||
            (a->ifa_addr->sa_family != AF_INET && a->ifa_addr->sa_family != AF_INET6))
            continue;
        // An interface counts only if it has an IPv4 or IPv6 address and is up, running, able to
        // multicast and not loopback; a loopback with all three flags still fails. The loop stops
        // at the first one that counts.
        gefunden = (a->ifa_flags & kNoetig) == kNoetig && (a->ifa_flags & IFF_LOOPBACK) == 0;
    }
    freeifaddrs(liste);
    return gefunden;
#endif
}

} // namespace

QString VerbindungsText(const TVerbindung& v)
{
    // Port 1 gives "Com1: " and port 0 gives "Sim-Bus: ". With no target the text carries no
    // prefix at all.
    const QString anfang =
        v.port > 0 ? QStringLiteral("Com%1: ").arg(v.port) : QStringLiteral("Sim-Bus: ");
    if (v.ziel.isEmpty())
        return QStringLiteral("keine Leitung geöffnet");
    QString was = wasOffen(v.ziel);
    // The default line is the network's: which one tells rooms apart.
    if (v.ziel == QLatin1String("netz") && !v.netz.isEmpty())
        was += QStringLiteral(" (%1)").arg(v.netz);
    QString text;
    switch (v.problem) {
    case Verbindungsproblem::Keins:
        text = was;
        // "Kein Netz" wins over the station count. A count of -1 (not known) or 0 adds nothing.
        if (v.ohneNetz)
            text += QStringLiteral(" – kein Netz – die Station hört nur sich selbst");
        else if (v.stationen == 1)
            text += QStringLiteral(" – 1 Station");
        else if (v.stationen > 1)
            text += QStringLiteral(" – %1 Stationen").arg(v.stationen);
        if (v.wiederImNetz && !v.ohneNetz)
            text += QStringLiteral(" – wieder im Netz");
        // This case returns early, so the "es gilt weiter" note is added only after a failure.
        return anfang + text;
    case Verbindungsproblem::Fehlt:
        text = QStringLiteral("%1 ist nicht vorhanden").arg(was);
        break;
    case Verbindungsproblem::OhneUart:
        text = QStringLiteral("%1 ist nicht vorhanden (keine serielle Schnittstelle dahinter)")
                   .arg(was);
        break;
    case Verbindungsproblem::KeinZugriff:
#ifdef _WIN32
        text = QStringLiteral("kein Zugriff auf %1").arg(was);
#else
        text = QStringLiteral("kein Zugriff auf %1 – Benutzer in die Gruppe dialout aufnehmen")
                   .arg(was);
#endif
        break;
    case Verbindungsproblem::Belegt:
        text = QStringLiteral("%1 ist belegt – ein anderes Programm nutzt es").arg(was);
        break;
    case Verbindungsproblem::KeinSeriell:
        text = QStringLiteral("%1 ist keine serielle Schnittstelle").arg(was);
        break;
    case Verbindungsproblem::Anderes:
        text =
            v.fehler != 0
                ? QStringLiteral("%1 lässt sich nicht öffnen (Fehler: %2)").arg(was).arg(v.fehler)
                : QStringLiteral("%1 lässt sich nicht öffnen").arg(was);
        break;
    }
    if (!v.bleibt.isEmpty())
        text += QStringLiteral("; es gilt weiter: %1").arg(wasOffen(v.bleibt));
    return anfang + text;
}

Verbindungsproblem ProblemAusFehler(long fehler)
{
    if (fehler == 0)
        return Verbindungsproblem::Keins;
    // This is checked before the switch because its code (ENODEV or ERROR_DEV_NOT_EXIST) is in no
    // case there and would otherwise count as Anderes.
    if (fehler == FehlerOhneUart())
        return Verbindungsproblem::OhneUart;
#ifdef _WIN32
    switch (fehler) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return Verbindungsproblem::Fehlt;
    case ERROR_ACCESS_DENIED: // a port another program holds answers so
    case ERROR_SHARING_VIOLATION:
        return Verbindungsproblem::Belegt;
    default:
        return Verbindungsproblem::Anderes;
    }
#else
    switch (fehler) {
    case ENOENT:
    case ENXIO:
        return Verbindungsproblem::Fehlt;
    case EACCES:
    case EPERM:
        return Verbindungsproblem::KeinZugriff;
    case EBUSY:
        return Verbindungsproblem::Belegt;
    case ENOTTY:
        return Verbindungsproblem::KeinSeriell;
    default:
        return Verbindungsproblem::Anderes;
    }
#endif
}

long FehlerOhneUart()
{
#ifdef _WIN32
    return ERROR_DEV_NOT_EXIST;
#else
    return ENODEV;
#endif
}

bool NetzVorhanden()
{
    // The function is copied under the lock and called outside it. A slow check then blocks no
    // writer, and a check that calls setNetzPruefung does not lock the non-recursive mutex twice.
    std::function<bool()> pruefung;
    {
        const std::lock_guard sperre(gPruefungSperre);
        pruefung = gPruefung;
    }
    return pruefung ? pruefung() : systemHatNetz();
}

void setNetzPruefung(std::function<bool()> pruefung)
{
    const std::lock_guard sperre(gPruefungSperre);
    gPruefung = std::move(pruefung);
}

} // namespace station
