#pragma once
// Window and font helpers for laying forms out in pixels at 96 dpi.

#include <QFont>
#include <QString>

class QWidget;

namespace platform {

// Maps the Windows faces the forms name onto metric-compatible ones.
// Call once before the first window is built.
void installFontSubstitutions();

// A font of the given face with its character height in pixels.
QFont pixelFont(const QString& family, int pixels, bool bold = false);

// A font of the given face in points, at 96 dpi.
QFont pointFont(const QString& family, int points);

// The forms' window font: MS Sans Serif, 11 pixels.
QFont windowFont();

// Places a top-level window by its outer frame: left, top, width, height.
// The frame's size is the system's once the window is shown; before that a
// Windows-like frame is assumed.
void setOuterGeometry(QWidget* window, int left, int top, int width, int height);

} // namespace platform
