#pragma once
// The worksheet: serial numbers to check on paper with room for each step of
// the working, and on a second page the answer key. Drawn on any paged device:
// a printer, or a PDF file.

#include "uUebung.h"

#include <QString>
#include <vector>

class QPagedPaintDevice;

namespace scheinblick {

// As many tasks as fit on one page with room to write.
inline constexpr int kArbeitsblattHoechstens = 10;

// The key's line for a task: "UC7098195133: 85 67 | 72 | Rest 0 | 3 | gültig".
QString loesungszeile(const Aufgabe& aufgabe);

// Draws the two pages; the device's page size and margins are kept.
// At most kArbeitsblattHoechstens tasks are drawn.
void zeichneArbeitsblatt(QPagedPaintDevice& geraet, const std::vector<Aufgabe>& aufgaben);

// The sheet as a PDF file (A4); false when the file cannot be written.
bool speichereArbeitsblatt(const QString& pfad, const std::vector<Aufgabe>& aufgaben);

} // namespace scheinblick
