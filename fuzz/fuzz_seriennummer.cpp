// The serial number check on any two field texts, and the splitting of a
// pasted serial number, against the rule written plainly: the letters become
// their codes, and the number so formed is valid when 9 divides it.

#include "banknote/uPruefung.h"
#include "platform/ansi.h"
#include "pruefe.h"

#include <limits>
#include <string>

namespace {

using platform::AnsiString;

bool istBuchstabe(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool istZiffer(char c)
{
    return c >= '0' && c <= '9';
}

AnsiString code(char c)
{
    return std::to_string(static_cast<unsigned char>(c));
}

// The decimal digits of a positive number joined by "+", first digit first.
AnsiString ausgeschrieben(Gross zahl)
{
    AnsiString ziffern;
    for (; zahl > 0; zahl /= 10)
        ziffern.insert(ziffern.begin(), static_cast<char>('0' + static_cast<int>(zahl % 10)));
    AnsiString summe;
    for (const char z : ziffern) {
        if (!summe.empty())
            summe += '+';
        summe += z;
    }
    return summe;
}

int ziffernsumme(Gross zahl)
{
    int summe = 0;
    for (; zahl > 0; zahl /= 10)
        summe += static_cast<int>(zahl % 10);
    return summe;
}

void pruefeCheck(const AnsiString& buchstabe, const AnsiString& nummer)
{
    using scheinblick::Fehler;
    const scheinblick::Pruefung p = scheinblick::pruefeSeriennummer(buchstabe, nummer);
    bool europa = nummer.size() == 11 && istBuchstabe(nummer[0]);
    for (std::size_t i = 1; europa && i < nummer.size(); ++i)
        europa = istZiffer(nummer[i]);
    PRUEFE((p.serie == scheinblick::Serie::Europa) == europa);
    PRUEFE(p.buchstabe == platform::AnsiUpperCase(buchstabe));
    PRUEFE(p.nummer == (europa ? platform::AnsiUpperCase(nummer) : nummer));
    PRUEFE(p.zeile2 == p.buchstabe + p.nummer);

    if (buchstabe.empty()) {
        PRUEFE(p.fehler == Fehler::BuchstabeFehlt && p.zeile3.empty() && !p.gueltig);
        return;
    }
    const AnsiString zeile3 =
        code(p.buchstabe[0]) + (europa ? code(p.nummer[0]) + p.nummer.substr(1) : p.nummer);
    PRUEFE(p.zeile3 == zeile3);

    const std::optional<Gross> zahl = referenzGanzzahl(zeile3);
    const bool passt = zahl && *zahl <= std::numeric_limits<std::int64_t>::max();
    if (!passt) {
        PRUEFE(p.fehler == Fehler::KeineGanzzahl && !p.gueltig && p.zeile4.empty());
        PRUEFE(p.fehlermeldung.contains(platform::fromAnsi(zeile3)));
        return;
    }
    PRUEFE(p.fehler == Fehler::Keiner);
    // The digit sum of the number, not of the text: a leading zero or a
    // hexadecimal number counts by its value.
    PRUEFE(p.zeile4 == ausgeschrieben(*zahl) + " = " + std::to_string(ziffernsumme(*zahl)));
    PRUEFE(p.gueltig == (*zahl % 9 == 0));
    PRUEFE(p.zeile5 ==
           "Der Code " + p.zeile2 + (p.gueltig ? " ist g\xfcltig!" : " ist ung\xfcltig!"));
    PRUEFE(!p.herkunft.empty());
}

void pruefeAufteilung(const AnsiString& text)
{
    AnsiString zeichen;
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\xa0')
            zeichen += c;
    }
    bool form = zeichen.size() == 12 && istBuchstabe(zeichen[0]);
    for (std::size_t i = 1; form && i < zeichen.size(); ++i)
        form = istZiffer(zeichen[i]) || (i == 1 && istBuchstabe(zeichen[i]));
    const auto teile = scheinblick::teileSeriennummer(text);
    PRUEFE(teile.has_value() == form);
    if (!teile)
        return;
    PRUEFE(teile->buchstabe + teile->nummer == zeichen && teile->buchstabe.size() == 1);
    // A number split so always checks, with a verdict.
    const scheinblick::Pruefung p =
        scheinblick::pruefeSeriennummer(teile->buchstabe, teile->nummer);
    PRUEFE(p.fehler == scheinblick::Fehler::Keiner);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Eingabe eingabe(data, size);
    const AnsiString buchstabe = eingabe.text();
    const AnsiString nummer = eingabe.rest();
    pruefeCheck(buchstabe, nummer);
    pruefeAufteilung(buchstabe + nummer);
    return 0;
}
