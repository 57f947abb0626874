/*
 * Builds Bitlauf's help: where its pages live, which page each named control or window leads to,
 * and HTML fragments of worked examples for the pages. lege runs a real TSender through its
 * address, data, check-code and bit-spreading steps, so the frame bits shown are the ones the
 * station itself would send. pruefeingabe and division reproduce the check-code arithmetic by hand
 * next to them. rahmenW, pruefcodes and bitzeiten each return one fragment, and BitlaufBeispiele
 * collects them by region name.
 */
#include "uHilfe.h"

#include "mTSender.h"
#include "uUtil.h"

namespace station {

namespace {

QString binaer(unsigned wert, int stellen)
{
    // Pads on the left with zeros to a fixed width, e.g. binaer(5, 4) gives "0101"; a value
    // needing more digits than stellen is not cut.
    return QStringLiteral("%1").arg(wert, stellen, 2, QLatin1Char('0'));
}

struct Rahmenbild
{
    std::uint8_t pruefcode = 0;
    QString bits; // bit 1 first, groups of four
};

// Lays the frame out as the sender does.
Rahmenbild lege(std::uint8_t ziel, std::uint8_t quelle, std::uint8_t daten)
{
    // The setters must come before BerechnePruefcode, and the check code before VerteileBits, as
    // the sender lays out a frame.
    TSender sender;
    sender.SetzeZiel(ziel);
    sender.SetzeQuelle(quelle);
    sender.SetzeDaten(daten);
    sender.BerechnePruefcode();
    sender.VerteileBits();
    Rahmenbild bild;
    bild.pruefcode = sender.HolePruefcode();
    // HoleBit counts from 1 to 20; a space follows bits 4, 8, 12 and 16, giving five groups and no
    // trailing blank.
    for (int k = 1; k <= 20; ++k) {
        bild.bits += sender.HoleBit(k) != 0 ? QLatin1Char('1') : QLatin1Char('0');
        if (k % 4 == 0 && k < 20)
            bild.bits += QLatin1Char(' ');
    }
    return bild;
}

std::uint16_t pruefeingabe(unsigned ziel, unsigned quelle, unsigned daten)
{
    // Destination in the top four bits, source in the next four and data in the low byte, e.g. (3,
    // 3, 'W') gives (51) × 256 + 87 = 13143 = 0x3357.
    return static_cast<std::uint16_t>((ziel * 16 + quelle) * 256 + daten);
}

QString zeichenName(std::uint8_t daten)
{
    if (daten == ' ')
        return QStringLiteral("Leerzeichen");
    return QStringLiteral("„%1“").arg(QChar(daten));
}

// The long division of the check input, followed by four 0 bits, by 10011,
// written as on paper: every step where the leading bit is 1.
QString division(std::uint16_t eingabe)
{
    // Shifting left by four appends the four 0 bits, so the 16-bit input fills bits 19 to 4 of 20.
    const unsigned dividend = static_cast<unsigned>(eingabe) << 4; // 20 bits
    QString zeilen = binaer(dividend, 20) + QStringLiteral("   (Prüfeingabe und 0000)\n");
    unsigned rest = dividend;
    // Only bits 19 down to 4 are cleared, so after the loop at most the low four bits are left,
    // and these are the remainder.
    for (int stelle = 19; stelle >= 4; --stelle) {
        if ((rest >> stelle & 1u) == 0)
            continue;
        // 0x13 is 10011; shifting it by stelle − 4 puts its top bit under the leading 1 being
        // cleared.
        const unsigned teiler = 0x13u << (stelle - 4);
        // The indent lines each divisor and partial remainder up under the bit it starts at, as on
        // paper.
        const int einzug = 19 - stelle;
        zeilen += QString(einzug, QLatin1Char(' ')) + QStringLiteral("10011\n");
        rest ^= teiler;
        zeilen +=
            QString(einzug, QLatin1Char(' ')) + binaer(rest, 20).mid(einzug) + QLatin1Char('\n');
    }
    zeilen += QStringLiteral("Rest: ") + binaer(rest, 4);
    return zeilen;
}

QString rahmenW()
{
    const std::uint8_t ziel = 3, quelle = 3, daten = 'W';
    const Rahmenbild bild = lege(ziel, quelle, daten);
    const std::uint16_t eingabe = pruefeingabe(ziel, quelle, daten);
    QString s = QStringLiteral("<table border=\"1\" cellpadding=\"4\" cellspacing=\"0\">\n"
                               "<tr><th>Bits</th><th>Feld</th><th>Wert</th><th>auf der "
                               "Leitung</th></tr>\n");
    s += QStringLiteral("<tr><td>1–4</td><td>Ziel</td><td>%1</td><td>%2</td></tr>\n")
             .arg(ziel)
             .arg(binaer(ziel, 4));
    s += QStringLiteral("<tr><td>5–8</td><td>Quelle</td><td>%1</td><td>%2</td></tr>\n")
             .arg(quelle)
             .arg(binaer(quelle, 4));
    // The data byte is shown as its high nibble, then its low one.
    s += QStringLiteral("<tr><td>9–16</td><td>Daten</td><td>%1, Code %2</td><td>%3 %4</td></tr>\n")
             .arg(zeichenName(daten))
             .arg(daten)
             .arg(binaer(daten >> 4, 4), binaer(daten & 0xF, 4));
    s += QStringLiteral("<tr><td>17–20</td><td>Prüfcode</td><td>%1</td><td>%2</td></tr>\n")
             .arg(bild.pruefcode)
             .arg(binaer(bild.pruefcode, 4));
    s += QStringLiteral("</table>\n");
    // The last two-argument arg fills %5 with the input as four upper-case hex digits and %6 with
    // the sender's bit groups.
    s += QStringLiteral("<p>Prüfeingabe: (%1 × 16 + %2) × 256 + %3 = %4 = 0x%5. "
                        "Der ganze Rahmen, Bit 1 zuerst: <b>%6</b></p>\n")
             .arg(ziel)
             .arg(quelle)
             .arg(daten)
             .arg(eingabe)
             .arg(QStringLiteral("%1").arg(eingabe, 4, 16, QLatin1Char('0')).toUpper(), bild.bits);
    s += QStringLiteral("<pre>\n") + division(eingabe) + QStringLiteral("\n</pre>");
    return s;
}

QString pruefcodes()
{
    struct Fall
    {
        unsigned ziel, quelle, daten;
    };
    const Fall faelle[] = {{0, 0, 0},   {3, 3, 'A'}, {3, 3, 'W'},
                           {3, 3, ' '}, {1, 7, 'A'}, {15, 7, 'a'}};
    QString s = QStringLiteral("<table border=\"1\" cellpadding=\"4\" cellspacing=\"0\">\n"
                               "<tr><th>Ziel</th><th>Quelle</th><th>Daten</th>"
                               "<th>Prüfeingabe</th><th>Prüfcode</th><th>Rahmen</th></tr>\n");
    for (const Fall& f : faelle) {
        const auto daten = static_cast<std::uint8_t>(f.daten);
        const Rahmenbild bild =
            lege(static_cast<std::uint8_t>(f.ziel), static_cast<std::uint8_t>(f.quelle), daten);
        const std::uint16_t eingabe = pruefeingabe(f.ziel, f.quelle, f.daten);
        s += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>0x%4</td>"
                            "<td>%5 (%6)</td><td><tt>%7</tt></td></tr>\n")
                 .arg(f.ziel)
                 .arg(f.quelle)
                 .arg(daten == 0 ? QStringLiteral("Code 0") : zeichenName(daten))
                 .arg(QStringLiteral("%1").arg(eingabe, 4, 16, QLatin1Char('0')).toUpper())
                 .arg(Crc4(eingabe))
                 .arg(binaer(Crc4(eingabe), 4), bild.bits);
    }
    s += QStringLiteral("</table>");
    return s;
}

QString bitzeiten()
{
    QString kopf = QStringLiteral("<tr><th>Baud</th>");
    QString zeile = QStringLiteral("<tr><th>Bitzeit T (ms)</th>");
    // One column per entry of kRaten, with the rate on top and Bitzeit of that rate below it.
    for (const std::int32_t rate : kRaten) {
        kopf += QStringLiteral("<td>%1</td>").arg(rate);
        zeile += QStringLiteral("<td>%1</td>").arg(Bitzeit(rate));
    }
    return QStringLiteral("<table border=\"1\" cellpadding=\"4\" cellspacing=\"0\">\n") + kopf +
           QStringLiteral("</tr>\n") + zeile + QStringLiteral("</tr>\n</table>");
}

} // namespace

