#pragma once
// The whole state of Wegtafel at one moment: the links list, the Infinity
// field and the 21 tables, each as the exact text its field holds. Taking
// a state and putting it back leaves every field as it was.

#include "uRouting.h"

#include <QString>

struct TZustand
{
    AnsiString Links;
    // The field's own text: it may hold characters that no table can.
    QString Infinity = QStringLiteral("16");
    TKnotenArray<AnsiString> Nachbarn;
    TKnotenArray<AnsiString> RoutingTabelle;
    TKnotenArray<AnsiString> Verschickt;

    bool operator==(const TZustand&) const = default;
};

// The links list and the 21 tables from their memos; the Infinity text is the
// caller's, who knows the field.
TZustand TabellenLesen(const TTabellen& t, const QString& infinity);

// Puts the links list and the 21 tables into their memos. A memo that already
// holds its text is not touched, so its cursor stays where it was.
void TabellenSchreiben(const TTabellen& t, const TZustand& z);
