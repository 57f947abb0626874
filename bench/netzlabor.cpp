/*
 * Builds the test network by forking holder processes that each sit in a new network namespace,
 * then configuring those namespaces from outside with ip and nft run through nsenter against the
 * holders' PIDs. Labor keeps the switch's holder in FSwitch and the PCs' holders in FRechner.
 * Aufbauen must run first, because Befehl, Zaehler, Mitschnitt and SetzeVerlust all reach a
 * namespace through those PIDs. The destructor kills the holders. Mitschnitt enters the switch's
 * namespace from a short-lived thread instead of through nsenter.
 */
#include "netzlabor.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace netzlabor {

namespace {

// A process in a network namespace of its own that only holds it, dying with
// us. -1 and errno set when the namespace cannot be made.
pid_t halter()
{
    // The child writes its unshare result into this pipe, 0 or an errno, so the parent returns
    // only once the namespace exists or it knows why it does not.
    int meldung[2];
    if (pipe2(meldung, O_CLOEXEC) != 0)
        return -1;
    const pid_t eltern = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(meldung[0]);
        close(meldung[1]);
        return -1;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // PR_SET_PDEATHSIG only covers a parent death from now on; if the parent already died
        // after the fork, the parent PID differs and the child quits instead of lingering.
        if (getppid() != eltern)
            _exit(1);
        // errno is captured at once, before write can change it.
        int fehler = unshare(CLONE_NEWNET) == 0 ? 0 : errno;
        [[maybe_unused]] const ssize_t n = write(meldung[1], &fehler, sizeof fehler);
        if (fehler != 0)
            _exit(1);
        close(meldung[1]);
        // The process exists only to keep the namespace alive until beende kills it.
        for (;;)
            pause();
    }
    close(meldung[1]);
    int fehler = EIO;
    // A short read, such as 0 bytes when the child quit before writing and both write ends are
    // closed, counts as EIO.
    if (read(meldung[0], &fehler, sizeof fehler) != static_cast<ssize_t>(sizeof fehler))
        fehler = EIO;
    close(meldung[0]);
    if (fehler != 0) {
        // On failure the child has exited by itself, so this reaps it.
        waitpid(pid, nullptr, 0);
        errno = fehler;
        return -1;
    }
    return pid;
}

void beende(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        // The wait reaps the holder so that no zombie stays behind.
        waitpid(pid, nullptr, 0);
    }
}

