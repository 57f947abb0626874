// Soak: Bitlauf stations, each a process of its own with its window (headless),
// on one named virtual bus for a given time. Every station follows a seeded
// random script: texts to random addresses and to 15, "breche ab", port
// switches between the bus and no port, emptying its receive memo; the soak
// changes every station's rate now and then and kills one station (one that
// is sending, if any) with SIGKILL at intervals, starting it again a second
// later. It watches the line through a line object of its own that never
// drives it, pings every window over a pipe, samples every station's memory,
// and prints what it counted.
//
//   soak [--seconds N] [--stations K] [--seed S] [--kill-every N] [--rate-every N]
//
// Exit status 1 when a station crashed, a sanitizer reported, a window
// stopped answering, the line was held on for longer than a frame allows
// (after a kill: longer than a frame from the kill on), a station's memory
// grew by more than 16 MB once settled, or fewer than half of the texts sent
// alone on the line arrived whole (half, not all: a margin for eight
// stations under the sanitizers on a small machine).
//
// This file is the soak itself; the stations are this program started again
// with --station (soak_station.cpp).

#include "soak.h"
#include "mTNetzHW.h"
#include "platform/dialogs.h"
#include "uAufzeichnung.h"
#include "uUtil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using soak::jetzt;

// The rates the soak switches between; every station uses the same one.
const std::vector<int> kRaten = {250, 100, 50};

struct Optionen
{
    int sekunden = 600;
    int stationen = 8;
    quint32 saat = 1;
    int totAlle = 60;  // seconds between two kills
    int rateAlle = 20; // seconds between two rate changes
};

struct Sendung
{
    int station = 0;
    int instanz = 0;
    qint64 beginn = 0;
    qint64 ende = 0; // 0: did not end (stopped by a kill)
    int ziel = 0;
    QByteArray text;
    bool abgebrochen = false;
};

struct Stueck
{
    qint64 zeit;
    QByteArray text;
};

// One run of a station's process, from its start to its end.
struct Instanz
{
    int station = 0;
    int nummer = 0;
    QProcess* prozess = nullptr;
    qint64 beginn = 0;
    qint64 bereit = 0; // its window is up and on the bus
    qint64 ende = 0;   // 0 while it runs
    bool getoetet = false;
    bool beendet = false; // ended as asked
    QByteArray aus, fehler;
    std::vector<std::pair<qint64, bool>> port{{0, true}}; // (time, on the bus)
    std::vector<Stueck> empfangen;
    std::vector<std::pair<qint64, long>> rss; // (time, kB)
    int kollisionen = 0;
    int meldungen = 0;
    int pingsOffen = 0;
    qint64 pingSeit = 0;
};

struct Haltedauer
{
    qint64 beginn;
    qint64 dauer;
};

long rssKb(qint64 pid)
{
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (f == nullptr)
        return -1;
    char zeile[256];
    long kb = -1;
    while (std::fgets(zeile, sizeof zeile, f) != nullptr) {
        if (std::sscanf(zeile, "VmRSS: %ld", &kb) == 1)
            break;
    }
    std::fclose(f);
    return kb;
}

bool berichtetSanitizer(const QByteArray& fehler)
{
    return fehler.contains("ERROR: AddressSanitizer") || fehler.contains("ERROR: LeakSanitizer") ||
           fehler.contains("runtime error:") || fehler.contains("WARNING: ThreadSanitizer");
}

class Soak : public QObject
{
public:
    Soak(const Optionen& o, const QString& bus) : FO(o), FZufall(o.saat), FBus(bus)
    {
        for (int i = 0; i < FO.stationen; ++i)
            Starte(i);
        FLinie.OeffneBus(bus.mid(4).toStdString());
        FWaechter = std::thread([this] { Beobachte(); });
        FRate = kRaten[0];
        FRatenWechsel.push_back({0, FRate});
        for (Instanz& i : FInstanzen)
            Sende(i, "rate " + QByteArray::number(FRate));
        connect(&FTakt, &QTimer::timeout, this, &Soak::Takt);
        FTakt.start(1000);
        FBeginn = jetzt();
    }

