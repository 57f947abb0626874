/*
 * Draws a two-page worksheet for the serial-number check: a task page with five empty working
 * boxes under each number, then a key page. Blatt pairs the painter with the device's dots per
 * millimetre, so all layout is given in millimetres. zeichneArbeitsblatt draws onto any paged
 * device, and speichereArbeitsblatt wraps it in an A4 PDF writer on a file.
 */
#include "uArbeitsblatt.h"

#include <QFile>
#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace scheinblick {

namespace {

// Lengths in millimetres on the device.
struct Blatt
{
    QPainter& p;
    // At the PDF's 300 dpi this is 300 / 25.4 ≈ 11.8, so mm(10) is about 118 dots.
    double dpmm;
    double mm(double laenge) const { return laenge * dpmm; }
    QRectF rechteck(double x, double y, double w, double h) const
    {
        return {mm(x), mm(y), mm(w), mm(h)};
    }
    void schrift(const QString& familie, double punkt, bool fett = false) const
    {
        QFont f(familie);
        f.setPointSizeF(punkt);
        f.setBold(fett);
        p.setFont(f);
    }
};

const QString kSans = QStringLiteral("Liberation Sans");
const QString kMono = QStringLiteral("Liberation Mono");

// The title takes a 10 mm row at the top, and the name and date line runs from 10 to 17 mm.
void kopf(const Blatt& b, double breite, const QString& titel)
{
    b.schrift(kSans, 16, true);
    b.p.drawText(b.rechteck(0, 0, breite, 10), Qt::AlignLeft | Qt::AlignVCenter, titel);
    b.schrift(kSans, 10);
    b.p.drawText(b.rechteck(0, 10, breite, 7), Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("Name: ______________________        Datum: ____________"));
}

void aufgabenseite(const Blatt& b, double breite, const std::vector<Aufgabe>& aufgaben)
{
    kopf(b, breite, QStringLiteral("Scheinblick – Seriennummern prüfen"));
    b.schrift(kSans, 10);
    b.p.drawText(b.rechteck(0, 19, breite, 14), Qt::AlignLeft | Qt::TextWordWrap,
                 QStringLiteral("Ersetze jeden Buchstaben durch seinen Zeichencode (A = 65, B = "
                                "66, … Z = 90), bilde die Quersumme der ganzen Zahl und teile "
                                "sie durch 9. Ist der Rest 0, ist die Nummer gültig. Die "
                                "Prüfziffer ist die letzte Ziffer, die die Nummer gültig macht."));
    const QStringList felder{QStringLiteral("Code(s)"), QStringLiteral("Quersumme"),
                             QStringLiteral("Rest (÷ 9)"), QStringLiteral("Prüfziffer"),
                             QStringLiteral("gültig / ungültig")};
    const double zeile = 24;
    // Five boxes share the width: 180 / 5 = 36 mm each on the A4 PDF. Each box is drawn 1 mm in
    // from both sides, so neighbours stay 2 mm apart.
    const double feld = breite / felder.size();
    for (std::size_t i = 0; i < aufgaben.size(); ++i) {
        // Rows start at 36 mm, below the instructions that end at 33 mm, and are 24 mm apart: an 8
        // mm number line, then a 13 mm row of boxes.
        const double y = 36 + double(i) * zeile;
        b.schrift(kMono, 13, true);
        b.p.drawText(b.rechteck(0, y, breite, 8), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1.  %2").arg(i + 1).arg(
                         QString::fromLatin1(aufgaben[i].seriennummer())));
        b.schrift(kSans, 7);
        for (int k = 0; k < felder.size(); ++k) {
            const QRectF kasten = b.rechteck(k * feld + 1, y + 8, feld - 2, 13);
            b.p.drawRect(kasten);
            b.p.drawText(kasten.adjusted(b.mm(1), b.mm(0.5), 0, 0), Qt::AlignLeft | Qt::AlignTop,
                         felder[k]);
        }
    }
}

