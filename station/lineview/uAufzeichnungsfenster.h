#pragma once
// Opening a recording: from the line window's button, from a file dropped on
// a window, or from the command line. Each opens a line window of its own
// that reads the file and nothing else: no line, no bus, no port.

#include <QString>

class QWidget;

namespace station {

class TLeitungsbild;

// Reads the file and shows it in a new line window, paused, that lives until
// it or its parent (which may be null) is closed. A file that cannot be read
// raises its message, and no window opens.
TLeitungsbild* OeffneAufzeichnung(const QString& pfad, QWidget* parent);

// What a line window is given to open (a chosen or dropped recording) opens
// through OeffneAufzeichnung, beside it (with the window's parent). Its
// maker calls this.
void OeffnetAufzeichnungen(TLeitungsbild& fenster);

} // namespace station
