// Runs a command on every PC of a test network (netzlabor.h) and takes the
// network down when they have ended, or when this program is stopped.
//
//   netzlabor [--pcs N] [--loss PERCENT] [--clocks S,S,...] -- COMMAND...
//
// Each PC runs COMMAND with NETZLABOR_PC (0-based), NETZLABOR_ADRESSE and
// NETZLABOR_SCHNITTSTELLE set, its monotonic clock ahead by its entry in
// --clocks (default 0 for all). Prints each PC's traffic at the end; exits
// with the first failing command's status.
//
// For example, Cyclone's ddsperf between two PCs an hour apart, 2 % lost
// (tools/netzlabor-ddsperf.sh):
//   netzlabor --pcs 2 --loss 2 --clocks 0,3600 -- sh -c '...ddsperf...'

#include "netzlabor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    int rechner = 2;
    double verlust = 0;
    std::vector<long> uhren;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--pcs" && i + 1 < argc) {
            rechner = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--loss" && i + 1 < argc) {
            verlust = std::atof(argv[++i]);
        } else if (a == "--clocks" && i + 1 < argc) {
            for (char* z = argv[++i]; *z != '\0';) {
                char* ende = nullptr;
                uhren.push_back(std::strtol(z, &ende, 10));
                z = *ende == ',' ? ende + 1 : ende;
                if (ende == z && *z != '\0')
                    break;
            }
        } else if (a == "--") {
            ++i;
            break;
        } else {
            break;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr,
                     "usage: %s [--pcs N] [--loss PERCENT] [--clocks S,S,...] -- COMMAND...\n",
                     argv[0]);
        return 2;
    }
    const std::vector<std::string> programm(argv + i, argv + argc);

    netzlabor::Labor labor;
    if (const std::string f = labor.Aufbauen(rechner, verlust); !f.empty()) {
        std::fprintf(stderr, "netzlabor: %s\n", f.c_str());
        return 77;
    }
    std::vector<pid_t> kinder;
    for (int r = 0; r < rechner; ++r) {
        const long versatz =
            r < static_cast<int>(uhren.size()) ? uhren[static_cast<std::size_t>(r)] : 0;
        std::vector<std::string> b = labor.Befehl(r, versatz, programm);
        std::vector<char*> av;
        for (std::string& s : b)
            av.push_back(s.data());
        av.push_back(nullptr);
        const pid_t p = fork();
        if (p == 0) {
            netzlabor::StirbMitEltern();
            setenv("NETZLABOR_PC", std::to_string(r).c_str(), 1);
            setenv("NETZLABOR_ADRESSE", netzlabor::Labor::Adresse(r).c_str(), 1);
            setenv("NETZLABOR_SCHNITTSTELLE", netzlabor::Labor::kSchnittstelle, 1);
            execvp(av[0], av.data());
            _exit(127);
        }
        kinder.push_back(p);
    }
    int ergebnis = 0;
    for (const pid_t p : kinder) {
        int status = 0;
        waitpid(p, &status, 0);
        const int e = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (ergebnis == 0)
            ergebnis = e;
    }
    for (int r = 0; r < rechner; ++r) {
        const netzlabor::Verkehr v = labor.Zaehler(r);
        std::printf("pc %d %s: in %llu bytes %llu packets, out %llu bytes %llu packets\n", r,
                    netzlabor::Labor::Adresse(r).c_str(),
                    static_cast<unsigned long long>(v.bytesEin),
                    static_cast<unsigned long long>(v.paketeEin),
                    static_cast<unsigned long long>(v.bytesAus),
                    static_cast<unsigned long long>(v.paketeAus));
    }
    return ergebnis;
}
