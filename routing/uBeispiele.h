#pragma once
// The worksheets that ship with Wegtafel: scenarios with a comment block for
// the teacher, installed in the program's share folder. Their title is the
// first comment line, their task the comment paragraph that begins with
// "Aufgabe:" (SZENARIO.md).

#include "uZustand.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct TBeispiel
{
    QString Pfad;
    QString Titel;
};

// Where the installed worksheets lie: beside the program (<prefix>/bin and
// <prefix>/share/wegtafel/beispiele), else in the system's data folders.
// Empty when there is none.
QString BeispielOrdner();

// The first of the folders that exists, empty when none does.
QString ErsterOrdner(const QStringList& kandidaten);

// The text of a scenario's first comment line, empty when it has none. The
// task's lines and those of HinweisKommentar are no title.
QString BeispielTitel(const QByteArray& text);

// Title and task of a scenario's text; the task's lines joined into one.
TBlatt BlattAusText(const QByteArray& text);

// The comment lines that give a worksheet's title and task back when read,
// empty for a state that came from no worksheet.
QString BlattKommentar(const TBlatt& blatt);

// The comment lines Wegtafel writes into every scenario it saves, for
// whoever edits it by hand; they are no title.
QString HinweisKommentar();

// How the task's paragraph begins.
inline constexpr const char* kAufgabeKopf = "Aufgabe:";

// The scenarios in a folder (*.txt), by file name, each with its title, or
// its file name where it has none.
std::vector<TBeispiel> Beispiele(const QString& ordner);
