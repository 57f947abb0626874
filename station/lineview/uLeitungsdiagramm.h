#pragma once
// The line picture's timing diagram: the line's level over a stretch of time
// with every frame decoded in place, the receiver's reads and the sender's
// collisions; drawn by a function any painter can take, and shown by a
// widget that zooms with the wheel and moves when dragged.

#include "mTLeitungsverlauf.h"
#include "uAusschnitt.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPainter;

namespace station {

// A damaged frame, in the diagram and in the frame list.
inline const QColor kFarbeBeschaedigt(225, 87, 89);

// Draws the diagram of the stretch into the rectangle.
void ZeichneLeitung(QPainter& painter, const QRect& flaeche, const TLeitungsverlauf& verlauf,
                    const Ausschnitt& ausschnitt);

class TLeitungsdiagramm : public QWidget
{
    Q_OBJECT
public:
    TLeitungsdiagramm(const TLeitungsverlauf& verlauf, Ausschnitt& ausschnitt, QWidget* parent);

    // Draws verlauf from now on: a paused picture's copy of the history, or
    // the history again.
    void Zeige(const TLeitungsverlauf& verlauf)
    {
        if (&FVerlauf.get() == &verlauf)
            return;
        FVerlauf = verlauf;
        update();
    }

    // Spans that zooming keeps to: down to a few bits, up to what is kept.
    Zeit FKleinsteSpanne = 4'000'000;
    Zeit FGroessteSpanne = 60 * TLeitungsverlauf::kSekunde;
    std::int64_t FBilder = 0;      // paint events served
    std::int64_t FZeichenzeit = 0; // ns spent drawing them

signals:
    // The user zoomed or moved the stretch.
    void Geaendert();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::reference_wrapper<const TLeitungsverlauf> FVerlauf;
    Ausschnitt& FAusschnitt;
    int FZiehX = 0;
    Zeit FZiehRechts = 0;
};

} // namespace station
