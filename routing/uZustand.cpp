/*
 * Moves the links list and the per-node tables between their memos and a TZustand, and keeps the
 * round count that travels in it. NachRunde takes the count before a round and the states before
 * and after it. It restarts the count when the network that was counted changed, adds the round,
 * and marks that round as the last change if any routing table differs. Stabil, BisStabil and
 * RundenText all read only that pair of numbers. GleichesNetz compares the links, Infinity and
 * split horizon fields one by one.
 */
#include "uZustand.h"

namespace {

void Schreiben(platform::TStrings& memo, const AnsiString& text)
{
    if (memo.Text() != text)
        memo.SetText(text);
}

} // namespace

TZustand TabellenLesen(const TTabellen& t, const QString& infinity)
{
    TZustand z;
    z.Links = t.Routen->Text();
    z.Infinity = infinity;
    // The split horizon switch is read from the tables object, not from the caller.
    z.SplitHorizon = t.SplitHorizon;
    for (TKnoten x = kErsterKnoten; x <= kLetzterKnoten; ++x) {
        z.Nachbarn[x] = t.Nachbarn[x]->Text();
        z.RoutingTabelle[x] = t.RoutingTabelle[x]->Text();
        z.Verschickt[x] = t.Verschickt[x]->Text();
    }
    return z;
}

void TabellenSchreiben(const TTabellen& t, const TZustand& z)
{
    Schreiben(*t.Routen, z.Links);
    for (TKnoten x = kErsterKnoten; x <= kLetzterKnoten; ++x) {
        Schreiben(*t.Nachbarn[x], z.Nachbarn[x]);
        Schreiben(*t.RoutingTabelle[x], z.RoutingTabelle[x]);
        Schreiben(*t.Verschickt[x], z.Verschickt[x]);
    }
}

namespace {

bool GleichesNetz(const TRundenStand& stand, const TZustand& z)
{
    return stand.Links == z.Links && stand.Infinity == z.Infinity &&
           stand.SplitHorizon == z.SplitHorizon;
}

} // namespace

TRundenStand NachRunde(const TRundenStand& stand, const TZustand& vorher, const TZustand& nachher)
{
    TRundenStand neu = stand;
    // A count of 0 also starts fresh, so the first round always records the network it ran on.
    if (!GleichesNetz(stand, vorher) || stand.Runden == 0) {
        neu = TRundenStand{};
        neu.Links = vorher.Links;
        neu.Infinity = vorher.Infinity;
        neu.SplitHorizon = vorher.SplitHorizon;
    }
    ++neu.Runden;
    // Example: a count of 3 with its last change at round 2, on the same network with unchanged
    // tables, becomes 4 with the last change still at 2, which Stabil reports as stable.
    if (vorher.RoutingTabelle != nachher.RoutingTabelle)
        neu.LetzteAenderung = neu.Runden;
    return neu;
}

bool Stabil(const TRundenStand& stand)
{
    return stand.Runden > 0 && stand.LetzteAenderung < stand.Runden;
}

int BisStabil(const std::function<TRundenStand()>& runde, int hoechstens)
{
    for (int i = 1; i <= hoechstens; ++i) {
        // Example: if round 3 is the first to change nothing, this returns 3. A network that never
        // settles returns hoechstens, the same value as one that settles exactly on the last
        // allowed round.
        if (Stabil(runde()))
            return i;
    }
    return hoechstens;
}

QString RundenText(const TZustand& z)
{
    const TRundenStand& r = z.Runden;
    // The count is checked against this state's own network, so editing the links shows the reset
    // text before the next round runs.
    if (r.Runden == 0 || !GleichesNetz(r, z))
        return QStringLiteral("Noch keine Runde seit der letzten Änderung am Netz.");
    if (r.LetzteAenderung == r.Runden)
        return QStringLiteral("Runde %1 – Routingtabellen geändert").arg(r.Runden);
    return QStringLiteral("Runde %1 – seit Runde %2 unverändert")
        .arg(r.Runden)
        .arg(r.LetzteAenderung);
}
