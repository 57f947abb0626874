#pragma once
// A test network of PCs on one switch, made of network namespaces, for tests
// and benchmarks that run stations on different "PCs" of one machine.
//
// Each PC is a network namespace with an interface eth0 (10.200.0.N/24, N
// from 1) and loopback; the switch is a bridge in a namespace of its own that
// floods multicast to every port and drops a chosen share of the frames it
// forwards, for each receiving port on its own. Programs are started on a PC
// in a time namespace of their own, with the PC's monotonic clock offset.
//
// Nothing is named outside the namespaces, so runs side by side never meet,
// and nothing outlives the run: every namespace is held by a process that
// dies with the process that built the network (even when that one is
// killed), and with the last of them the interfaces and rules are gone.
// Needs root (or CAP_SYS_ADMIN and CAP_NET_ADMIN), ip, nft, nsenter, unshare.

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace netzlabor {

// An interface's counters since it was made.
struct Verkehr
{
    std::uint64_t bytesEin = 0, paketeEin = 0, bytesAus = 0, paketeAus = 0;
};

class Labor
{
public:
    Labor() = default;
    Labor(const Labor&) = delete;
    Labor& operator=(const Labor&) = delete;
    // Takes the network down.
    ~Labor();

    // Builds the switch and `rechner` PCs; the switch drops `verlustProzent`
    // of the frames (0 to 100, in steps of 0.1). Call it once. Empty when
    // the network is up, else why it cannot be made (for a skip message).
    std::string Aufbauen(int rechner, double verlustProzent);

    // Changes the share of frames the switch drops. false if it failed.
    bool SetzeVerlust(double verlustProzent);

    int Rechner() const { return static_cast<int>(FRechner.size()); }

    // The command line that runs `programm` (path and arguments) on PC
    // `rechner` (0-based) with its monotonic clock `versatzSekunden` ahead of
    // the machine's, in a PID namespace of its own: killing the process
    // started by it kills the program and all it started.
    std::vector<std::string> Befehl(int rechner, long versatzSekunden,
                                    const std::vector<std::string>& programm) const;

    // The counters of a PC's eth0.
    Verkehr Zaehler(int rechner) const;

    // A raw socket on the switch that sees every frame on its ports: a PC's
    // frames as they come in (sll_pkttype other than PACKET_OUTGOING) and
    // its copies as they go out to it (PACKET_OUTGOING), with the port in
    // sll_ifindex; ports[i] is PC i's port's index. -1 and why in fehler
    // when it cannot be made.
    int Mitschnitt(std::vector<int>& ports, std::string& fehler) const;

    // The PC's address on the network.
    static std::string Adresse(int rechner);

    // The PCs' interface, for binding a program to it.
    static constexpr const char* kSchnittstelle = "eth0";

private:
    pid_t FSwitch = -1;
    std::vector<pid_t> FRechner;
};

// For the child between fork and exec: SIGKILL when the parent ends, so that
// nothing a run started outlives it.
void StirbMitEltern();

} // namespace netzlabor
