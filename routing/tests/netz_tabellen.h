#pragma once
// In-memory tables for the routing tests: the links list, the 21 tables and
// the Infinity text, with short ways to set and compare them.

#include "uRouting.h"

#include "platform/convert.h"

#include <QStringList>
#include <QTest>

inline const char* const kStandardLinks =
    "AB1\r\nAD4\r\nAE3\r\nBC2\r\nBD2\r\nCG6\r\nDF2\r\nDG3\r\nEF7\r\nFG5\r\n";

// A fresh set of the 22 tables and the Infinity text.
struct TNetz : TTabellenImSpeicher
{
    explicit TNetz(const AnsiString& links = kStandardLinks, const AnsiString& inf = "16")
    {
        Routen.SetText(links);
        Inf = inf;
    }

    void Runden(int anzahl)
    {
        for (int i = 0; i < anzahl; ++i)
            Runde(Tabellen());
    }

    // "N A", "R A" or "V A": neighbour, routing or sent table of A; "L" the links.
    platform::TStringMemo& Tabelle(const QString& name)
    {
        if (name == QLatin1String("L"))
            return Routen;
        const char x = name.at(2).toLatin1();
        switch (name.at(0).toLatin1()) {
        case 'N':
            return Nachbarn[x];
        case 'R':
            return RoutingTabelle[x];
        case 'V':
            return Verschickt[x];
        }
        qFatal("unknown table %s", qPrintable(name));
    }
};

// A table's lines, written as the tests write them: "BB1 CB3".
inline QString Zeilen(const platform::TStrings& tabelle)
{
    QStringList zeilen;
    for (int i = 0; i < tabelle.Count(); ++i)
        zeilen << platform::fromAnsi(tabelle.Get(i));
    return zeilen.join(QLatin1Char(' '));
}

inline AnsiString Text(const QString& zeilen)
{
    AnsiString text;
    for (const QString& zeile : zeilen.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        text += platform::toAnsi(zeile) + "\r\n";
    return text;
}

// Tables given as "R A = BB1 CB3; V B = CC2": each named table is set (or
// compared) to its lines.

inline void Setze(TNetz& netz, const QString& tabellen)
{
    for (const QString& teil : tabellen.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList seiten = teil.split(QLatin1Char('='));
        netz.Tabelle(seiten[0].trimmed()).SetText(Text(seiten[1]));
    }
}

inline void Vergleiche(TNetz& netz, const QString& erwartet)
{
    for (const QString& teil : erwartet.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList seiten = teil.split(QLatin1Char('='));
        const QString name = seiten[0].trimmed();
        QVERIFY2(Zeilen(netz.Tabelle(name)) == seiten[1].simplified(),
                 qPrintable(name + QStringLiteral(": ") + Zeilen(netz.Tabelle(name)) +
                            QStringLiteral(" instead of ") + seiten[1].simplified()));
    }
}
