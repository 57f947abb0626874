#include "uFotoLeser.h"

#include <tuple>

namespace scheinblick {

namespace {

constexpr int kLaenge = 12;

// Look-alikes, as recognition mixes them up on printed serial numbers.
char alsZiffer(char c)
{
    switch (c) {
    case 'O':
    case 'Q':
    case 'D':
    case 'U':
        return '0';
    case 'I':
    case 'L':
    case 'T':
    case 'J':
        return '1';
    case 'Z':
        return '2';
    case 'A':
        return '4';
    case 'S':
        return '5';
    case 'G':
        return '6';
    case 'B':
        return '8';
    default:
        return 0;
    }
}

char alsBuchstabe(char c)
{
    switch (c) {
    case '0':
        return 'O';
    case '1':
        return 'I';
    case '2':
        return 'Z';
    case '4':
        return 'A';
    case '5':
        return 'S';
    case '6':
        return 'G';
    case '8':
        return 'B';
    default:
        return 0;
    }
}

bool istZiffer(char c)
{
    return c >= '0' && c <= '9';
}

bool istBuchstabe(char c)
{
    return c >= 'A' && c <= 'Z';
}

// The twelve characters read in the series' format, with the number of
// look-alikes taken; nothing when a character fits neither way.
std::optional<std::pair<platform::AnsiString, int>> inFormat(std::string_view zeichen, Serie serie)
{
    const int buchstaben = serie == Serie::Europa ? 2 : 1;
    platform::AnsiString s;
    int aenderungen = 0;
    for (int i = 0; i < kLaenge; ++i) {
        const char c = zeichen[static_cast<std::size_t>(i)];
        const bool buchstabeHier = i < buchstaben;
        if (buchstabeHier ? istBuchstabe(c) : istZiffer(c)) {
            s += c;
            continue;
        }
        const char ersatz = buchstabeHier ? alsBuchstabe(c) : alsZiffer(c);
        if (!ersatz)
            return std::nullopt;
        s += ersatz;
        ++aenderungen;
    }
    return std::make_pair(s, aenderungen);
}

} // namespace

std::optional<Lesung> waehleSeriennummer(const std::vector<Textfund>& funde)
{
    std::optional<Lesung> beste;
    float besteSicherheit = 0;
    const auto rang = [](const Lesung& l, float sicherheit) {
        return std::make_tuple(-l.aenderungen, l.gueltig, sicherheit);
    };
    for (const Textfund& fund : funde) {
        // Blanks and punctuation inside the number are gaps in print or noise.
        platform::AnsiString zeichen;
        for (const QChar c : fund.text.toUpper())
            if (c.unicode() < 128 && c.isLetterOrNumber())
                zeichen += static_cast<char>(c.unicode());
        for (std::size_t von = 0; von + kLaenge <= zeichen.size(); ++von) {
            const std::string_view fenster = std::string_view(zeichen).substr(von, kLaenge);
            for (const Serie serie : {Serie::Erste, Serie::Europa}) {
                const auto gelesen = inFormat(fenster, serie);
                if (!gelesen)
                    continue;
                Lesung l;
                l.serie = serie;
                l.seriennummer = QString::fromLatin1(gelesen->first);
                l.felder = {gelesen->first.substr(0, 1), gelesen->first.substr(1)};
                l.rahmen = fund.rahmen;
                l.aenderungen = gelesen->second;
                const Pruefung p = pruefeSeriennummer(l.felder.buchstabe, l.felder.nummer);
                l.gueltig = p.fehler == Fehler::Keiner && p.gueltig;
                if (!beste || rang(l, fund.sicherheit) > rang(*beste, besteSicherheit)) {
                    beste = l;
                    besteSicherheit = fund.sicherheit;
                }
            }
        }
    }
    return beste;
}

} // namespace scheinblick
