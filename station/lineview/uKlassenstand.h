#pragma once
// The class at a glance: one row per station on a shared line, counted
// from the line's record as the line window keeps it.
//
// A station's frames are read off its own slot's levels, which nothing
// but the station drives, at its own rate: what it sent, whole, whoever
// else drove the line meanwhile. The same start bit read off the whole
// line is what every receiver at that rate read. Between the two lies what
// the line did to the frame: a collision where another station drove it
// too, noise where the noise source did.

#include "mTLeitungsverlauf.h"
#include "uPruefurteil.h"

#include <QString>

#include <climits>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace station {

// One station: a slot and where it is (on a network bus; a slot on a
// virtual bus names no origin). A station that leaves keeps its row; one
// that takes its slot next gets a row of its own.
struct Stationsstand
{
    int platz = -1;
    QString herkunft;
    // The source address of the last frame it sent; -1: none yet.
    int quelle = -1;
    std::int64_t gesendet = 0;    // frames, without preambles
    std::int64_t heil = 0;        // of those, read off the line as sent
    std::int64_t beschaedigt = 0; // read otherwise: caught by the check or not
    // Of those, the ones whose check code matched all the same: a wrong
    // character the receivers took as whole. The others they marked "~".
    std::int64_t uebersehen = 0;
    // Of the frames it sent, those during which another station drove the
    // line too.
    std::int64_t kollisionen = 0;
    // Frames another station sent to its address, or to 15 (every station),
    // since its address is known.
    std::int64_t anSie = 0;
    // Its bit time in ns, from the preamble that begins each of its texts;
    // 0 until one is seen, and until then none of its frames is counted.
    Zeit bitzeit = 0;
    // The last instant it drove the line on; -1: never.
    Zeit zuletzt = -1;
    bool gegangen = false;
    bool treibt = false;
    // On a virtual bus: who held the slot (Bus::Besitzer); 0 not known.
    std::uint64_t besitzer = 0; // it drives the line on now (at the record's horizon)
};

// Frames that the noise source hit while no other station drove the line,
// and those the receivers then read out of step because a pulse made them
// take a start bit where none was sent: whether the receivers' check code
// caught what it did to them.
struct Stoerbilanz
{
    std::int64_t getroffen = 0;
    std::int64_t heil = 0; // it hit no reading of a bit that was off
    std::int64_t erkannt = 0;
    std::int64_t uebersehen = 0;
};

// The rate offered whose bit time is bitzeit (ns), else 1 s over it rounded;
// 0 for no bit time.
std::int32_t RateAus(Zeit bitzeit);

// The lanes under a class's line: one per slot, named by the newest station
// on it (a slot taken by a later station shows in that station's lane), in
// the order heard, then the noise source's (stoerplatz, -1 for none).
std::vector<Spur> SpurenDerKlasse(const std::vector<Stationsstand>& stationen, int stoerplatz);

// As the line's frame reader (TLeitungsverlauf::SetzeRahmenleser) it gives
// the line picture the same frames it counts: each station's at its own
// rate, as receivers at that rate read it, and a collision for each frame
// during which another station drove the line.
class TKlassenstand : public Rahmenleser
{
public:
    // The slot the noise source drives, -1 for none: it gets no row, and
    // the frames it hits are judged (Stoerung).
    void SetzeStoerplatz(int platz) { FStoerplatz = platz; }

    // Takes in what the history holds new since the last call: call it after
    // each Aktualisiere. The history must keep each slot's levels (a bus's
    // record). A network bus names its stations' origins, and a station
    // has left once it names it no longer; on a virtual bus, besitzer tells
    // who holds each slot now (Bus::Besitzer): a station has left once its
    // slot is free or held by another process.
    void Folge(const TLeitungsverlauf& verlauf,
               const std::map<int, std::uint64_t>* besitzer = nullptr);

    // On a virtual bus, who holds each slot now, for the reads the line's
    // history makes (Lies).
    void SetzeBesitzer(std::map<int, std::uint64_t> besitzer)
    {
        FBesitzer = std::move(besitzer);
        FMitBesitzern = true;
    }
    // Follows the history (Folge) and hands on the frames read.
    void Lies(const TLeitungsverlauf& verlauf,
              std::vector<std::pair<GelesenerRahmen, Zeit>>& rahmen,
              std::vector<Kollisionsmeldung>& kollisionen) override;

    // In the order the stations were first heard.
    const std::vector<Stationsstand>& Stationen() const { return FZeilen; }
    const Stoerbilanz& Stoerung() const { return FStoerung; }

private:
    // How far one slot's levels are read.
    struct Platz
    {
        std::vector<Flanke> offen; // the level at its first entry, then its changes
        Zeit bitzeit = 0;          // 0: not yet known
        Zeit weiter = 0;           // frames are read from here once bitzeit is known
        bool pegel = false;
        Zeit zuletzt = -1;
        int zeile = -1;
        Zeit vorher = -1; // the start of the frame (or preamble) it sent before
        // Where receivers at its rate took the start bit of that frame: they
        // look for the next one 22.5 bit times on from there.
        Zeit gelesen = -1;
        // Whether noise put the receivers out of step for that frame: a
        // frame they read out of step after it is the noise's doing too,
        // however far back the pulse was.
        bool stoerkette = false;
        Zeit nachlauf = -1; // the frame whose aftermath was read (LiesNachlauf)
    };
    // A frame follows the one before within this many bit times, or the
    // receivers are in step again for it: less than another frame and its
    // rest.
    static constexpr int kFolgtHoechstens = 45;

    int Zeile(int platz, const QString& herkunft, std::uint64_t besitzer = 0);
    void FolgeBesitzern(const std::map<int, std::uint64_t>& besitzer);
    void Lies(int platz, Platz& p, const TLeitungsverlauf& verlauf);
    void Nimm(int platz, Platz& p, const GelesenerRahmen& gesendet,
              const TLeitungsverlauf& verlauf);
    // The frames the receivers at the slot's rate read after the one they
    // took at p.gelesen that no station sent: noise in a rest, or where
    // they were out of step, the tail of the slot's frame before. Each
    // begins before anVor and is read whole by endeBis; the first one that
    // another station drives ends them. Into the frames read and, where
    // noise was their cause, the noise's balance; true for any such.
    bool LiesDazwischen(int platz, Platz& p, const TLeitungsverlauf& verlauf, Zeit anVor,
                        Zeit endeBis);
    // Once the slot's last frame is followed by a pause (no frame up to
    // bis), what the receivers read after it, once.
    void LiesNachlauf(int platz, Platz& p, const TLeitungsverlauf& verlauf, Zeit bis);

    std::map<int, Platz> FPlaetze;
    std::vector<Stationsstand> FZeilen;
    Stoerbilanz FStoerung;
    Zeit FSeit = LLONG_MIN; // the slots' changes up to here are taken
    int FStoerplatz = -1;
    std::map<int, std::uint64_t> FBesitzer;
    bool FMitBesitzern = false;
    // What the last Folge read: the frames as received, the collisions.
    std::vector<std::pair<GelesenerRahmen, Zeit>> FGelesen;
    std::vector<Kollisionsmeldung> FKollidiert;
};

} // namespace station
