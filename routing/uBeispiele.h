#pragma once
// The worksheets that ship with Wegtafel: scenarios with a comment block for
// the teacher, installed in the program's share folder. Their title is the
// first comment line.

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

// The text of a scenario's first comment line, empty when it has none.
QString BeispielTitel(const QByteArray& text);

// The scenarios in a folder (*.txt), by file name, each with its title, or
// its file name where it has none.
std::vector<TBeispiel> Beispiele(const QString& ordner);
