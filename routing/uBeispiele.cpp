/*
 * Finds the folder of installed worksheets, lists its scenario files with their titles, and reads
 * and writes the comment block that carries a worksheet's title and task. BlattAusText goes once
 * through the trimmed lines with a three-state scan. BeispielTitel keeps only the title from that
 * scan, and Beispiele applies it to the first kKopfGroesse bytes of each file. BlattKommentar
 * writes title and task as comment lines in a form BlattAusText reads back. The lines from
 * kHinweise are never taken as a title, so the hints HinweisKommentar writes cannot become one.
 */
#include "uBeispiele.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Appended both to the share folder beside the program and to each system data folder searched by
// locateAll.
const QString kUnterordner = QStringLiteral("wegtafel/beispiele");

// A title is one line; the comment block stands at the head of the file.
constexpr qint64 kKopfGroesse = 4096;

} // namespace

QString ErsterOrdner(const QStringList& kandidaten)
{
    // Candidates are tried in their given order and the first existing folder wins. cleanPath
    // folds the "bin/.." step, so "/usr/bin/../share/wegtafel/beispiele" becomes
    // "/usr/share/wegtafel/beispiele".
    for (const QString& ordner : kandidaten)
        if (!ordner.isEmpty() && QFileInfo(ordner).isDir())
            return QDir::cleanPath(ordner);
    return {};
}

QString BeispielOrdner()
{
    // The folder beside the program comes first, so an installation's own worksheets win over
    // those in the system data folders.
    QStringList kandidaten = {QCoreApplication::applicationDirPath() +
                              QStringLiteral("/../share/") + kUnterordner};
    kandidaten += QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, kUnterordner,
                                            QStandardPaths::LocateDirectory);
    return ErsterOrdner(kandidaten);
}

namespace {

// The lines of a text, trimmed, without a byte order mark; a comment's text
// follows its '#'.
QStringList Zeilen(const QByteArray& text)
{
    QStringList zeilen;
    for (QByteArray zeile : text.split('\n')) {
        // Any line may carry the mark; it is removed before trimming. trimmed() also drops the
        // '\r' of CRLF line endings.
        if (zeile.startsWith("\xEF\xBB\xBF"))
            zeile.remove(0, 3);
        zeilen << QString::fromUtf8(zeile.trimmed());
    }
    return zeilen;
}

bool IstKommentar(const QString& zeile)
{
    return zeile.startsWith(QLatin1Char('#'));
}

QString Kommentar(const QString& zeile)
{
    // Drops the '#' and the spaces after it, so "#   Titel" gives "Titel" and a bare "#" gives an
    // empty text.
    return zeile.mid(1).trimmed();
}

// Shared with HinweisKommentar, so the hint lines written into a saved scenario are never read
// back as its title.
const QStringList kHinweise = {
    QStringLiteral("Abschnitte: [Infinity], [Links], [Nachbarn X], [Routingtabelle X], "
                   "[Verschickt X] für X von A bis G."),
    QStringLiteral("Ein Eintrag je Zeile; eine Tabelle ohne Abschnitt ist leer.")};

// Comment lines wrap here, as a teacher's editor would show them.
constexpr qsizetype kZeilenBreite = 76;

} // namespace

QString BeispielTitel(const QByteArray& text)
{
    // Parses the whole block, task included, and keeps only the title.
    return BlattAusText(text).Titel;
}

TBlatt BlattAusText(const QByteArray& text)
{
    TBlatt blatt;
    // The task is the first paragraph that begins with its head, to an empty
    // comment line or the first line that is none; the title is the first
    // comment line outside it.
    enum
    {
        Davor,
        Darin,
        Danach
    } aufgabe = Davor;
    QStringList teile;
    for (const QString& zeile : Zeilen(text)) {
        // A line that is no comment gives an empty text, just like an empty comment line; either
        // one ends the task paragraph.
        const QString inhalt = IstKommentar(zeile) ? Kommentar(zeile) : QString();
        if (aufgabe == Darin) {
            if (!inhalt.isEmpty()) {
                teile << inhalt;
                continue;
            }
            // The line that ends the task is empty, so the check below skips it.
            aufgabe = Danach;
        }
        if (inhalt.isEmpty())
            continue;
        // Only the first paragraph with the head becomes the task. Later head lines fail the third
        // condition below, so they are neither task nor title.
        if (aufgabe == Davor && inhalt.startsWith(QLatin1String(kAufgabeKopf))) {
            aufgabe = Darin;
            // Only the head is cut off: "Aufgabe: Finde" leaves " Finde", whose space the
            // simplified() below removes.
            teile << inhalt.mid(static_cast<qsizetype>(qstrlen(kAufgabeKopf)));
        } else if (blatt.Titel.isEmpty() && !kHinweise.contains(inhalt) &&
                   !inhalt.startsWith(QLatin1String(kAufgabeKopf))) {
            blatt.Titel = inhalt;
        }
    }
    // Joining with spaces and then simplifying gives one line with single spaces, however the
    // paragraph was wrapped.
    blatt.Aufgabe = teile.join(QLatin1Char(' ')).simplified();
    return blatt;
}

QString HinweisKommentar()
{
    QString text;
    for (const QString& zeile : kHinweise)
        text += QStringLiteral("# ") + zeile + QLatin1Char('\n');
    return text;
}

QString BlattKommentar(const TBlatt& blatt)
{
    QString text;
    if (!blatt.Titel.isEmpty())
        text += QStringLiteral("# ") + blatt.Titel + QStringLiteral("\n#\n");
    if (blatt.Aufgabe.isEmpty())
        return text;
    // Words are added while the line stays within kZeilenBreite. "Aufgabe:" (8) plus a space and a
    // 5-letter word gives 14. A word longer than 76 stands alone on its own line.
    QString zeile = QString::fromLatin1(kAufgabeKopf);
    for (const QString& wort : blatt.Aufgabe.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (zeile.size() + 1 + wort.size() > kZeilenBreite) {
            text += QStringLiteral("# ") + zeile + QLatin1Char('\n');
            zeile = wort;
        } else {
            zeile += QLatin1Char(' ') + wort;
        }
    }
    // The closing "#" line ends the task paragraph when read, so comment lines that follow are not
    // taken into the task.
    text += QStringLiteral("# ") + zeile + QStringLiteral("\n#\n");
    return text;
}

std::vector<TBeispiel> Beispiele(const QString& ordner)
{
    std::vector<TBeispiel> beispiele;
    // BeispielOrdner gives an empty path when no folder exists; this yields an empty list rather
    // than listing the current directory.
    if (ordner.isEmpty())
        return beispiele;
    const QFileInfoList dateien =
        QDir(ordner).entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : dateien) {
        QFile datei(info.filePath());
        QString titel;
        // A file that cannot be opened, or whose title lies beyond the first 4096 bytes, gets its
        // file name instead.
        if (datei.open(QIODevice::ReadOnly))
            titel = BeispielTitel(datei.read(kKopfGroesse));
        // completeBaseName strips only the last suffix: "netz.v2.txt" gives "netz.v2".
        beispiele.push_back({info.filePath(), titel.isEmpty() ? info.completeBaseName() : titel});
    }
    return beispiele;
}
