#pragma once
// The line's recent past as the line picture shows it: the levels, the frames
// read from them, the receiver's reads and the sender's collisions, kept for a
// fixed span of time, and counters since the picture began.
//
// On a virtual bus the levels come from the bus's record and the frames are
// read from it; on a serial port nothing records the line, and the levels and
// frames are those of the receiver's own reads.

#include "mTNetzHW.h" // Netzstand
#include "uMitschnitt.h"
#include "uRahmenleser.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace station {

// A stretch of time: for which the record holds the line's level, or in
// which it holds none.
struct Abschnitt
{
    Zeit von;
    Zeit bis;
};

// Where the picture takes its data from.
class Leitungsquelle
{
public:
    virtual ~Leitungsquelle() = default;

    // The line's level changes later than seit, up to the instant to which the
    // record is final, appended in time order; returns that instant. An entry
    // at seit itself, first, gives the level there. Without a record: -1,
    // nothing appended.
    virtual Zeit HoleVerlauf(Zeit seit, std::vector<Flanke>& aus) = 0;
    // The same with each station slot's own levels as well, where the source
    // knows them (Bus::Verlauf): a virtual bus does, a serial port does not.
    virtual Zeit HoleVerlaufMitPlaetzen(Zeit seit, std::vector<Flanke>& aus,
                                        std::vector<Platzflanke>& /*plaetze*/)
    {
        return HoleVerlauf(seit, aus);
    }
    // Where the record says that the line's level is unknown (a recording's
    // x), from seit on, appended in time order. A live line has none.
    virtual void HoleLuecken(Zeit /*seit*/, std::vector<Abschnitt>& /*aus*/) {}
    // Entries from number ab on, appended; returns the next entry's number.
    virtual std::uint64_t HoleLesungen(std::uint64_t ab, std::vector<Empfangslesung>& aus) = 0;
    virtual std::uint64_t HoleKollisionen(std::uint64_t ab,
                                          std::vector<Kollisionsmeldung>& aus) = 0;

    // The receiver's settings now: the record is read with its bit time, and
    // a frame is for this station by its address and "alle Pakete".
    struct Einstellung
    {
        Zeit bitzeit = 0;
        std::uint8_t eigeneAdresse = 0;
        bool alle = false;
    };
    virtual Einstellung HoleEinstellung() = 0;

    virtual Zeit Jetzt() = 0;
    // A network bus's dropped samples and the origins of its slots; false
    // for any other line.
    virtual bool HoleNetzstand(Netzstand& /*aus*/) { return false; }
    // The local time of day minus the source's clock, in ns, for the
    // picture's clock labels; by default from the machine's clock now.
    virtual Zeit WanduhrVersatz();
};

struct Rahmeneintrag
{
    GelesenerRahmen rahmen;
    Zeit bitzeit = 0;
    // Correct and addressed to this station, to 15, or taken by "alle Pakete".
    bool fuerDieseStation = false;
    // Read from the record; otherwise the receiver's own reading.
    bool ausAufzeichnung = false;
    // Where the stations that drove the line during the frame are, as far
    // as a network bus names them; several after a collision.
    QString herkunft;
};

struct Zaehler
{
    // Frames without the preambles.
    std::int64_t rahmen = 0;
    std::int64_t fuerDieseStation = 0;
    std::int64_t beschaedigt = 0;
    std::int64_t kollisionen = 0;
};

class TLeitungsverlauf;

// Reads the frames off the record instead of the history, which reads the
// whole line at the receiver's one rate: a class's line, whose stations send
// at rates of their own, is read station by station, each at its own rate.
class Rahmenleser
{
public:
    virtual ~Rahmenleser() = default;
    // Called by the history once it took in the levels up to its horizon:
    // appends the frames read since the last call, each as the line gave it
    // to receivers at its rate, with that rate's bit time, and the frames
    // that met another station's on the line as collisions.
    virtual void Lies(const TLeitungsverlauf& verlauf,
                      std::vector<std::pair<GelesenerRahmen, Zeit>>& rahmen,
                      std::vector<Kollisionsmeldung>& kollisionen) = 0;
};