// Runs a command in the network namespace of `in`, `eingabe` on its stdin.
// Empty on success, else the command and what it said.
std::string fuehreAus(pid_t in, const std::vector<std::string>& befehl,
                      const std::string& eingabe = {})
{
    // nsenter -t PID -n runs the command in that process's network namespace.
    std::vector<std::string> args{"nsenter", "-t", std::to_string(in), "-n"};
    args.insert(args.end(), befehl.begin(), befehl.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int ein[2], aus[2];
    if (pipe2(ein, O_CLOEXEC) != 0)
        return "pipe: " + std::string(std::strerror(errno));
    if (pipe2(aus, O_CLOEXEC) != 0) {
        close(ein[0]);
        close(ein[1]);
        return "pipe: " + std::string(std::strerror(errno));
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // stdout and stderr share one pipe, so an error message carries everything the command
        // printed.
        dup2(ein[0], STDIN_FILENO);
        dup2(aus[1], STDOUT_FILENO);
        dup2(aus[1], STDERR_FILENO);
        execvp(argv[0], argv.data());
        // 127 when exec fails; it is told apart from a command's own failure further down.
        _exit(127);
    }
    close(ein[0]);
    // The parent drops its copies of the child's ends, so the read loop sees end of file once the
    // child exits.
    close(aus[1]);
    // The input is a few lines: it fits the pipe before anything is read.
    for (std::size_t fort = 0; fort < eingabe.size();) {
        const ssize_t n = write(ein[1], eingabe.data() + fort, eingabe.size() - fort);
        if (n <= 0)
            break;
        fort += static_cast<std::size_t>(n);
    }
    // Closing stdin ends the input of commands that read it, such as ip -batch - and nft -f -.
    close(ein[1]);
    std::string ausgabe;
    char puffer[1024];
    for (ssize_t n; (n = read(aus[0], puffer, sizeof puffer)) > 0;)
        ausgabe.append(puffer, static_cast<std::size_t>(n));
    close(aus[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return "cannot start nsenter";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    // The message names the command without the nsenter prefix, e.g. "ip -batch -: " followed by
    // its output.
    std::string zeile;
    for (const std::string& a : befehl)
        zeile += (zeile.empty() ? "" : " ") + a;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && ausgabe.empty())
        ausgabe = "not found";
    return zeile + ": " + ausgabe;
}

std::string verlustRegeln(double prozent)
{
    // Per mille of frames dropped, e.g. 2.5 % gives 25, and numgen random mod 1000 < 25 drops 25
    // of every 1000; out-of-range input is clamped, so 150 % drops every frame, and 0.04 % rounds
    // to 0.
    const long promille = std::lround(std::clamp(prozent, 0.0, 100.0) * 10.0);
    // Flooded frames pass the forward hook once per port: each receiver
    // loses its own share.
    return "flush ruleset\n"
           "table bridge verlust {\n"
           "  chain weiter {\n"
           "    type filter hook forward priority 0; policy accept;\n"
           "    numgen random mod 1000 < " +
           std::to_string(promille) +
           " counter drop\n"
           "  }\n"
           "}\n";
}

} // namespace

void StirbMitEltern()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

Labor::~Labor()
{
    // The PCs' holders go first, then the switch's.
    for (const pid_t p : FRechner)
        beende(p);
    beende(FSwitch);
}

std::string Labor::Aufbauen(int rechner, double verlustProzent)
{
    if (geteuid() != 0)
        return "needs root (network namespaces, bridge, nftables)";
    // The bridge floods multicast to every port because snooping is off, and with forward_delay 0
    // its ports forward as soon as they are up.
    FSwitch = halter();
    if (FSwitch < 0)
        return "cannot make a network namespace: " + std::string(std::strerror(errno));
    std::string f =
        fuehreAus(FSwitch, {"ip", "-batch", "-"},
                  "link add br0 type bridge mcast_snooping 0 forward_delay 0\nlink set br0 up\n");
    if (!f.empty())
        return f;
    for (int i = 0; i < rechner; ++i) {
        const pid_t p = halter();
        if (p < 0)
            return "cannot make a network namespace: " + std::string(std::strerror(errno));
        // Kept before the port is configured, so the destructor also removes a PC whose setup
        // failed halfway.
        FRechner.push_back(p);
        const std::string port = "p" + std::to_string(i + 1);
        // A veth pair: pN (1-based) joins br0 in the switch, and its peer is moved into the PC's
        // namespace as eth0.
        f = fuehreAus(FSwitch, {"ip", "-batch", "-"},
                      "link add " + port + " type veth peer name " + kSchnittstelle + " netns " +
                          std::to_string(p) + "\nlink set " + port + " master br0 up\n");
        if (!f.empty())
            return f;
        f = fuehreAus(p, {"ip", "-batch", "-"},
                      "addr add " + Adresse(i) + "/24 dev " + kSchnittstelle + "\nlink set " +
                          kSchnittstelle + " up\nlink set lo up\n");
        if (!f.empty())
            return f;
    }
    // The loss rules go in last, after every port exists.
    f = fuehreAus(FSwitch, {"nft", "-f", "-"}, verlustRegeln(verlustProzent));
    if (!f.empty())
        return f;
    return {};
}

bool Labor::SetzeVerlust(double verlustProzent)
{
    // Only after Aufbauen has made the switch; "flush ruleset" replaces the old table, so each
    // call sets the share rather than adding one.
    return FSwitch > 0 &&
           fuehreAus(FSwitch, {"nft", "-f", "-"}, verlustRegeln(verlustProzent)).empty();
}

std::vector<std::string> Labor::Befehl(int rechner, long versatzSekunden,
                                       const std::vector<std::string>& programm) const
{
    std::vector<std::string> b{"nsenter",
                               "-t",
                               std::to_string(FRechner.at(static_cast<std::size_t>(rechner))),
                               "-n",
                               "unshare",
                               "--time",
                               "--pid",
                               "--monotonic=" + std::to_string(versatzSekunden),
                               "--kill-child",
                               "--"};
    b.insert(b.end(), programm.begin(), programm.end());
    return b;
}

Verkehr Labor::Zaehler(int rechner) const
{
    Verkehr v;
    const std::string pfad =
        "/proc/" + std::to_string(FRechner.at(static_cast<std::size_t>(rechner))) + "/net/dev";
    FILE* f = std::fopen(pfad.c_str(), "r");
    if (f == nullptr)
        return v;
    char zeile[512];
    const std::string name = std::string(kSchnittstelle) + ":";
    while (std::fgets(zeile, sizeof zeile, f) != nullptr) {
        const char* z = zeile;
        // Interface names are right-aligned with leading spaces.
        while (*z == ' ')
            ++z;
        if (std::strncmp(z, name.c_str(), name.size()) != 0)
            continue;
        unsigned long long w[16] = {};
        if (std::sscanf(z + name.size(),
                        "%llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu "
                        "%llu %llu",
                        &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &w[8], &w[9],
                        &w[10], &w[11], &w[12], &w[13], &w[14], &w[15]) == 16) {
            // Fields 0 and 1 are received bytes and packets, and 8 and 9 are sent ones; a missing
            // file or line leaves all zeros.
            v.bytesEin = w[0];
            v.paketeEin = w[1];
            v.bytesAus = w[8];
            v.paketeAus = w[9];
        }
        break;
    }
    std::fclose(f);
    return v;
}

int Labor::Mitschnitt(std::vector<int>& ports, std::string& fehler) const
{
    // Made in a thread of its own that enters the switch's namespace: a
    // socket stays in the namespace it was made in, the thread and the rest
    // of this process stay where they were.
    int fd = -1;
    std::thread faden([&] {
        const std::string pfad = "/proc/" + std::to_string(FSwitch) + "/ns/net";
        const int ns = open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
            fehler = "setns: " + std::string(std::strerror(errno));
            if (ns >= 0)
                close(ns);
            return;
        }
        close(ns);
        fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
        if (fd < 0) {
            fehler = "socket: " + std::string(std::strerror(errno));
            return;
        }
        int groesse = 16 << 20;
        // The result is ignored, so the socket keeps its default buffer if the forced size is
        // refused.
        setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &groesse, sizeof groesse);
        ports.clear();
        // if_nametoindex looks in the switch's namespace because this thread is in it; it yields 0
        // for an unknown port.
        for (std::size_t i = 0; i < FRechner.size(); ++i)
            ports.push_back(
                static_cast<int>(if_nametoindex(("p" + std::to_string(i + 1)).c_str())));
    });
    // After the join, fd, fehler and ports hold what the thread set.
    faden.join();
    return fd;
}

std::string Labor::Adresse(int rechner)
{
    // PC numbers are 0-based, so PC 0 is 10.200.0.1.
    return "10.200.0." + std::to_string(rechner + 1);
}

} // namespace netzlabor
