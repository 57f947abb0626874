// The virtual bus between two processes, without Qt: for a Windows build
// under Wine before a cross-built Qt is at hand (and the same on Linux).
//
//   bus-probe            runs every check, starting itself as the other station
//   bus-probe kind NAME  the other station (internal)
//
// Prints one line per check and "N passed, N failed"; exits 1 on a failure.

#include "uAufzeichnung.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <sddl.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

using namespace station;

namespace {

int gBestanden = 0;
int gFehler = 0;

void pruefe(bool ok, const char* was, const std::string& mehr = {})
{
    std::printf("%s: %s%s%s\n", ok ? "PASS" : "FAIL", was, mehr.empty() ? "" : " - ", mehr.c_str());
    std::fflush(stdout);
    (ok ? gBestanden : gFehler)++;
}

std::string ms(Zeit t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(t) / kMs);
    return text;
}

#ifdef _WIN32
using Prozess = HANDLE;
Prozess starte(const char* selbst, const std::string& rolle, const std::string& name)
{
    std::string zeile = std::string("\"") + selbst + "\" " + rolle + " " + name;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, zeile.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}
int warte(Prozess p)
{
    WaitForSingleObject(p, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(p, &code);
    CloseHandle(p);
    return static_cast<int>(code);
}
void stirbHart()
{
    TerminateProcess(GetCurrentProcess(), 3);
}
#else
using Prozess = pid_t;
Prozess starte(const char* selbst, const std::string& rolle, const std::string& name)
{
    pid_t pid = 0;
    std::string a0 = selbst, a1 = rolle, a2 = name;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    return posix_spawn(&pid, selbst, nullptr, nullptr, argv, environ) == 0 ? pid : 0;
}
int warte(Prozess p)
{
    int status = 0;
    waitpid(p, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
void stirbHart()
{
    _exit(3);
}
#endif

// The other station. "takt": on for 50 ms, off, then waits on the line for
// the parent's answer and reports how late it woke. "tot": drives the line
// on and dies without leaving it.
int kind(const std::string& rolle, const std::string& name)
{
    std::unique_ptr<Bus> bus;
    if (const int f = Bus::Oeffne(name, bus); f != 0) {
        std::printf("child: open failed %d\n", f);
        return 2;
    }
    if (rolle == "tot") {
        bus->Setze(jetzt(), true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stirbHart();
    }
    // Waits until the parent has entered its answer (the line on from a
    // later instant than this station's pulse).
    const Zeit t0 = jetzt();
    bus->Setze(t0, true);
    bus->Setze(t0 + 50 * kMs, false);
    Zeit aufgewacht = 0;
    for (int i = 0; i < 100; ++i) {
        bus->WarteAufWechsel(
            2000 * kMs, [&] { return bus->NaechsteAenderung(t0 + 50 * kMs) < 0; }, nullptr);
        aufgewacht = jetzt();
        if (bus->NaechsteAenderung(t0 + 50 * kMs) >= 0)
            break;
    }
    const Zeit antwort = bus->NaechsteAenderung(t0 + 50 * kMs);
    if (antwort < 0)
        return 4;
    // The parent entered its answer at the instant it names: how long after
    // that this process woke.
    std::printf("child: woke %s after the parent's entry\n", ms(aufgewacht - antwort).c_str());
    std::fflush(stdout);
    return aufgewacht - antwort < 500 * kMs ? 0 : 5;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3)
        return kind(argv[1], argv[2]);

    const std::string name = "probe-" + std::to_string(
#ifdef _WIN32
                                            GetCurrentProcessId()
#else
                                            getpid()
#endif
                                        );
    pruefe(busObjektName(name).find("bitlauf-linie-") != std::string::npos, "object name",
           busObjektName(name));

    std::unique_ptr<Bus> bus;
    int f = Bus::Oeffne(name, bus);
    pruefe(f == 0, "open creates the bus", "code " + std::to_string(f));
    if (f != 0)
        return 1;
    {
        // A second station of the same process: the existing objects pass the
        // owner check and it gets its own slot.
        std::unique_ptr<Bus> zweiter;
        f = Bus::Oeffne(name, zweiter);
        pruefe(f == 0 && zweiter && zweiter->Slot() != bus->Slot(), "second open joins",
               "code " + std::to_string(f));
        if (zweiter) {
            const Zeit t = jetzt();
            zweiter->Setze(t, true);
            zweiter->Setze(t + 3 * kMs, false);
            pruefe(bus->PegelBei(t + kMs) && !bus->PegelBei(t + 4 * kMs),
                   "level seen through another view");
        }
    }

    // A wait on a private word ends at once when woken from another thread.
    {
        std::uint32_t wort = 0;
        std::atomic<bool> halt{false};
        std::atomic<Zeit> ende{0};
        std::thread schlaefer([&] {
            schlafeBis(
                wort, jetzt() + 5000 * kMs, [&] { return halt.load(); }, false);
            ende.store(jetzt());
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Zeit geweckt = jetzt();
        halt.store(true);
        wortWecke(wort, false);
        schlaefer.join();
        pruefe(ende.load() - geweckt < 100 * kMs, "private word wakes a sleeper",
               ms(ende.load() - geweckt));
    }
    // Wecke cuts a bus wait short within the process.
    {
        std::atomic<bool> halt{false};
        std::atomic<Zeit> ende{0};
        std::thread schlaefer([&] {
            bus->SchlafeBis(jetzt() + 5000 * kMs, [&] { return halt.load(); });
            ende.store(jetzt());
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Zeit geweckt = jetzt();
        halt.store(true);
        bus->Wecke();
        schlaefer.join();
        pruefe(ende.load() - geweckt < 100 * kMs, "Wecke ends a bus wait",
               ms(ende.load() - geweckt));
    }
    // A private record (a network bus's): an entry into a remote slot from
    // another thread wakes a waiter at once, and no owner check frees the
    // record's slots.
    {
        std::unique_ptr<Bus> privat = Bus::Privat(130 * kMs);
        const int platz = privat->BelegeFremd();
        const Zeit start = jetzt();
        std::atomic<Zeit> ende{0};
        std::thread waechter([&] {
            privat->WarteAufWechsel(
                5000 * kMs, [&] { return privat->NaechsteAenderung(start) < 0; }, nullptr);
            ende.store(jetzt());
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Zeit gesetzt = jetzt();
        privat->SetzeFremd(platz, gesetzt, true);
        waechter.join();
        pruefe(platz > 0 && ende.load() - gesetzt < 100 * kMs,
               "remote entry wakes a private record's waiter", ms(ende.load() - gesetzt));
        privat->Setze(jetzt(), true);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const int befreit = privat->RaeumeTote();
        privat->GibFremdFrei(platz, jetzt());
        privat->Setze(jetzt(), false);
        pruefe(befreit == 0 && !privat->PegelBei(jetzt() + kMs), "private record keeps its slots",
               std::to_string(befreit) + " freed");
    }
    // Timed sleep precision (the timer resolution decides on Windows).
    {
        std::uint32_t wort = 0;
        Zeit schlimmst = 0;
        for (int i = 0; i < 50; ++i) {
            const Zeit bis = jetzt() + 2 * kMs;
            schlafeBis(wort, bis, nullptr, true);
            schlimmst = std::max(schlimmst, jetzt() - bis);
        }
        pruefe(true, "precise sleep of 2 ms, latest wake", ms(schlimmst));
    }

    // Two processes: the child's pulse is seen here, this answer there.
    const Zeit vorher = jetzt();
    Prozess p = starte(argv[0], "takt", name);
    pruefe(p != Prozess{}, "child started");
    Zeit puls = -1;
    for (int i = 0; i < 200 && puls < 0; ++i) {
        bus->WarteAufWechsel(
            100 * kMs, [&] { return bus->NaechsteAenderung(vorher) < 0; }, nullptr);
        puls = bus->NaechsteAenderung(vorher);
    }
    pruefe(puls > 0, "child's entry woke this process");
    if (puls > 0) {
        // Read once the record is final.
        while (bus->Horizont() < puls + 60 * kMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<Flanke> flanken;
        const bool anfang = bus->Verlauf(puls - kMs, puls + 60 * kMs, flanken);
        std::string gesehen = anfang ? "on" : "off";
        for (const Flanke& f : flanken)
            gesehen += (f.pegel ? ", on at +" : ", off at +") + ms(f.zeit - puls);
        pruefe(!anfang && flanken.size() == 2 && flanken[0].zeit == puls && flanken[0].pegel &&
                   flanken[1].zeit == puls + 50 * kMs && !flanken[1].pegel,
               "child's 50 ms pulse on the line", gesehen);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bus->Setze(jetzt(), true);
    bus->Setze(jetzt() + kMs, false);
    pruefe(warte(p) == 0, "this entry woke the child");

    // A station that dies while driving the line on is cleared.
    p = starte(argv[0], "tot", name);
    const int code = warte(p);
    pruefe(code == 3, "dying child ended", "exit " + std::to_string(code));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pruefe(bus->PegelBei(jetzt()), "dead station's level still on");
    const int befreit = bus->RaeumeTote();
    pruefe(befreit == 1 && !bus->PegelBei(jetzt()), "dead station cleared",
           std::to_string(befreit) + " freed");

#ifdef _WIN32
    // Objects that others may use, or of another layout, are not joined.
    {
        SECURITY_DESCRIPTOR offen{};
        InitializeSecurityDescriptor(&offen, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&offen, TRUE, nullptr, FALSE);
        SECURITY_ATTRIBUTES sa{sizeof sa, &offen, FALSE};
        const std::string fremd = name + "-offen";
        const std::string objekt = busObjektName(fremd);
        HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, 1 << 20,
                                      objekt.c_str());
        std::unique_ptr<Bus> b;
        f = Bus::Oeffne(fremd, b);
        pruefe(h != nullptr && f == kBusFremd, "open for everyone: refused",
               "code " + std::to_string(f));
        CloseHandle(h);

        // Made as a station makes it, owner-only, but of another size.
        const std::string klein = name + "-klein";
        const std::string ich = busObjektName("").substr(busObjektName("").find("S-"));
        PSECURITY_DESCRIPTOR eigen = nullptr;
        ConvertStringSecurityDescriptorToSecurityDescriptorA(
            ("O:" + ich + "D:P(A;;GA;;;" + ich + ")").c_str(), SDDL_REVISION_1, &eigen, nullptr);
        SECURITY_ATTRIBUTES nurIch{sizeof nurIch, eigen, FALSE};
        h = CreateFileMappingA(INVALID_HANDLE_VALUE, &nurIch, PAGE_READWRITE, 0, 1 << 16,
                               busObjektName(klein).c_str());
        f = Bus::Oeffne(klein, b);
        pruefe(h != nullptr && f == kBusAnderesFormat, "other size: refused",
               "code " + std::to_string(f));
        CloseHandle(h);
    }
#endif

    bus.reset();
    entferneBus(name);
    std::printf("%d passed, %d failed\n", gBestanden, gFehler);
    return gFehler == 0 ? 0 : 1;
}