class TLeitungsverlauf
{
public:
    static constexpr Zeit kSekunde = 1'000'000'000;
    // Longer than the picture lets one scroll back, so frames near the edge
    // still have their levels.
    static constexpr Zeit kAufbewahrung = 65 * kSekunde;
    // How far back a record is taken from when it begins: no further than a
    // virtual bus's record still holds whole with every station sending at
    // 1000 bit/s (8192 changes a station).
    static constexpr Zeit kErsterBlick = 7 * kSekunde;

    // ersterBlick: how far back from the source's present a record is taken
    // from when it begins.
    explicit TLeitungsverlauf(Leitungsquelle& quelle, Zeit aufbewahrung = kAufbewahrung,
                              Zeit ersterBlick = kErsterBlick);

    // How the frame list changed: rows dropped at its start, rows added at its end.
    struct Aenderung
    {
        std::size_t entfernt = 0;
        std::size_t hinzu = 0;
        // Rows were added before the end too (a frame read late by a
        // Rahmenleser): the list is to be read anew.
        bool umsortiert = false;
    };
    // Takes in what the source has new and forgets what is older than the
    // span kept.
    Aenderung Aktualisiere();

    // Frames come from leser from now on (null: read off the line at the
    // receiver's rate); leser outlives the history's updates.
    void SetzeRahmenleser(Rahmenleser* leser) { FRahmenleser = leser; }

    // Forgets everything, counters included: the next update reads the
    // source anew, with its settings then (a recording at another rate).
    void LiesNeu();

    // The newest instant known: the record's horizon, else the newest read.
    Zeit Horizont() const { return FHorizont; }
    // The oldest instant kept.
    Zeit Anfang() const { return FAnfang; }
    bool HatAufzeichnung() const { return FMitAufzeichnung; }

    // Level changes, in time order, and the stretches they are valid for.
    const std::deque<Flanke>& Flanken() const { return FFlanken; }
    const std::deque<Abschnitt>& Abdeckung() const { return FAbdeckung; }
    // Within those, where the source says the level is unknown; the record
    // reads as off there, and the picture marks it.
    const std::deque<Abschnitt>& Luecken() const { return FLuecken; }
    // The recorded level at t (within Abdeckung).
    bool PegelBei(Zeit t) const;
    // Index of the first change after t.
    std::size_t ErsteFlankeNach(Zeit t) const;

    // Each station slot's own level changes, in time order, where the source
    // knows them, and the levels of the slots before the first of them.
    const std::deque<Platzflanke>& Plaetze() const { return FPlaetze; }
    const std::map<int, bool>& PlatzpegelVorher() const { return FPlatzVorher; }

    // The receiver's settings at the last update.
    const Leitungsquelle::Einstellung& Einstellung() const { return FEinstellung; }
    Zeit WanduhrVersatz() const { return FWanduhrVersatz; }

    const std::deque<Rahmeneintrag>& Rahmen() const { return FRahmen; }
    const std::deque<Empfangslesung>& Lesungen() const { return FLesungen; }
    const std::deque<Kollisionsmeldung>& Kollisionen() const { return FKollisionen; }
    const Zaehler& Zaehlerstand() const { return FZaehler; }
    // Whether the source is a network bus, and what it last told of itself
    // (its dropped samples count since the line was opened).
    bool HatNetz() const { return FMitNetz; }
    const Netzstand& Netz() const { return FNetz; }

    // Wall-clock text of an instant: "hh:mm:ss.zzz", with mikro three more
    // digits for the microseconds.
    QString Uhrzeit(Zeit t, bool mikro = false) const;

    // A copy of what is kept now, never to be updated: what a paused picture
    // shows.
    std::unique_ptr<const TLeitungsverlauf> Standbild() const;

private:
    // Copies are few and deliberate (Standbild): a history may be large.
    TLeitungsverlauf(const TLeitungsverlauf&) = default;

    void NimmVerlauf(Zeit seit, Zeit horizont, std::vector<Flanke>& neu,
                     const std::vector<Platzflanke>& plaetze);
    void NimmRahmen(const GelesenerRahmen& rahmen, Zeit bitzeit, bool ausAufzeichnung,
                    const Leitungsquelle::Einstellung& einstellung, Aenderung& aenderung);
    void Vergiss(Aenderung& aenderung);

    Leitungsquelle& FQuelle;
    const Zeit FAufbewahrung;
    const Zeit FErsterBlick;
    const Zeit FWanduhrVersatz; // local time minus the monotonic clock, in ns

