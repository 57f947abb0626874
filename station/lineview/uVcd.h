#pragma once
// Recordings of the line as Value Change Dump files (IEEE 1364), the format
// that logic analysers and waveform viewers read.
//
// A file that Bitlauf saves holds one wire for the whole line (wired-OR) and
// one for each station slot that drove it, on a microsecond timescale; its
// header comments name the bit time, the recording station's address, the
// clock time of its start and the address each slot sent from, and list
// every frame read from the line and every collision that the recording
// station's sender found, each with its instant. In the header, in ASCII,
// and not among the values nor as a string signal: a logic-analyser reader
// stops at the first comment among the values and skips string signals
// with a warning, and a waveform viewer refuses a header comment that is
// not ASCII.
//
// Reading takes such a file back (also one whose collisions are comments
// among the values, as earlier versions wrote them), and also a file of
// another tool: its first one-bit signal is the line. Reading never trusts
// the file: every fault raises a German message that names the file's
// line, and what a file may ask of memory and time is bounded (the kVcd
// constants below); what lies beyond a bound is left out, and the
// recording says so.

#include "mTLeitungsverlauf.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QMimeData;

#include <cstddef>
#include <memory>
#include <vector>

namespace station {

// A stretch of the line as a recording holds it. Each list of levels starts
// with the level at von, as an entry at von, followed by the changes in
// (von, bis], in time order.
struct Aufnahme
{
    Zeit von = 0;
    Zeit bis = 0;
    // Bit time in ns. bitzeitAusDatei: named by the file (or the history);
    // otherwise taken from the line's shortest pulse.
    Zeit bitzeit = 0;
    bool bitzeitAusDatei = false;
    int eigeneAdresse = -1; // the recording station's; -1 unknown
    Zeit wanduhr = -1;      // local time of day at von, ns; -1 unknown
    std::vector<Flanke> leitung;
    // Where the record holds no level (the picture was hidden, or the file
    // says x); the line reads as off there, and is written as x.
    std::vector<Abschnitt> luecken;

    struct Platz
    {
        int nummer = 0;
        std::vector<Flanke> flanken;
        // The sources of the correct frames that this slot alone drove.
        std::vector<int> adressen;
    };
    std::vector<Platz> plaetze;
    // Frames read from the line; written in the header, not read back.
    std::vector<GelesenerRahmen> rahmen;
    // What the recording station's sender found, written and read back.
    std::vector<Kollisionsmeldung> kollisionen;
    // What reading left out or read otherwise to stay within its bounds,
    // one German sentence each; empty when the file was read whole.
    QStringList ausgelassen;
};

// What the history holds from von to bis (clipped to what it keeps).
Aufnahme NimmAuf(const TLeitungsverlauf& verlauf, Zeit von, Zeit bis);

// The recording as the text of a VCD file, dated datum.
QByteArray SchreibeVcd(const Aufnahme& aufnahme,
                       const QDateTime& datum = QDateTime::currentDateTime());

// Files larger than this are not read.
constexpr qint64 kVcdHoechstens = 64 * 1024 * 1024;
// What a file may ask: a recording is read up to this long after its first
// instant (a few times the span a station keeps; at the fastest rate's bit
// time no more frames than a line window keeps), ...
constexpr Zeit kVcdLaengste = 5 * 60 * TLeitungsverlauf::kSekunde;
// ... up to this many level changes of the line, and of the slots together
// (what a line window's history keeps), ...
constexpr std::size_t kVcdHoechstensWechsel = 1'000'000;
// ... and this many collisions; a file that defines more signals, or longer
// identifiers, is refused.
constexpr std::size_t kVcdHoechstensKollisionen = 200'000;
constexpr std::size_t kVcdHoechstensSignale = 100'000;
constexpr std::size_t kVcdLaengsteKennung = 256;

// Reads the text of a VCD file; platform::Exception with a German message
// that names the line when it is none or is damaged. The recording starts
// at 0, the file's first instant. Its bit time is the file's own, else the
// line's shortest pulse, either within the rates a station can send.
Aufnahme LiesVcd(const QByteArray& text);
// Reads a file, refusing one larger than kVcdHoechstens before reading it.
Aufnahme LiesVcdDatei(const QString& pfad);

// The shortest complete pulse of either level on the line, or 0 for none:
// a start bit or a single bit lasts one bit time.
Zeit KuerzesterPuls(const std::vector<Flanke>& leitung);

// A recording as a line picture's source: the whole stretch at once, read
// at a bit time that the window may change.
class Aufnahmequelle : public Leitungsquelle
{
public:
    explicit Aufnahmequelle(Aufnahme aufnahme);

    Zeit HoleVerlauf(Zeit seit, std::vector<Flanke>& aus) override;
    Zeit HoleVerlaufMitPlaetzen(Zeit seit, std::vector<Flanke>& aus,
                                std::vector<Platzflanke>& plaetze) override;
    void HoleLuecken(Zeit seit, std::vector<Abschnitt>& aus) override;
    std::uint64_t HoleLesungen(std::uint64_t ab, std::vector<Empfangslesung>& aus) override;
    std::uint64_t HoleKollisionen(std::uint64_t ab, std::vector<Kollisionsmeldung>& aus) override;
    Einstellung HoleEinstellung() override { return FEinstellung; }
    Zeit Jetzt() override { return FAufnahme.bis; }
    Zeit WanduhrVersatz() override;

    void SetzeBitzeit(Zeit bitzeit) { FEinstellung.bitzeit = bitzeit; }
    const Aufnahme& Daten() const { return FAufnahme; }
    // A history that keeps the whole stretch, read from its start.
    std::unique_ptr<TLeitungsverlauf> NeuerVerlauf();

private:
    Aufnahme FAufnahme;
    std::vector<Platzflanke> FPlaetze; // all slots' changes, in time order
    Einstellung FEinstellung;
};

// The first local file ending in ".vcd" among dropped data, or empty.
QString VcdAusAblage(const QMimeData* daten);

} // namespace station
