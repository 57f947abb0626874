/*
 * Checks the form of link, neighbour and route lines with one helper, Pruefe, which expects two
 * leading node letters for links and routes and one for neighbours. Costs are read by GanzeZahl
 * within the 32-bit range, and Auszug shortens quoted text so that each message stays one line.
 */
#include "uEintraege.h"

#include "platform/convert.h"

#include <limits>

using platform::fromAnsi;

namespace {

// A line of `buchstaben` node letters followed by its cost.
std::optional<QString> Pruefe(const AnsiString& zeile, std::size_t buchstaben)
{
    // A line of exactly its letters passes here and reaches the cost check with an empty text.
    if (zeile.size() < buchstaben)
        return QStringLiteral("zu kurz");
    for (std::size_t i = 0; i < buchstaben; ++i)
        if (!IstKnoten(zeile[i]))
            return QLatin1Char('\'') + fromAnsi(zeile.substr(i, 1)) +
                   QStringLiteral("' ist kein Knoten (A bis G)");
    // Everything after the letters is the cost, so "AB-3" is checked as "-3".
    const std::string_view kosten = std::string_view(zeile).substr(buchstaben);
    if (!GanzeZahl(kosten))
        return QLatin1Char('\'') + Auszug(fromAnsi(kosten)) +
               QStringLiteral("' ist keine ganze Zahl");
    return std::nullopt;
}

} // namespace

QString Auszug(const QString& text)
{
    if (text.size() <= kAuszugLaenge)
        return text;
    // Not between the two halves of a character outside the 16-bit range.
    qsizetype laenge = kAuszugLaenge;
    // The cut falls after 40 UTF-16 units. If the 40th is the first half of a pair, the cut moves
    // to 39 so no half character is left.
    if (text[laenge - 1].isHighSurrogate())
        --laenge;
    return text.left(laenge) + QStringLiteral("…");
}

std::optional<std::int32_t> GanzeZahl(std::string_view text)
{
    // The parser is given the 32-bit bounds, so a larger number gives no value, and the cast below
    // cannot change one that was accepted.
    const auto wert = platform::tryParseInteger(text, std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max());
    if (!wert)
        return std::nullopt;
    return static_cast<std::int32_t>(*wert);
}

std::optional<QString> VerbindungsFehler(const AnsiString& zeile)
{
    return Pruefe(zeile, 2);
}

std::optional<QString> NachbarFehler(const AnsiString& zeile)
{
    return Pruefe(zeile, 1);
}

std::optional<QString> RoutenFehler(const AnsiString& zeile)
{
    return Pruefe(zeile, 2);
}