    Zeit FHorizont = -1;
    Zeit FAnfang = 0;
    bool FMitAufzeichnung = false;
    Zeit FSeit = -1; // the record's horizon last fetched; -1: none yet
    std::deque<Flanke> FFlanken;
    std::deque<Abschnitt> FAbdeckung;
    std::deque<Abschnitt> FLuecken;
    // Still to be read: the level at FWeiter, then the changes after it.
    std::vector<Flanke> FOffen;
    Zeit FWeiter = 0;
    // A record read from its beginning, or only from the first pause in it,
    // so that a text already running there is not read out of step.
    bool FImTakt = false;

    std::deque<Platzflanke> FPlaetze;
    std::map<int, bool> FPlatzVorher;
    Leitungsquelle::Einstellung FEinstellung;

    std::deque<Rahmeneintrag> FRahmen;
    std::deque<Empfangslesung> FLesungen;
    std::deque<Kollisionsmeldung> FKollisionen;
    std::uint64_t FNaechsteLesung = 0;
    std::uint64_t FNaechsteKollision = 0;
    Zaehler FZaehler;
    bool FMitNetz = false;
    Netzstand FNetz;

    Rahmenleser* FRahmenleser = nullptr;

    // Reused between updates.
    std::vector<std::pair<GelesenerRahmen, Zeit>> FGeleseneRahmen;
    std::vector<Flanke> FNeu;
    std::vector<Abschnitt> FNeueLuecken;
    std::vector<Platzflanke> FNeuePlaetze;
    std::vector<Empfangslesung> FNeueLesungen;
    std::vector<Kollisionsmeldung> FNeueKollisionen;
};

// What the line picture reads: the history as it goes on, or, while the
// picture is paused, a copy of it taken at the pause. The history forgets what
// is older than its span as the line runs on; the copy does not change, so a
// paused picture, its scroll bar and what is saved from it keep showing the
// pause for as long as it lasts.
//
// The cost of a pause is one copy, however long the pause: a copy holds no
// more than the history does, that is at most its span of 65 s and the hard
// bounds on its lists (mTLeitungsverlauf.cpp): some 43 MB at those bounds,
// about 3 MB with three stations sending back to back at 1000 bit/s. A paused
// hour costs what a paused minute does, and the picture's memory at most
// doubles.
class TStandbild
{
public:
    explicit TStandbild(const TLeitungsverlauf& verlauf) : FVerlauf(verlauf) {}

    // Paused: holds the history as it is now, unless it holds it already
    // (the stretch moved within a pause). Otherwise lets the copy go.
    void Folge(bool angehalten);
    bool Haelt() const { return FKopie != nullptr; }
    const TLeitungsverlauf& Gezeigt() const { return FKopie ? *FKopie : FVerlauf; }

private:
    const TLeitungsverlauf& FVerlauf;
    std::unique_ptr<const TLeitungsverlauf> FKopie;
};

// The columns of the frame list.
enum class Spalte
{
    Zeit,
    Ziel,
    Quelle,
    Daten,
    Pruefcode,
    Zustand,
    FuerDieseStation,
    Herkunft, // only where the source is a network bus
    Anzahl
};
QString Spaltenkopf(Spalte spalte);
// A lane under the line in the picture: one station slot's own level, named
// by where the station is; the noise source's lane is marked as noise.
struct Spur
{
    int platz = -1;
    QString name;
    bool stoerung = false;
    bool operator==(const Spur&) const = default;
};

// What a frame's row shows in a column.
QString Zelle(const TLeitungsverlauf& verlauf, const Rahmeneintrag& eintrag, Spalte spalte);
// The slots that drove the line on somewhere in [von, bis), ascending, from
// their changes in time order. A slot's level at von is that of its last
// change at or after ab (before it: off): a look back of about a frame finds
// every sender of a frame without walking the whole history.
std::vector<int> TreibendePlaetze(const std::deque<Platzflanke>& plaetze, Zeit ab, Zeit von,
                                  Zeit bis);
// Why samples from the network were dropped, as the line window names it.
QString NetzfehlerName(Netzfehler fehler);
// The samples a network bus dropped, for whatever reason.
std::uint64_t Verworfen(const Netzstand& netz);
// A character as the list and the picture show it: printable ones as they
// are, control characters by their short names.
QString Zeichenname(std::uint8_t code);

} // namespace station
