#pragma once
// Checks shared by the zoom tests of the platform and the three programs:
// every control of a window at its place and font as built at 100 %, and
// each named control at twice its place, size and font at 200 %.

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <vector>

namespace zoompruefung {

struct Steuerelement
{
    QWidget* widget;
    QRect geometry;
    QFont font;
    bool fitsText; // a label sized to its text
};
using Bild = std::vector<Steuerelement>;

// Every widget of the window itself (not of its other windows), Qt's inner
// parts of compound controls included.
inline Bild aufnehmen(QWidget& window)
{
    Bild bild;
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->window() == &window)
            bild.push_back({w, w->geometry(), w->font(), [w] {
                                const auto* label = qobject_cast<const QLabel*>(w);
                                return label && !label->text().isEmpty() &&
                                       label->size() == label->sizeHint();
                            }()});
    return bild;
}

inline QString name(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

inline QFont doppelt(QFont font)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() * 2);
    else
        font.setPointSizeF(font.pointSizeF() * 2);
    return font;
}

// What differs from the picture taken at 100 %: at factor 1 every widget's
// geometry and font; at factor 2 those of the named controls, which the
// window places (Qt's inner parts follow their control's size, not the
// factor). A label sized to its text may be larger than twice its size, as
// far as its text needs.
inline QString abweichungen(QWidget& window, const Bild& vorher, int factor)
{
    QStringList fehler;
    if (aufnehmen(window).size() != vorher.size())
        fehler << QStringLiteral("other widgets than before");
    for (const Steuerelement& s : vorher) {
        const QWidget* w = s.widget;
        if (factor != 1 && (w->objectName().isEmpty() || w->objectName().startsWith("qt_")))
            continue;
        QRect soll = factor == 1 ? s.geometry
                                 : QRect(s.geometry.topLeft() * factor, s.geometry.size() * factor);
        if (factor != 1 && s.fitsText)
            soll.setSize(soll.size().expandedTo(w->sizeHint()));
        const QFont schrift = factor == 1 ? s.font : doppelt(s.font);
        if (w->geometry() != soll)
            fehler << QStringLiteral("%1: %2,%3 %4x%5 instead of %6,%7 %8x%9")
                          .arg(name(w))
                          .arg(w->x())
                          .arg(w->y())
                          .arg(w->width())
                          .arg(w->height())
                          .arg(soll.x())
                          .arg(soll.y())
                          .arg(soll.width())
                          .arg(soll.height());
        if (w->font() != schrift)
            fehler << QStringLiteral("%1: font %2 instead of %3")
                          .arg(name(w), w->font().toString(), schrift.toString());
    }
    return fehler.join(QLatin1Char('\n'));
}

// Zooms the shown, active window to 200 % with Ctrl++ as a user does, and
// back with Ctrl+0, comparing with the window as built at each end; the
// window's own size too. Returns what differs.
inline QString rundgang(QWidget& window)
{
    const Bild vorher = aufnehmen(window);
    const QSize groesse = window.size();
    for (int i = 0; i < 4; ++i) // 125, 150, 175, 200
        QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
    QString fehler = abweichungen(window, vorher, 2);
    if (window.size() != groesse * 2)
        fehler += QStringLiteral("\nwindow at 200 %: not twice its size");
    QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);
    fehler += abweichungen(window, vorher, 1);
    if (window.size() != groesse)
        fehler += QStringLiteral("\nwindow at 100 %: not its size");
    return fehler.trimmed();
}

} // namespace zoompruefung
