#include "uPruefung.h"

#include "platform/convert.h"

#include <algorithm>
#include <limits>

namespace scheinblick {

using platform::AnsiString;

namespace {

// Where a note comes from, by the first letter of its serial number, as the
// European Central Bank publishes it on its pages about the serial numbers of
// the two series: in the first series the central bank that had the note
// made, in the Europa series the printing works. Letters missing here are
// not assigned.
// R went to Luxembourg, whose central bank has its notes made under other
// banks' letters. F is free in the ECB's list of printing works as last
// published, but notes printed in Sofia have carried it since 2019. PWPW stands
// for Polska Wytwórnia Papierów Wartościowych, whose name the code page
// cannot spell.
struct Kennbuchstabe
{
    char buchstabe;
    const char* ausgabeland;
    const char* druckerei;
};
constexpr Kennbuchstabe kKennbuchstaben[] = {
    {'B', "Litauen", nullptr},
    {'C', "Lettland", nullptr},
    {'D', "Estland", "PWPW, Warschau"},
    {'E', "Slowakei", "Oberthur Fiduciaire, Chantepie"},
    {'F', "Malta", "Oberthur Fiduciaire AD, Sofia"},
    {'G', "Zypern", nullptr},
    {'H', "Slowenien", "De La Rue, Loughton"},
    {'J', nullptr, "De La Rue, Gateshead"},
    {'L', "Finnland", nullptr},
    {'M', "Portugal", "Valora, Carregado"},
    {'N', "\xd6sterreich", "Oesterreichische Banknoten- und Sicherheitsdruck, Wien"},
    {'P', "Niederlande", "Joh. Ensched\xe9, Haarlem"},
    {'R', "Luxemburg", "Bundesdruckerei, Berlin"},
    {'S', "Italien", "Banca d'Italia, Rom"},
    {'T', "Irland", "Central Bank of Ireland, Dublin"},
    {'U', "Frankreich", "Banque de France, Chamali\xe8res"},
    {'V', "Spanien",
     "F\xe1"
     "brica Nacional de Moneda y Timbre, Madrid"},
    {'W', nullptr, "Giesecke & Devrient, Leipzig"},
    {'X', "Deutschland", "Giesecke & Devrient, M\xfcnchen"},
    {'Y', "Griechenland", "Bank of Greece, Athen"},
    {'Z', "Belgien", "Banque Nationale de Belgique, Br\xfcssel"},
};

AnsiString herkunftVon(char buchstabe, Serie serie)
{
    for (const Kennbuchstabe& k : kKennbuchstaben) {
        if (k.buchstabe != buchstabe)
            continue;
        if (serie == Serie::Erste && k.ausgabeland)
            return AnsiString("Ausgabeland: ") + k.ausgabeland;
        if (serie == Serie::Europa && k.druckerei)
            return AnsiString("Druckerei: ") + k.druckerei;
    }
    return "Buchstabe nicht vergeben";
}

bool istBuchstabe(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool istZiffer(char c)
{
    return c >= '0' && c <= '9';
}

bool nurZiffern(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), istZiffer);
}

// The number field of a Europa-series note: its second letter, then ten digits.
bool istEuropaNummer(std::string_view nummer)
{
    return nummer.size() == 11 && istBuchstabe(nummer[0]) && nurZiffern(nummer.substr(1));
}

AnsiString codeVon(char c)
{
    return platform::IntToStr(static_cast<unsigned char>(c));
}

} // namespace

Quersumme berechneQuersumme(std::int64_t zahl)
{
    Quersumme result;
    bool first = true;
    while (zahl > 0) {
        const auto ziffer = static_cast<std::int32_t>(zahl % 10);
        // Each digit goes in front, so the sum reads from the most significant digit.
        result.ausgeschrieben = first ? platform::IntToStr(ziffer)
                                      : platform::IntToStr(ziffer) + "+" + result.ausgeschrieben;
        first = false;
        result.summe += ziffer;
        zahl /= 10;
    }
    return result;
}

Pruefung pruefeSeriennummer(std::string_view buchstabe, std::string_view nummer)
{
    Pruefung p;
    p.serie = istEuropaNummer(nummer) ? Serie::Europa : Serie::Erste;
    p.buchstabe = platform::AnsiUpperCase(buchstabe);
    // Only a Europa number is upper-cased: any other text goes into the
    // conversion, and its message, exactly as typed.
    p.nummer = p.serie == Serie::Europa ? platform::AnsiUpperCase(nummer) : AnsiString(nummer);
    p.zeile2 = p.buchstabe + p.nummer;

    if (p.buchstabe.empty()) {
        p.fehler = Fehler::BuchstabeFehlt;
        p.fehlermeldung = QStringLiteral("Please enter the letter of the serial number");
        return p;
    }
    p.zeile3 = codeVon(p.buchstabe[0]);
    if (p.serie == Serie::Europa)
        p.zeile3 += codeVon(p.nummer[0]) + p.nummer.substr(1);
    else
        p.zeile3 += p.nummer;

    const auto zahl = platform::tryParseInteger(p.zeile3, std::numeric_limits<std::int64_t>::min(),
                                                std::numeric_limits<std::int64_t>::max());
    if (!zahl) {
        p.fehler = Fehler::KeineGanzzahl;
        p.fehlermeldung = platform::convertError(p.zeile3).Message();
        return p;
    }
    const Quersumme quersumme = berechneQuersumme(*zahl);
    p.zeile4 = quersumme.ausgeschrieben + " = " + platform::IntToStr(quersumme.summe);
    p.gueltig = quersumme.summe % 9 == 0;
    p.zeile5 = "Der Code " + p.zeile2 + (p.gueltig ? " ist g\xfcltig!" : " ist ung\xfcltig!");
    p.herkunft = herkunftVon(p.buchstabe[0], p.serie);
    return p;
}

bool istVergeben(char buchstabe, Serie serie)
{
    return std::any_of(std::begin(kKennbuchstaben), std::end(kKennbuchstaben),
                       [&](const Kennbuchstabe& k) {
                           return k.buchstabe == buchstabe &&
                                  (serie == Serie::Erste ? k.ausgabeland : k.druckerei);
                       });
}

std::optional<Aufteilung> teileSeriennummer(std::string_view text)
{
    AnsiString zeichen;
    for (const char c : text) {
        // 0xA0, the no-break space, groups the digits on many web pages.
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\xa0')
            zeichen += c;
    }
    if (zeichen.size() != 12 || !istBuchstabe(zeichen[0]))
        return std::nullopt;
    const std::size_t ersteZiffer = istBuchstabe(zeichen[1]) ? 2 : 1;
    if (!nurZiffern(std::string_view(zeichen).substr(ersteZiffer)))
        return std::nullopt;
    return Aufteilung{zeichen.substr(0, 1), zeichen.substr(1)};
}

} // namespace scheinblick
