#pragma once
// Whether a line has the form of a link ("AB1"), a neighbour entry ("B1") or
// a route entry ("CB3"), for readers that must tell a malformed line apart
// before any step sees it: the network picture and the scenario files. The
// steps themselves report what they cannot use when they meet it.

#include "uRouting.h"

#include <QString>
#include <optional>

// Why the line is not of the form, or none when it is: its letters must name
// nodes A to G and its cost must be a whole 32-bit number.
std::optional<QString> VerbindungsFehler(const AnsiString& zeile);
std::optional<QString> NachbarFehler(const AnsiString& zeile);
std::optional<QString> RoutenFehler(const AnsiString& zeile);

// A line as a message quotes it: whole when short, else its beginning and
// "…", so that a line of megabytes still gives a message of one line.
inline constexpr qsizetype kAuszugLaenge = 40;
QString Auszug(const QString& text);

// The whole 32-bit number a text stands for, if it is one.
std::optional<std::int32_t> GanzeZahl(std::string_view text);
