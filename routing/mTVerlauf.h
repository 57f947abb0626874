#pragma once
// Back and forward over whole states (links list, Infinity, 21 tables).
//
// Every step, round and loaded scenario becomes one entry, also a step that
// ends in an error, since what it wrote before the error stays. A step that
// changes nothing leaves no entry.
//
// Hand edits are taken as whole edit sessions, not key by key: whatever was
// typed since the last entry becomes an entry of its own when a field loses
// the focus, and before any step, back, forward, save or load. Typing a
// table and leaving it is thus one step back; Ctrl+Z while still typing takes
// back just what was typed; and a step never mixes hand edits into its entry.
//
// The state itself lives elsewhere (in the window's fields); the history
// reads and writes it through the two functions it is given.

#include "uZustand.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

enum class TWechsel
{
    Schritt,
    Handeingabe,
    Zurueck,
    Vor,
    Laden
};

class TVerlauf
{
public:
    static constexpr std::size_t kTiefe = 100;

    using Leser = std::function<TZustand()>;
    using Schreiber = std::function<void(const TZustand&)>;
    // Told after every change the history made or recorded: what was shown
    // before and what is shown now.
    using Melder = std::function<void(TWechsel, const TZustand& vorher, const TZustand& nachher)>;

    TVerlauf(Leser lesen, Schreiber schreiben, Melder melden = {}, std::size_t tiefe = kTiefe);

    // Records what was typed since the last entry as an entry of its own.
    void HandeingabeAbschliessen();

    // Runs a step on the state and records what it changed. An error that
    // ends the step is passed on after the recording.
    void Schritt(const std::function<void()>& schritt);

    // Replaces the whole state, as one entry.
    void Laden(const TZustand& neu);

    // Each returns false when there was nothing to take back or redo.
    bool Zurueck();
    bool Vor();

    // Entries recorded while a group is open belong together: besides one by
    // one, ZurueckGanz and VorGanz take them back or redo them at once, as
    // one change told to the Melder. Outside a group they act like Zurueck
    // and Vor. Groups do not nest; Beginnen while one is open goes on in it.
    void GruppeBeginnen();
    void GruppeBeenden();
    bool ZurueckGanz();
    bool VorGanz();
    // Whether ZurueckGanz or VorGanz would take a whole group, for a state
    // the caller has just read (a hand edit still open is no group).
    bool KannZurueckGanz(const TZustand& jetzt) const;
    bool KannVorGanz(const TZustand& jetzt) const;

    bool KannZurueck() const;
    bool KannVor() const;
    // The same for a state the caller has just read, so that one reading of
    // the fields serves the buttons and whatever else shows it.
    bool KannZurueck(const TZustand& jetzt) const;
    bool KannVor(const TZustand& jetzt) const;

    // Typed into a field since the last entry and not yet recorded.
    bool HandeingabeOffen() const;

private:
    // A state and the group of the change that left it (0: none).
    struct Eintrag
    {
        TZustand zustand;
        unsigned gruppe = 0;
    };

    void Merken(const TZustand& vorher, const TZustand& nachher);
    // One entry back or forward, told to nobody; false when there is none.
    bool EinsZurueck();
    bool EinsVor();
    void Melden(TWechsel wechsel, const TZustand& vorher, const TZustand& nachher) const;

    Leser FLesen;
    Schreiber FSchreiben;
    Melder FMelden;
    std::size_t FTiefe;
    TZustand FStand; // the state of the last entry
    std::deque<Eintrag> FZurueck;
    std::vector<Eintrag> FVor;
    unsigned FGruppe = 0;       // the open group, 0 when none is open
    unsigned FLetzteGruppe = 0; // the last group number handed out
};
