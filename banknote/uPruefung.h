#pragma once
// The serial number check of Scheinblick, without widgets: the texts of the
// letter field and the number field go in, the lines the window shows (or the
// error it reports) come out.
//
// A first-series note has one letter and eleven digits; the letter goes into
// the letter field, the digits into the number field. A Europa-series note
// has two letters and ten digits; its second letter stands at the head of the
// number field. Either way the letters are replaced by their character codes
// in decimal, and the number so formed must be divisible by 9, that is, its
// digit sum must be.

#include "platform/ansi.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

namespace scheinblick {

// The digit sum of a number and its written-out addition, most significant
// digit first ("8+8+1"); empty for numbers of 0 or below.
struct Quersumme
{
    std::int32_t summe = 0;
    platform::AnsiString ausgeschrieben;
};
Quersumme berechneQuersumme(std::int64_t zahl);

enum class Serie
{
    Erste,
    Europa
};

// Where a check stopped. BuchstabeFehlt stops before the line of codes,
// KeineGanzzahl after it; the lines after the stop stay empty and the window
// leaves their labels as they were.
enum class Fehler
{
    Keiner,
    BuchstabeFehlt,
    KeineGanzzahl
};

struct Pruefung
{
    Serie serie = Serie::Erste;
    // The two fields as they are to show: letters in upper case.
    platform::AnsiString buchstabe;
    platform::AnsiString nummer;
    platform::AnsiString zeile2; // letters and digits
    platform::AnsiString zeile3; // character codes and digits
    platform::AnsiString zeile4; // the digit sum written out
    platform::AnsiString zeile5; // the verdict
    bool gueltig = false;
    // The issuing country (first series) or the printing works (Europa
    // series) of the first letter; empty after an error.
    platform::AnsiString herkunft;
    Fehler fehler = Fehler::Keiner;
    // For KeineGanzzahl the conversion message in the program's language.
    QString fehlermeldung;
};

// Any texts are accepted, of any length; the fields' own limits do not apply.
Pruefung pruefeSeriennummer(std::string_view buchstabe, std::string_view nummer);

// A whole serial number as it might be pasted, split over the two fields:
// one letter and eleven digits, or two letters and ten digits, with blanks,
// tabs and line breaks anywhere. Nothing for any other text.
struct Aufteilung
{
    platform::AnsiString buchstabe;
    platform::AnsiString nummer;
};
std::optional<Aufteilung> teileSeriennummer(std::string_view text);

// Whether a first letter names a country (first series) or a printing works
// (Europa series): the letters a made-up number should start with.
bool istVergeben(char buchstabe, Serie serie);

} // namespace scheinblick
