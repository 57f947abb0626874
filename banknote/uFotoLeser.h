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
};

struct Lesung
{
    Aufteilung felder;    // for the letter and the number field
    QString seriennummer; // the twelve characters: "UC7098195133"
    Serie serie = Serie::Erste;
    QRect rahmen; // of the line it was found in
    bool gueltig = false;
    int aenderungen = 0; // characters read as their look-alike
};

std::optional<Lesung> waehleSeriennummer(const std::vector<Textfund>& funde);

} // namespace scheinblick
