#pragma once
// Reading a serial number from what text recognition found on a photo,
// without the recognition itself: the found lines go in, the serial number
// that fits one of the two series' formats best comes out.
//
// Recognition confuses letters and digits that look alike (O and 0, I and 1,
// S and 5, B and 8, ...). Where a format asks for a digit, a letter of that
// kind is read as its digit, and the other way round; each such change costs.
// The candidate with the fewest changes wins; among equals a number that
// passes the check beats one that does not, then the surer recognition.
//
// The second character is a letter in the Europa series and a digit in the
// first, so there a look-alike fits either format and costs nothing: the
// check decides, and where it cannot, what recognition saw. A reading is in
// doubt where another one is as likely and the check does not rule it out:
// the look-alike in the second place, another character recognition thought
// possible (alone, or two at once), another line or look with another number
// that passes, a first letter not given out, each unsure place of a line
// recognition rates poorly. Such a reading is no verdict: the user compares the
// places in doubt with the note.

#include "uPruefung.h"

#include <QRect>
#include <QString>
#include <optional>
#include <vector>

namespace scheinblick {

// One line of text as recognition found it, with where it stands on the
// photo and how sure recognition was (0 to 100).
struct Textfund
{
    QString text;
    QRect rahmen;
    float sicherheit = 0;
    // For each letter and digit of the text in turn, when recognition names
    // them: the other characters it thought possible there.
    std::vector<QByteArray> andere;
};

// A place of the number that may also be another character.
struct Zweifel
{
    int stelle = 0; // 0 for the first character
    char gelesen = 0;
    char oder = 0; // 0: the character read cannot be right, nothing better known
    friend bool operator==(const Zweifel&, const Zweifel&) = default;
};

struct Lesung
{
    Aufteilung felder;    // for the letter and the number field
    QString seriennummer; // the twelve characters: "UC7098195133"
    Serie serie = Serie::Erste;
    QRect rahmen; // of the line it was found in
    bool gueltig = false;
    int aenderungen = 0; // characters read as their look-alike
    // Empty when the reading is sure: the check's verdict stands.
    std::vector<Zweifel> zweifel;
    bool sicher() const { return zweifel.empty(); }
};

std::optional<Lesung> waehleSeriennummer(const std::vector<Textfund>& funde);

// The places in doubt for the user, in German: "das 2. Zeichen (O oder 0)".
QString beschreibeZweifel(const Lesung& lesung);

} // namespace scheinblick