platform::HelpContents BitlaufHilfe()
{
    platform::HelpContents c;
    c.program = QStringLiteral("Bitlauf");
    c.home = QUrl(QStringLiteral("qrc:/hilfe/bitlauf/index.html"));
    const QString fenster = QStringLiteral("fenster.html");
    // Keys are object names of controls and windows; the three port buttons share one page, and
    // the settings, sender and receiver controls jump to anchors in fenster.html.
    c.topics = {
        {QStringLiteral("Leitungsbild"), QStringLiteral("leitung.html")},
        {QStringLiteral("Klassenfenster"), QStringLiteral("klasse.html")},
        {QStringLiteral("rbCom1"), QStringLiteral("bus.html")},
        {QStringLiteral("rbCom2"), QStringLiteral("bus.html")},
        {QStringLiteral("rbSim"), QStringLiteral("bus.html")},
        {QStringLiteral("cbBaud"), fenster + QStringLiteral("#einstellungen")},
        {QStringLiteral("eEAdr"), fenster + QStringLiteral("#einstellungen")},
        {QStringLiteral("eZAdr"), fenster + QStringLiteral("#einstellungen")},
        {QStringLiteral("bLeitung"), QStringLiteral("leitung.html")},
        {QStringLiteral("bSende"), fenster + QStringLiteral("#sender")},
        {QStringLiteral("bStop"), fenster + QStringLiteral("#sender")},
        {QStringLiteral("mSend"), fenster + QStringLiteral("#sender")},
        {QStringLiteral("bLoesche"), fenster + QStringLiteral("#empfaenger")},
        {QStringLiteral("cbAlles"), fenster + QStringLiteral("#empfaenger")},
    };
    return c;
}

QMap<QString, QString> BitlaufBeispiele()
{
    // Every fragment is computed anew on each call.
    return {
        {QStringLiteral("rahmen-w"), rahmenW()},
        {QStringLiteral("pruefcodes"), pruefcodes()},
        {QStringLiteral("bitzeiten"), bitzeiten()},
    };
}

} // namespace station
