/*
 * Keeps undo and redo over whole states: FLesen reads the current state, FSchreiben writes one
 * back and FMelden, if set, reports each change. FStand is the state last recorded, and any
 * difference between FLesen() and FStand is pending hand input, recorded as its own entry before
 * every step, load, undo, redo or group start. FZurueck holds earlier states and FVor later ones,
 * each with a group number; a new change clears FVor. Entries that share a nonzero group are
 * undone and redone together.
 */
#include "mTVerlauf.h"

#include <utility>

// The state at construction becomes the baseline without an entry.
TVerlauf::TVerlauf(Leser lesen, Schreiber schreiben, Melder melden, std::size_t tiefe)
    : FLesen(std::move(lesen)), FSchreiben(std::move(schreiben)), FMelden(std::move(melden)),
      FTiefe(tiefe), FStand(FLesen())
{}

void TVerlauf::Merken(const TZustand& vorher, const TZustand& nachher)
{
    FStand = nachher;
    // An unchanged state adds no entry and keeps FVor, so a step that changes nothing does not
    // drop the redo list.
    if (vorher == nachher)
        return;
    FZurueck.push_back({vorher, FGruppe});
    // At depth 3 a fourth entry drops the oldest.
    if (FZurueck.size() > FTiefe)
        FZurueck.pop_front();
    FVor.clear();
}

void TVerlauf::Melden(TWechsel wechsel, const TZustand& vorher, const TZustand& nachher) const
{
    if (FMelden)
        FMelden(wechsel, vorher, nachher);
}

void TVerlauf::HandeingabeAbschliessen()
{
    const TZustand jetzt = FLesen();
    if (jetzt == FStand)
        return;
    const TZustand vorher = FStand;
    Merken(vorher, jetzt);
    Melden(TWechsel::Handeingabe, vorher, jetzt);
}

void TVerlauf::Schritt(const std::function<void()>& schritt)
{
    HandeingabeAbschliessen();
    const TZustand vorher = FStand;
    auto abschliessen = [&] {
        const TZustand nachher = FLesen();
        Merken(vorher, nachher);
        Melden(TWechsel::Schritt, vorher, nachher);
    };
    // If the step throws, whatever it changed is still recorded and reported before the exception
    // goes on.
    try {
        schritt();
    } catch (...) {
        abschliessen();
        throw;
    }
    abschliessen();
}

void TVerlauf::Laden(const TZustand& neu)
{
    HandeingabeAbschliessen();
    const TZustand vorher = FStand;
    FSchreiben(neu);
    // What is recorded is the state read back after writing, not neu itself.
    Merken(vorher, FLesen());
    Melden(TWechsel::Laden, vorher, FStand);
}

bool TVerlauf::EinsZurueck()
{
    if (FZurueck.empty())
        return false;
    // Moves one entry without writing or reporting; the current state goes to FVor under the
    // popped entry's group, so redo keeps the grouping.
    Eintrag eintrag = std::move(FZurueck.back());
    FZurueck.pop_back();
    FVor.push_back({std::move(FStand), eintrag.gruppe});
    FStand = std::move(eintrag.zustand);
    return true;
}

bool TVerlauf::EinsVor()
{
    if (FVor.empty())
        return false;
    Eintrag eintrag = std::move(FVor.back());
    FVor.pop_back();
    FZurueck.push_back({std::move(FStand), eintrag.gruppe});
    FStand = std::move(eintrag.zustand);
    return true;
}

bool TVerlauf::Zurueck()
{
    HandeingabeAbschliessen();
    const TZustand vorher = FStand;
    if (!EinsZurueck())
        return false;
    FSchreiben(FStand);
    Melden(TWechsel::Zurueck, vorher, FStand);
    return true;
}

bool TVerlauf::Vor()
{
    HandeingabeAbschliessen();
    const TZustand vorher = FStand;
    if (!EinsVor())
        return false;
    FSchreiben(FStand);
    Melden(TWechsel::Vor, vorher, FStand);
    return true;
}

void TVerlauf::GruppeBeginnen()
{
    HandeingabeAbschliessen();
    // Calls while a group is open keep it; numbers count up from 1, 0 meaning no group.
    if (FGruppe == 0)
        FGruppe = ++FLetzteGruppe;
}

void TVerlauf::GruppeBeenden()
{
    FGruppe = 0;
}

bool TVerlauf::ZurueckGanz()
{
    HandeingabeAbschliessen();
    const TZustand vorher = FStand;
    // Three entries of group 2 on top are all undone with one write and one report; an entry with
    // group 0 is undone alone.
    const unsigned gruppe = FZurueck.empty() ? 0 : FZurueck.back().gruppe;
    if (!EinsZurueck())
        return false;
    while (gruppe != 0 && !FZurueck.empty() && FZurueck.back().gruppe == gruppe)
        EinsZurueck();
    FSchreiben(FStand);
    Melden(TWechsel::Zurueck, vorher, FStand);
    return true;
}

bool TVerlauf::VorGanz()
{
    HandeingabeAbschliessen();
    const TZustand vorher = FStand;
    const unsigned gruppe = FVor.empty() ? 0 : FVor.back().gruppe;
    if (!EinsVor())
        return false;
    while (gruppe != 0 && !FVor.empty() && FVor.back().gruppe == gruppe)
        EinsVor();
    FSchreiben(FStand);
    Melden(TWechsel::Vor, vorher, FStand);
    return true;
}

bool TVerlauf::KannZurueckGanz(const TZustand& jetzt) const
{
    // Asks for no pending hand input, since Zurueck would record that first.
    return !FZurueck.empty() && FZurueck.back().gruppe != 0 && jetzt == FStand;
}

bool TVerlauf::KannVorGanz(const TZustand& jetzt) const
{
    return !FVor.empty() && FVor.back().gruppe != 0 && jetzt == FStand;
}

bool TVerlauf::HandeingabeOffen() const
{
    return FLesen() != FStand;
}

bool TVerlauf::KannZurueck() const
{
    return KannZurueck(FLesen());
}

bool TVerlauf::KannVor() const
{
    return KannVor(FLesen());
}

bool TVerlauf::KannZurueck(const TZustand& jetzt) const
{
    // Pending hand input counts as undoable, since Zurueck records it before undoing.
    return !FZurueck.empty() || jetzt != FStand;
}

bool TVerlauf::KannVor(const TZustand& jetzt) const
{
    return !FVor.empty() && jetzt == FStand;
}
