#include "uSchnittstelle.h"

#include <cstdint>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

namespace station {
namespace {

std::uint32_t maske(int praefix)
{
    return praefix <= 0 ? 0u : praefix >= 32 ? ~0u : ~0u << (32 - praefix);
}

} // namespace

std::vector<Netzschnittstelle> NetzschnittstellenDesSystems()
{
    std::vector<Netzschnittstelle> aus;
#ifndef _WIN32
    ifaddrs* liste = nullptr;
    if (getifaddrs(&liste) != 0)
        return aus;
    for (const ifaddrs* a = liste; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET ||
            a->ifa_netmask == nullptr)
            continue;
        Netzschnittstelle s;
        s.name = a->ifa_name;
        char text[INET_ADDRSTRLEN] = {};
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) == nullptr)
            continue;
        s.adresse = text;
        const auto* m = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask);
        s.praefix = __builtin_popcount(ntohl(m->sin_addr.s_addr));
        s.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        constexpr unsigned kNoetig = IFF_UP | IFF_RUNNING | IFF_MULTICAST;
        s.tauglich = (a->ifa_flags & kNoetig) == kNoetig;
        aus.push_back(s);
    }
    freeifaddrs(liste);
#endif
    return aus;
}

std::string StandardrouteDesSystems()
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask …, hex fields.
    std::ifstream route("/proc/net/route");
    std::string zeile;
    std::getline(route, zeile);
    std::string beste;
    long besteMetrik = 0;
    while (std::getline(route, zeile)) {
        std::istringstream felder(zeile);
        std::string name, ziel, weg, maske;
        unsigned long flags = 0;
        long anzahl = 0, nutzung = 0, metrik = 0;
        if (!(felder >> name >> ziel >> weg >> std::hex >> flags >> std::dec >> anzahl >> nutzung >>
              metrik >> maske))
            continue;
        constexpr unsigned long kRouteAktiv = 0x1;
        if (ziel != "00000000" || maske != "00000000" || (flags & kRouteAktiv) == 0)
            continue;
        if (beste.empty() || metrik < besteMetrik) {
            beste = name;
            besteMetrik = metrik;
        }
    }
    return beste;
}

std::optional<Netzschnittstelle> WaehleSchnittstelle(const std::vector<Netzschnittstelle>& liste,
                                                     const std::string& wunsch,
                                                     const std::string& route)
{
    if (!wunsch.empty()) {
        for (const Netzschnittstelle& s : liste)
            if (s.name == wunsch || s.adresse == wunsch)
                return s;
        return std::nullopt;
    }
    const auto passt = [](const Netzschnittstelle& s) { return s.tauglich && !s.loopback; };
    for (const Netzschnittstelle& s : liste)
        if (passt(s) && s.name == route)
            return s;
    for (const Netzschnittstelle& s : liste)
        if (passt(s))
            return s;
    return std::nullopt;
}

std::string NetzVorgabelinie(const Netzschnittstelle& s)
{
    in_addr a{};
    if (inet_pton(AF_INET, s.adresse.c_str(), &a) != 1 || s.praefix < 0 || s.praefix > 32)
        return {};
    a.s_addr = htonl(ntohl(a.s_addr) & maske(s.praefix));
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &a, text, sizeof text) == nullptr)
        return {};
    return "@" + std::string(text) + "/" + std::to_string(s.praefix);
}

} // namespace station
