/*
 * Lists the system's IPv4 interfaces, names the interface of its default route, picks the
 * interface a network bus uses, and turns an interface into a network line of the form
 * "@net/prefix". Only listing and route lookup touch the system. On Windows both come from one
 * adapter buffer, and the route's interface is found by index. Elsewhere they come from getifaddrs
 * and /proc/net/route. The caller passes both results to WaehleSchnittstelle, which is plain logic
 * over the list. NetzVorgabelinie masks an entry's address with its prefix.
 */
#include "uSchnittstelle.h"

#include <cstdint>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// After the socket headers, which it needs.
#include <iphlpapi.h>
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
    // Ends are handled apart because shifting a 32-bit value by 32 is undefined; e.g. 24 gives ~0u
    // << 8 = 0xFFFFFF00.
    return praefix <= 0 ? 0u : praefix >= 32 ? ~0u : ~0u << (32 - praefix);
}

} // namespace

#ifdef _WIN32

namespace {

std::string utf8(const wchar_t* text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The length counts the terminating null, so 1 means an empty text and 0 a failed conversion.
    if (n <= 1)
        return {};
    std::string aus(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, aus.data(), n, nullptr, nullptr);
    // Drops the terminating null the conversion wrote.
    aus.resize(static_cast<std::size_t>(n - 1));
    return aus;
}

// The adapters with their IPv4 addresses, in a buffer the caller keeps; the
// list's size is not known before, so it is asked for until it fits.
std::vector<unsigned char> adapterliste()
{
    constexpr ULONG kFlags =
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG groesse = 16 * 1024;
    std::vector<unsigned char> puffer;
    // On ERROR_BUFFER_OVERFLOW the call writes the size it needs into groesse, and the next try
    // uses it; the list can grow between calls. Four overflows or any other error yield an empty
    // buffer.
    for (int versuch = 0; versuch < 4; ++versuch) {
        puffer.assign(groesse, 0);
        const ULONG r =
            GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                 reinterpret_cast<IP_ADAPTER_ADDRESSES*>(puffer.data()), &groesse);
        if (r == ERROR_SUCCESS)
            return puffer;
        if (r != ERROR_BUFFER_OVERFLOW)
            break;
    }
    return {};
}

} // namespace

std::vector<Netzschnittstelle> NetzschnittstellenDesSystems()
{
    std::vector<Netzschnittstelle> aus;
    std::vector<unsigned char> puffer = adapterliste();
    if (puffer.empty())
        return aus;
    for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(puffer.data()); a != nullptr;
         a = a->Next) {
        for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u != nullptr;
             u = u->Next) {
            // Each IPv4 address becomes its own entry, so an adapter with two addresses appears
            // twice under one name.
            if (u->Address.lpSockaddr == nullptr || u->Address.lpSockaddr->sa_family != AF_INET)
                continue;
            Netzschnittstelle s;
            s.name = utf8(a->FriendlyName);
            char text[INET_ADDRSTRLEN] = {};
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr);
            if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) == nullptr)
                continue;
            s.adresse = text;
            s.praefix = u->OnLinkPrefixLength;
            s.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
            // No separate running flag is read here; being up and able to multicast counts as fit.
            s.tauglich =
                a->OperStatus == IfOperStatusUp && (a->Flags & IP_ADAPTER_NO_MULTICAST) == 0;
            aus.push_back(s);
        }
    }
    return aus;
}

std::string StandardrouteDesSystems()
{
    // The interface the system would send to an address outside every local
    // network by: the default route's. Nothing is sent; 192.0.2.1 is an
    // address for documentation, never a host.
    DWORD index = 0;
    if (GetBestInterface(htonl(0xC0000201u), &index) != NO_ERROR)
        return {};
    std::vector<unsigned char> puffer = adapterliste();
    if (puffer.empty())
        return {};
    for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(puffer.data()); a != nullptr;
         a = a->Next)
        if (a->IfIndex == index)
            return utf8(a->FriendlyName);
    return {};
}

#else

std::vector<Netzschnittstelle> NetzschnittstellenDesSystems()
{
    std::vector<Netzschnittstelle> aus;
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
    // Safe to free here because name and address were copied into strings.
    freeifaddrs(liste);
    return aus;
}

std::string StandardrouteDesSystems()
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask …, hex fields.
    std::ifstream route("/proc/net/route");
    std::string zeile;
    // Skips the header line. A file that cannot be opened fails every read and yields "".
    std::getline(route, zeile);
    std::string beste;
    long besteMetrik = 0;
    while (std::getline(route, zeile)) {
        std::istringstream felder(zeile);
        std::string name, ziel, weg, maske;
        unsigned long flags = 0;
        long anzahl = 0, nutzung = 0, metrik = 0;
        // Flags are hexadecimal, and counts and metric are decimal; a line that does not parse is
        // skipped.
        if (!(felder >> name >> ziel >> weg >> std::hex >> flags >> std::dec >> anzahl >> nutzung >>
              metrik >> maske))
            continue;
        constexpr unsigned long kRouteAktiv = 0x1;
        if (ziel != "00000000" || maske != "00000000" || (flags & kRouteAktiv) == 0)
            continue;
        // The lowest metric wins, and on a tie the route listed first stays.
        if (beste.empty() || metrik < besteMetrik) {
            beste = name;
            besteMetrik = metrik;
        }
    }
    return beste;
}

#endif

std::optional<Netzschnittstelle> WaehleSchnittstelle(const std::vector<Netzschnittstelle>& liste,
                                                     const std::string& wunsch,
                                                     const std::string& route)
{
    // A wish is honoured even for a loopback or unfit interface, and a wish that matches nothing
    // never falls back to the route.
    if (!wunsch.empty()) {
        for (const Netzschnittstelle& s : liste)
            if (s.name == wunsch || s.adresse == wunsch)
                return s;
        return std::nullopt;
    }
    const auto passt = [](const Netzschnittstelle& s) { return s.tauglich && !s.loopback; };
    // The route's interface must also be fit and not loopback; otherwise the first such entry is
    // taken.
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
    // Rejects a text that is not a dotted IPv4 address and a prefix outside 0..32.
    if (inet_pton(AF_INET, s.adresse.c_str(), &a) != 1 || s.praefix < 0 || s.praefix > 32)
        return {};
    a.s_addr = htonl(ntohl(a.s_addr) & maske(s.praefix));
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &a, text, sizeof text) == nullptr)
        return {};
    return "@" + std::string(text) + "/" + std::to_string(s.praefix);
}

} // namespace station