void loesungsseite(const Blatt& b, double breite, const std::vector<Aufgabe>& aufgaben)
{
    kopf(b, breite, QStringLiteral("Scheinblick – Lösungen"));
    const double zeile = 22;
    for (std::size_t i = 0; i < aufgaben.size(); ++i) {
        const Aufgabe& a = aufgaben[i];
        // The check runs again only to get its two working lines, printed below the key line.
        const Pruefung p = pruefeSeriennummer(a.buchstabe, a.nummer);
        // Rows are 22 mm apart, starting at 22 mm: a 7 mm number line, then the key line and the
        // working line of 6 mm each, both indented 8 mm.
        const double y = 22 + double(i) * zeile;
        b.schrift(kMono, 12, true);
        b.p.drawText(
            b.rechteck(0, y, breite, 7), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("%1.  %2").arg(i + 1).arg(QString::fromLatin1(a.seriennummer())));
        b.schrift(kSans, 10);
        b.p.drawText(b.rechteck(8, y + 7, breite - 8, 6), Qt::AlignLeft | Qt::AlignVCenter,
                     loesungszeile(a));
        b.schrift(kMono, 8);
        b.p.drawText(b.rechteck(8, y + 13, breite - 8, 6), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromLatin1(p.zeile3) + QStringLiteral(":  ") +
                         QString::fromLatin1(p.zeile4));
    }
}

} // namespace

QString loesungszeile(const Aufgabe& aufgabe)
{
    QStringList codes;
    QString quersumme, rest, pruefziffer, urteil;
    // Code steps accumulate, so a Europa number gives 85 67 for U and C; every other kind keeps
    // its single solution.
    for (const Schritt& s : schritteVon(aufgabe)) {
        switch (s.art) {
        case Schrittart::Code:
            codes.append(s.loesung);
            break;
        case Schrittart::Quersumme:
            quersumme = s.loesung;
            break;
        case Schrittart::Rest:
            rest = s.loesung;
            break;
        case Schrittart::Pruefziffer:
            pruefziffer = s.loesung;
            break;
        case Schrittart::Urteil:
            urteil = s.loesung;
            break;
        }
    }
    // All five placeholders are filled in one arg call, so text inside a solution is never taken
    // as a further placeholder.
    return QStringLiteral("Code(s) %1 · Quersumme %2 · Rest %3 · Prüfziffer %4 · %5")
        .arg(codes.join(QLatin1Char(' ')), quersumme, rest, pruefziffer, urteil);
}

void zeichneArbeitsblatt(QPagedPaintDevice& geraet, const std::vector<Aufgabe>& aufgaben)
{
    // A task list longer than kArbeitsblattHoechstens is cut to its first entries, so 12 tasks
    // give 10. An empty list still gives both pages with their headings.
    const std::vector<Aufgabe> auswahl(
        aufgaben.begin(),
        aufgaben.begin() + std::min<std::ptrdiff_t>(std::ssize(aufgaben), kArbeitsblattHoechstens));
    QPainter p(&geraet);
    const Blatt b{p, geraet.logicalDpiX() / 25.4};
    // The paint width is turned back into millimetres; for the A4 PDF with 15 mm margins it is
    // about 180 mm.
    const double breite = geraet.width() / b.dpmm;
    aufgabenseite(b, breite, auswahl);
    geraet.newPage();
    loesungsseite(b, breite, auswahl);
}

bool speichereArbeitsblatt(const QString& pfad, const std::vector<Aufgabe>& aufgaben)
{
    QFile datei(pfad);
    // A file that cannot be opened, for example in a missing directory, returns false before
    // anything is drawn.
    if (!datei.open(QIODevice::WriteOnly))
        return false;
    {
        // The inner scope ends the PDF writer before the file is closed, so its output is in the
        // file when the error state is read.
        QPdfWriter pdf(&datei);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setResolution(300);
        pdf.setTitle(QStringLiteral("Scheinblick – Arbeitsblatt"));
        pdf.setCreator(QStringLiteral("Scheinblick"));
        zeichneArbeitsblatt(pdf, aufgaben);
    }
    datei.close();
    return datei.error() == QFile::NoError;
}

} // namespace scheinblick
