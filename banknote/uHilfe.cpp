/*
 * Builds Scheinblick's help contents and the worked examples on its pages. Each example runs
 * pruefeSeriennummer on fixed inputs and lays its lines out as an HTML table, so the pages show
 * exactly what the check produces.
 */
#include "uHilfe.h"

#include "uPruefung.h"

namespace scheinblick {

namespace {

// The lines the window shows for one input, as a table.
QString beispiel(const char* buchstabe, const char* nummer)
{
    const Pruefung p = pruefeSeriennummer(buchstabe, nummer);
    // Each row pairs a label with one line of the check, converted from its ANSI string and
    // HTML-escaped so that characters such as < or & show as text.
    const auto zeile = [](const QString& feld, const platform::AnsiString& text) {
        return QStringLiteral("<tr><td>%1</td><td><tt>%2</tt></td></tr>\n")
            .arg(feld, platform::fromAnsi(text).toHtmlEscaped());
    };
    // The paragraph shows the input as typed, while the table shows the check's upper-cased lines,
    // so "x" appears here and X below.
    QString s = QStringLiteral("<p>Eingabe: „%1“ im Buchstabenfeld, „%2“ im Nummernfeld.</p>\n")
                    .arg(QString::fromLatin1(buchstabe), QString::fromLatin1(nummer));
    s += QStringLiteral("<table border=\"1\" cellpadding=\"4\" cellspacing=\"0\">\n");
    s += zeile(QStringLiteral("Zeile 1: Buchstaben und Ziffern"), p.zeile2);
    s += zeile(QStringLiteral("Zeile 2: Codes und Ziffern"), p.zeile3);
    s += zeile(QStringLiteral("Zeile 3: Quersumme"), p.zeile4);
    // The verdict cell is green when the number passes and red when it fails.
    s += QStringLiteral("<tr><td>Zeile 4: Urteil</td><td bgcolor=\"%1\"><tt>%2</tt></td></tr>\n")
             .arg(p.gueltig ? QStringLiteral("#00ff00") : QStringLiteral("#ff0000"),
                  platform::fromAnsi(p.zeile5).toHtmlEscaped());
    s += zeile(QStringLiteral("rechts oben: Herkunft"), p.herkunft);
    return s + QStringLiteral("</table>");
}

} // namespace

platform::HelpContents ScheinblickHilfe()
{
    platform::HelpContents c;
    c.program = QStringLiteral("Scheinblick");
    c.home = QUrl(QStringLiteral("qrc:/hilfe/scheinblick/index.html"));
    return c;
}

QMap<QString, QString> ScheinblickBeispiele()
{
    // Traced: X has code 88, so "8812345678901" sums to 62, remainder 8, invalid; ending in 2
    // makes 63, valid. For Europa, U and A give 85 and 65, and "85651234567893" sums to 72, valid.
    return {
        {QStringLiteral("erste-ungueltig"), beispiel("x", "12345678901")},
        {QStringLiteral("erste-gueltig"), beispiel("X", "12345678902")},
        {QStringLiteral("europa"), beispiel("U", "A1234567893")},
    };
}

} // namespace scheinblick
