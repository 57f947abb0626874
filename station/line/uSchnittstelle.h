#pragma once
// Which network interface a network bus uses, and the default line of that
// interface's network. Apart from the network library: the choice is plain
// logic over the system's list, tested with lists of its own.

#include <optional>
#include <string>
#include <vector>

namespace station {

// An interface with an IPv4 address, as the system lists it.
struct Netzschnittstelle
{
    std::string name;
    std::string adresse; // dotted
    int praefix = 0;     // the netmask's length
    bool loopback = false;
    bool tauglich = false; // up, running, able to multicast
};
std::vector<Netzschnittstelle> NetzschnittstellenDesSystems();
// The interface of the (IPv4) default route with the lowest metric, "" when
// there is none.
std::string StandardrouteDesSystems();
// The interface a network bus uses: the one wunsch names (name or address;
// none when no interface has it), else the one of the default route route,
// else the first; of those only one that is fit and not loopback. None: the
// network library chooses.
std::optional<Netzschnittstelle> WaehleSchnittstelle(const std::vector<Netzschnittstelle>& liste,
                                                     const std::string& wunsch,
                                                     const std::string& route);
// The default line on the interface's network: "@" network address "/"
// prefix, e.g. "@10.1.5.0/24" ("" for an address that is none).
std::string NetzVorgabelinie(const Netzschnittstelle& schnittstelle);

} // namespace station
