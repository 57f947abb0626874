#include "uUhrabgleich.h"

#include <algorithm>

#if defined(__linux__)
#include <time.h>
#endif

namespace station {

namespace {

// a - b, held at the ends of the range: instants come from other machines.
Zeit minusSatt(Zeit a, Zeit b)
{
    Zeit differenz = 0;
    if (__builtin_sub_overflow(a, b, &differenz))
        return b < 0 ? INT64_MAX : INT64_MIN;
    return differenz;
}

// |a - b|, held at the top of the range.
Zeit abstand(Zeit a, Zeit b)
{
    const Zeit d = minusSatt(a, b);
    return d == INT64_MIN ? INT64_MAX : (d < 0 ? -d : d);
}

} // namespace

Zeit UngeregeltMinusJetzt()
{
#if defined(__linux__)
    // Read between two reads of the record's clock, so that a thread
    // preempted in between shows as a wide pair and is read again.
    for (int versuch = 0;; ++versuch) {
        const Zeit vor = jetzt();
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
        const Zeit nach = jetzt();
        if (nach - vor < 50'000 || versuch == 3)
            return static_cast<Zeit>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec -
                   (vor + (nach - vor) / 2);
    }
#else
    return 0;
#endif
}

Zeit Uhrabgleich::Schranke(const Probe& a, Zeit r)
{
    return plusSatt(a.differenz, abstand(r, a.gesendet) / kDriftTeiler);
}

void Uhrabgleich::Beobachte(Zeit gesendet, Zeit empfangen)
{
    const Probe neu{gesendet, empfangen, minusSatt(empfangen, gesendet)};
    // Samples that no longer count, and those the new one dominates (its
    // bound lies at or below theirs at every instant).
    const Zeit alt = minusSatt(empfangen, kFenster);
    std::erase_if(FProben, [&](const Probe& p) {
        return p.empfangen < alt || Schranke(neu, p.gesendet) <= p.differenz;
    });
    for (const Probe& p : FProben) {
        if (Schranke(p, gesendet) <= neu.differenz)
            return; // a duplicate or a slower one: the others bound it
    }
    if (FProben.size() >= kProben)
        FProben.erase(FProben.begin());
    FProben.push_back(neu);
}

Zeit Uhrabgleich::Versatz(Zeit r) const
{
    if (FProben.empty())
        return 0;
    Zeit versatz = INT64_MAX;
    for (const Probe& p : FProben)
        versatz = std::min(versatz, Schranke(p, r));
    return versatz;
}

bool Uhrabgleich::Bilde(const Netzprobe& probe, Zeit empfangen, std::vector<Flanke>& aus)
{
    Beobachte(probe.gesendet, empfangen);
    aus.clear();
    if (probe.flanken.empty())
        return true;
    Zeit versatz = Versatz(probe.gesendet);
    // Never before what was mapped earlier: the whole sample moves.
    if (plusSatt(probe.flanken.front().zeit, versatz) < FZuletzt)
        versatz = minusSatt(FZuletzt, probe.flanken.front().zeit);
    aus.reserve(probe.flanken.size());
    Zeit letzte = INT64_MIN;
    for (const Netzflanke& f : probe.flanken) {
        aus.push_back({plusSatt(f.zeit, versatz), f.pegel});
        letzte = std::max(letzte, aus.back().zeit);
    }
    if (letzte > plusSatt(empfangen, kVoraus + kNachlauf)) {
        aus.clear();
        return false;
    }
    FZuletzt = std::max(FZuletzt, letzte);
    return true;
}

} // namespace station
