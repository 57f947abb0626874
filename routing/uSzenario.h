#pragma once
// Scenario files: the whole state (Infinity, links list, 21 tables) as a
// small UTF-8 text that a teacher can also write by hand. The format is
// described in SZENARIO.md beside this unit; writing and reading back gives
// the state exactly.
//
// Reading either gives the whole state or raises ESzenarioFehler naming the
// line; nothing is half read.

#include "uZustand.h"

#include "platform/exceptions.h"

#include <QByteArray>
#include <QString>

class ESzenarioFehler : public platform::Exception
{
public:
    using Exception::Exception;
};

// The first line of every scenario.
inline constexpr const char* kSzenarioKennung = "Wegtafel-Szenario 1";

QByteArray SzenarioText(const TZustand& zustand);

// Messages begin with "Zeile n: ".
TZustand SzenarioAusText(const QByteArray& text);

// The same on a file; messages name the file.
void SzenarioSchreiben(const QString& pfad, const TZustand& zustand);
TZustand SzenarioLesen(const QString& pfad);