    int Bericht();

private:
    void Starte(int station)
    {
        Instanz i;
        i.station = station;
        i.nummer = static_cast<int>(FInstanzen.size());
        i.prozess = new QProcess(this);
        i.beginn = jetzt();
        const int nummer = i.nummer;
        FInstanzen.push_back(std::move(i));
        QProcess* p = FInstanzen.back().prozess;
        connect(p, &QProcess::readyReadStandardOutput, this, [this, nummer] { LiesAus(nummer); });
        connect(p, &QProcess::readyReadStandardError, this, [this, nummer] {
            FInstanzen[static_cast<std::size_t>(nummer)].fehler +=
                FInstanzen[static_cast<std::size_t>(nummer)].prozess->readAllStandardError();
        });
        connect(p, &QProcess::finished, this, [this, nummer] {
            Instanz& in = FInstanzen[static_cast<std::size_t>(nummer)];
            in.ende = jetzt();
            LiesAus(nummer);
            in.fehler += in.prozess->readAllStandardError();
        });
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--station"), QString::number(station + 1),
                  QString::number(std::max(1u, FZufall.generate()))}); // 0: no script
        if (FRate != 0)
            Sende(FInstanzen.back(), "rate " + QByteArray::number(FRate));
    }

    void Sende(Instanz& i, const QByteArray& befehl)
    {
        if (i.ende == 0)
            i.prozess->write(befehl + '\n');
    }

    void LiesAus(int nummer)
    {
        Instanz& in = FInstanzen[static_cast<std::size_t>(nummer)];
        in.aus += in.prozess->readAllStandardOutput();
        for (qsizetype ende; (ende = in.aus.indexOf('\n')) >= 0;) {
            const QList<QByteArray> t = in.aus.left(ende).split(' ');
            in.aus.remove(0, ende + 1);
            const QByteArray& art = t[0];
            if (art == "bereit" && t.size() > 1) {
                in.bereit = t[1].toLongLong();
                FStartMax = std::max(FStartMax, in.bereit - in.beginn);
            } else if (art == "pong") {
                in.pingsOffen = 0;
                FAntwortMax = std::max(FAntwortMax, jetzt() - in.pingSeit);
                ++FAntworten;
            } else if (art == "send" && t.size() > 3) {
                Sendung s;
                s.station = in.station;
                s.instanz = nummer;
                s.beginn = t[1].toLongLong();
                s.ziel = t[2].toInt();
                s.text = QByteArray::fromHex(t[3]);
                FSendungen.push_back(s);
                FOffen[nummer] = FSendungen.size() - 1;
            } else if (art == "ende" && t.size() > 1) {
                if (auto it = FOffen.find(nummer); it != FOffen.end()) {
                    FSendungen[it->second].ende = t[1].toLongLong();
                    FOffen.erase(it);
                }
            } else if (art == "abbruch") {
                if (auto it = FOffen.find(nummer); it != FOffen.end())
                    FSendungen[it->second].abgebrochen = true;
            } else if (art == "empf" && t.size() > 2) {
                in.empfangen.push_back({t[1].toLongLong(), QByteArray::fromHex(t[2])});
            } else if (art == "port" && t.size() > 2) {
                in.port.push_back({t[1].toLongLong(), t[2] == "1"});
            } else if (art == "kollisionen" && t.size() > 1) {
                in.kollisionen = t[1].toInt();
                in.beendet = true;
            } else if (art == "meldung") {
                ++in.meldungen;
            }
        }
    }

    // Samples the line; never drives it.
    void Beobachte()
    {
        bool an = false;
        qint64 seit = 0;
        while (!FStopp.load()) {
            const bool pegel = FLinie.LiesLeitung();
            const qint64 t = jetzt();
            if (pegel && !an) {
                an = true;
                seit = t;
            } else if (!pegel && an) {
                an = false;
                std::lock_guard<std::mutex> lock(FHalteMutex);
                FHalte.push_back({seit, t - seit});
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (an) {
            std::lock_guard<std::mutex> lock(FHalteMutex);
            FHalte.push_back({seit, jetzt() - seit});
        }
    }

    void Takt()
    {
        const qint64 t = jetzt();
        const double sekunden = static_cast<double>(t - FBeginn) / 1e9;
        ++FTakte;
        for (Instanz& i : FInstanzen) {
            if (i.ende != 0 || i.bereit == 0)
                continue;
            // An answer more than 10 s late is a window that no longer answers.
            if (i.pingsOffen > 0 && t - i.pingSeit > 10'000'000'000LL) {
                ++FStumm;
                i.pingsOffen = 0;
            }
            if (i.pingsOffen == 0) {
                i.pingsOffen = 1;
                i.pingSeit = t;
                ++FPings;
                Sende(i, "ping " + QByteArray::number(FPings));
            }
            const long kb = rssKb(i.prozess->processId());
            if (kb > 0)
                i.rss.push_back({t, kb});
        }
        if (sekunden >= FO.sekunden) {
            Beende();
            return;
        }
        if (FO.rateAlle > 0 && FTakte % FO.rateAlle == 0) {
            FRate = kRaten[FZufall.bounded(static_cast<quint32>(kRaten.size()))];
            FRatenWechsel.push_back({t, FRate});
            for (Instanz& i : FInstanzen)
                Sende(i, "rate " + QByteArray::number(FRate));
        }
        if (FO.totAlle > 0 && FTakte % FO.totAlle == 0) {
            // One that is sending if there is one: it may leave its level on
            // the line, which the others must then clear.
            std::vector<int> wahl;
            for (const auto& [nummer, sendung] : FOffen) {
                const Instanz& i = FInstanzen[static_cast<std::size_t>(nummer)];
                if (i.ende == 0)
                    wahl.push_back(i.station);
            }
            if (wahl.empty()) {
                for (int n = 0; n < FO.stationen; ++n)
                    wahl.push_back(n);
            }
            const int station = wahl[FZufall.bounded(static_cast<quint32>(wahl.size()))];
            for (Instanz& i : FInstanzen) {
                if (i.station == station && i.ende == 0) {
                    i.getoetet = true;
                    FToete.push_back(jetzt());
                    i.prozess->kill(); // SIGKILL
                    i.prozess->waitForFinished(10000);
                }
            }
            // Started again a second later, so that the new process, which
            // clears what its dead predecessor left when it opens the bus,
            // does not hide whether the others did so first.
            QTimer::singleShot(1000, this, [this, station] {
                if (FEndeZeit == 0)
                    Starte(station);
            });
        }
    }

    void Beende()
    {
        FTakt.stop();
        FEndeZeit = jetzt();
        for (Instanz& i : FInstanzen)
            Sende(i, "ruhe");
        // Quiet for the longest text, then closed: every window ends its
        // workers and its process ends by itself.
        QTimer::singleShot(6000, this, [this] {
            for (Instanz& i : FInstanzen)
                Sende(i, "ende");
            const qint64 frist = jetzt() + 60'000'000'000LL;
            auto* warten = new QTimer(this);
            connect(warten, &QTimer::timeout, this, [this, warten, frist] {
                const bool alle = std::all_of(FInstanzen.begin(), FInstanzen.end(),
                                              [](const Instanz& i) { return i.ende != 0; });
                if (!alle && jetzt() < frist)
                    return;
                warten->stop();
                for (Instanz& i : FInstanzen) {
                    if (i.ende == 0) {
                        i.prozess->kill();
                        i.prozess->waitForFinished(10000);
                    }
                }
                FStopp.store(true);
                FWaechter.join();
                QCoreApplication::quit();
            });
            warten->start(100);
        });
    }

    bool AmBus(const Instanz& i, qint64 von, qint64 bis) const
    {
        bool an = true;
        for (const auto& [zeit, amBus] : i.port) {
            if (zeit <= von)
                an = amBus;
            else if (zeit <= bis && !amBus)
                return false;
        }
        return an;
    }

    int RateUm(qint64 t) const
    {
        int rate = FRatenWechsel.front().second;
        for (const auto& [zeit, r] : FRatenWechsel) {
            if (zeit <= t)
                rate = r;
        }
        return rate;
    }

    bool RateWechselt(qint64 von, qint64 bis) const
    {
        return std::any_of(FRatenWechsel.begin() + 1, FRatenWechsel.end(),
                           [&](const auto& w) { return w.first >= von && w.first <= bis; });
    }

public:
    Optionen FO;

private:
    QRandomGenerator FZufall;
    QString FBus;
    TNetzHW FLinie;
    std::thread FWaechter;
    std::atomic<bool> FStopp{false};
    std::mutex FHalteMutex;
    std::vector<Haltedauer> FHalte;
    std::vector<Instanz> FInstanzen;
    std::vector<Sendung> FSendungen;
    std::map<int, std::size_t> FOffen; // instance -> its text being sent
    std::vector<std::pair<qint64, int>> FRatenWechsel;
    std::vector<qint64> FToete;
    QTimer FTakt;
    qint64 FBeginn = 0;
    qint64 FEndeZeit = 0;
    int FTakte = 0;
    int FRate = 0;
    int FPings = 0;
    int FAntworten = 0;
    int FStumm = 0;
    qint64 FAntwortMax = 0;
    qint64 FStartMax = 0;
};

double ms(qint64 ns)
{
    return static_cast<double>(ns) / 1e6;
}

int Soak::Bericht()
{
    int fehler = 0;

    int abstuerze = 0;
    int sanitizer = 0;
    int meldungen = 0;
    int kollisionen = 0;
    QByteArray ersterBericht;
    for (const Instanz& i : FInstanzen) {
        const bool normal =
            i.prozess->exitStatus() == QProcess::NormalExit && i.prozess->exitCode() == 0;
        if (!i.getoetet && !(i.beendet && normal))
            ++abstuerze;
        if (berichtetSanitizer(i.fehler)) {
            ++sanitizer;
            if (ersterBericht.isEmpty())
                ersterBericht = i.fehler.left(4000);
        }
        meldungen += i.meldungen;
        kollisionen += i.kollisionen;
    }
    std::printf("soak: %d stations, %.0f s, bus %s, seed %u\n", FO.stationen,
                static_cast<double>(FEndeZeit - FBeginn) / 1e9, qPrintable(FBus), FO.saat);
    std::printf("  processes %zu (%zu killed with SIGKILL and started again), crashed %d, "
                "sanitizer reports %d\n",
                FInstanzen.size(), FToete.size(), abstuerze, sanitizer);
    std::printf(
        "  pings %d, answered %d, slowest answer %.0f ms, windows not answering for 10 s %d; "
        "slowest start of a station %.0f ms\n",
        FPings, FAntworten, ms(FAntwortMax), FStumm, ms(FStartMax));
    fehler += abstuerze + sanitizer + FStumm;

    // The line. One sender holds it on for at most its start bit and 20
    // bits; the limit is a whole frame with its rest and one bit more,
    // 25 bit times, at the slower rate around a change (a sender keeps the
    // bit time of its start), plus 50 ms for a sender that the scheduler
    // holds up while it drives the line on. Several stations sending at
    // once may keep it on for as long as their frames overlap: counted
    // apart. So are the holds from a kill until the station, started again,
    // opens the bus and clears what the dead one left on it: from the kill
    // on, the others clear the dead one's level within milliseconds, so what
    // is left of such a hold after the kill has the limit of a frame too,
    // unless several living stations were sending then.
    std::vector<std::pair<qint64, qint64>> nachTod;
    for (std::size_t k = 0; k < FInstanzen.size(); ++k) {
        const Instanz& tot = FInstanzen[k];
        if (!tot.getoetet)
            continue;
        qint64 wieder = tot.ende + 60'000'000'000LL;
        for (std::size_t n = k + 1; n < FInstanzen.size(); ++n) {
            if (FInstanzen[n].station == tot.station && FInstanzen[n].bereit != 0) {
                wieder = FInstanzen[n].bereit;
                break;
            }
        }
        nachTod.push_back({tot.ende, wieder});
    }
    struct Klasse
    {
        qint64 laengste = 0;
        int ueber = 0;
    } einer, mehrere, ueberTod;
    qint64 nachDemTod = 0; // the longest part of a hold after a kill
    QByteArray beispiele;
    for (const Haltedauer& h : FHalte) {
        const qint64 t = h.beginn;
        const qint64 e = t + h.dauer;
        int langsam = RateUm(t);
        for (const auto& [zeit, r] : FRatenWechsel) {
            if (zeit <= t && t - zeit < 5'000'000'000LL)
                langsam = std::min(langsam, r);
        }
        const qint64 grenze = 25LL * BitzeitNs(langsam) + 50'000'000LL;
        const auto sender =
            std::count_if(FSendungen.begin(), FSendungen.end(), [&](const Sendung& s) {
                return s.beginn <= e && (s.ende == 0 ? FEndeZeit : s.ende) >= t;
            });
        // The last kill the hold spans, or -1.
        qint64 tod = -1;
        for (const auto& z : nachTod) {
            if (t <= z.second && e >= z.first)
                tod = std::max(tod, z.first);
        }
        const bool ueberEinenTod = tod >= 0;
        Klasse& k = ueberEinenTod ? ueberTod : sender > 1 ? mehrere : einer;
        k.laengste = std::max(k.laengste, h.dauer);
        if (ueberEinenTod) {
            // A text cut off by the kill sends no more.
            const qint64 ab = std::max(t, tod);
            const auto lebend =
                std::count_if(FSendungen.begin(), FSendungen.end(), [&](const Sendung& s) {
                    const bool tot =
                        s.ende == 0 && FInstanzen[static_cast<std::size_t>(s.instanz)].getoetet;
                    return !tot && s.beginn <= e && (s.ende == 0 ? FEndeZeit : s.ende) >= ab;
                });
            nachDemTod = std::max(nachDemTod, e - ab);
            if (lebend <= 1 && e - ab > grenze) {
                ++k.ueber;
                if (beispiele.count('\n') < 3) {
                    beispiele +=
                        QByteArray("    ") + QByteArray::number(ms(e - ab), 'f', 1) +
                        " ms after a kill at " +
                        QByteArray::number(static_cast<double>(tod - FBeginn) / 1e9, 'f', 1) +
                        " s, " + QByteArray::number(langsam) + " bit/s\n";
                }
            }
        } else if (h.dauer > grenze) {
            ++k.ueber;
            if (&k == &einer && beispiele.count('\n') < 3) {
                beispiele += QByteArray("    ") + QByteArray::number(ms(h.dauer), 'f', 1) +
                             " ms at " +
                             QByteArray::number(static_cast<double>(t - FBeginn) / 1e9, 'f', 1) +
                             " s, " + QByteArray::number(langsam) + " bit/s, " +
                             QByteArray::number(static_cast<qlonglong>(sender)) + " sending\n";
            }
        }
    }
    std::printf("  line: on %zu times; limit 25 bit times + 50 ms (%d ms at %d bit/s)\n",
                FHalte.size(), 25 * Bitzeit(kRaten.back()) + 50, kRaten.back());
    std::printf("        with at most one station sending: longest %.1f ms, over the limit %d\n",
                ms(einer.laengste), einer.ueber);
    std::printf("%s", beispiele.constData());
    std::printf("        with several sending at once: longest %.1f ms, over the limit %d\n",
                ms(mehrere.laengste), mehrere.ueber);
    std::printf("        from a kill to the station's start again: longest %.1f ms, after the "
                "kill %.1f ms, over the limit %d\n",
                ms(ueberTod.laengste), ms(nachDemTod), ueberTod.ueber);
    fehler += einer.ueber + ueberTod.ueber;

    // Memory: each process's RSS, once it has settled (10 s in, at least),
    // over the later half of its life. A leak shows as growth there; more
    // than 16 MB fails the soak.
    std::vector<long> zuwachs;
    long zuwachsMax = 0;
    int zuwachsStation = 0;
    long rssMax = 0;
    for (const Instanz& i : FInstanzen) {
        for (const auto& r : i.rss)
            rssMax = std::max(rssMax, r.second);
        if (i.rss.size() < 8)
            continue;
        const qint64 von = std::max(i.rss.front().first + 10'000'000'000LL,
                                    (i.rss.front().first + i.rss.back().first) / 2);
        auto start =
            std::find_if(i.rss.begin(), i.rss.end(), [&](const auto& r) { return r.first >= von; });
        if (start == i.rss.end())
            continue;
        const long d = i.rss.back().second - start->second;
        zuwachs.push_back(d);
        if (d >= zuwachsMax) {
            zuwachsMax = d;
            zuwachsStation = i.station + 1;
        }
    }
    std::sort(zuwachs.begin(), zuwachs.end());
    if (zuwachs.empty()) {
        std::printf("  memory: too short a run to tell\n");
    } else {
        std::printf("  memory (RSS over the later half of each process's life, %zu processes): "
                    "growth median %+ld kB, largest %+ld kB (station %d); largest RSS %ld kB\n",
                    zuwachs.size(), zuwachs[zuwachs.size() / 2], zuwachsMax, zuwachsStation,
                    rssMax);
        fehler += zuwachsMax > 16 * 1024 ? 1 : 0;
    }

    // Texts: one counts when it was sent alone on the line. Its addressees are
    // the stations with its target address (every station for 15), on the bus
    // and at its rate from a frame before its start to a frame after its end.
    int gesendet = 0, an15 = 0, abgebrochen = 0, ohneEnde = 0, gemeinsam = 0, ohneAdressat = 0;
    int allein = 0, ganz = 0, beschaedigt = 0, fehlt = 0;
    for (const Sendung& s : FSendungen) {
        ++gesendet;
        an15 += s.ziel == 15 ? 1 : 0;
        if (s.abgebrochen) {
            ++abgebrochen;
            continue;
        }
        if (s.ende == 0) {
            ++ohneEnde;
            continue;
        }
        const qint64 rahmen = 24LL * BitzeitNs(RateUm(s.beginn));
        const qint64 von = s.beginn - rahmen;
        const qint64 bis = s.ende + rahmen;
        const bool andere =
            std::any_of(FSendungen.begin(), FSendungen.end(), [&](const Sendung& o) {
                return &o != &s && o.beginn <= bis && (o.ende == 0 ? FEndeZeit : o.ende) >= von;
            });
        const bool tot = std::any_of(FToete.begin(), FToete.end(),
                                     [&](qint64 k) { return k >= von - rahmen && k <= bis; });
        // A sender keeps the bit time of its start, the longest text lasts
        // under 5 s: a rate change before that may still be on the line.
        if (andere || tot || RateWechselt(von - 5'000'000'000LL, bis) ||
            !AmBus(FInstanzen[static_cast<std::size_t>(s.instanz)], von, bis)) {
            ++gemeinsam;
            continue;
        }
        bool adressat = false;
        for (const Instanz& i : FInstanzen) {
            if (i.bereit == 0 || i.bereit > von || (i.ende != 0 && i.ende < bis) ||
                !AmBus(i, von, bis))
                continue;
            if (s.ziel != 15 && s.ziel != i.station + 1)
                continue;
            adressat = true;
            ++allein;
            QByteArray da;
            for (const Stueck& st : i.empfangen) {
                if (st.zeit >= s.beginn && st.zeit <= bis)
                    da += st.text;
            }
            if (da.contains(s.text))
                ++ganz;
            else if (da.contains('~'))
                ++beschaedigt;
            else
                ++fehlt;
        }
        ohneAdressat += adressat ? 0 : 1;
    }
    std::printf(
        "  texts: sent %d (to 15: %d), stopped with \"breche ab\" %d, no end report (killed "
        "or closed while sending) %d\n",
        gesendet, an15, abgebrochen, ohneEnde);
    std::printf("         with another station sending, a rate change, a kill or a port switch "
                "near them %d; no addressee on the bus %d\n",
                gemeinsam, ohneAdressat);
    std::printf("         sent alone, per addressee: %d; arrived whole %d, damaged (\"~\") %d, "
                "missing %d\n",
                allein, ganz, beschaedigt, fehlt);
    // Half of them whole at least, however few there were.
    const int erwartet = (allein + 1) / 2;
    std::printf("         expected whole at least %d%s\n", erwartet,
                ganz < erwartet ? ": too few" : "");
    fehler += ganz < erwartet ? 1 : 0;
    std::printf("  collisions shown %d, messages (a port that failed to open) %d\n", kollisionen,
                meldungen);
    if (!ersterBericht.isEmpty())
        std::printf("first sanitizer report:\n%s\n", ersterBericht.constData());
    std::fflush(stdout);
    return fehler > 0 ? 1 : 0;
}

Optionen lies(int argc, char** argv)
{
    Optionen o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const int wert = std::atoi(argv[i + 1]);
        if (a == "--seconds")
            o.sekunden = wert;
        else if (a == "--stations")
            o.stationen = std::clamp(wert, 2, 8); // own addresses 1 to 8
        else if (a == "--seed")
            o.saat = static_cast<quint32>(wert);
        else if (a == "--kill-every")
            o.totAlle = wert;
        else if (a == "--rate-every")
            o.rateAlle = wert;
    }
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && std::string(argv[1]) == "--station")
        return soak::StationLaufen(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "--klasse")
        return soak::KlasseLaufen(argc, argv);

    const Optionen o = lies(argc, argv);
    const QString bus = QStringLiteral("sim:soak-%1").arg(getpid());
    qputenv("BITLAUF_COM1", bus.toUtf8());
    qputenv("BITLAUF_COM2", "/nonexistent/soak-no-port");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Under AddressSanitizer freed memory is held back for a while before it
    // is used again; a small hold lets a station's memory settle within the
    // soak, so that growth shows. Stations of other builds ignore it.
    QByteArray asan = qgetenv("ASAN_OPTIONS");
    if (!asan.contains("quarantine_size_mb"))
        qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=4");
    QCoreApplication app(argc, argv);
    platform::setMessagePresenter([](platform::MessageKind, const QString& text) {
        std::fprintf(stderr, "soak: %s\n", qPrintable(text));
    });
    auto soak = std::make_unique<Soak>(o, bus);
    app.exec();
    const int ergebnis = soak->Bericht();
    soak.reset();
    station::entferneBus(bus.mid(4).toStdString());
    return ergebnis;
}
