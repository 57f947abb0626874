#pragma once
// The line picture's timing diagram: the line's level over a stretch of time
// with every frame decoded in place, the receiver's reads and the sender's
// collisions; drawn by a function any painter can take, and shown by a
// widget that zooms with the wheel and moves when dragged.

#include "mTLeitungsverlauf.h"
#include "uAusschnitt.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace station {

// A damaged frame, in the diagram and in the frame list.
inline const QColor kFarbeBeschaedigt(225, 87, 89);

// Draws the diagram of the stretch into the rectangle, with the lanes
// given under the line, over the same time axis. The lanes share what the
// rectangle has below the line, each between kSpurMindestens and
// kSpurHoechstens pixels high.
//
// vorrat, where given, keeps the texts laid out from one drawing to the
// next: the lanes' names, the labels and the frames' fields. Laid out anew
// at every redraw they cost more than all the rest of the picture.
class Textvorrat
{
public:
    // A text laid out in a font, with what drawing it in place takes.
    struct Gesetzt
    {
        QStaticText text;
        int breite = 0;      // QFontMetrics::horizontalAdvance
        qreal vorschub = 0;  // the line's advance
        qreal oben = 0;      // its ascent
        qreal hoehe = 0;     // ascent and descent
        bool benutzt = true; // drawn since the last Aufraeumen
    };
    const Gesetzt& Hole(const QFont& font, const QString& text);
    // Forgets the texts not asked for since the last call, once many are kept.
    void Aufraeumen();

    // The lanes' names as last drawn, cut to their width.
    std::vector<Spur> spurenFuer;
    int spurenPixel = 0;
    std::vector<QStaticText> spurnamen;
    // The left margin as last drawn, for the lanes, size and font it was
    // drawn for.
    QPixmap rand;
    QSize randGroesse;
    std::vector<Spur> randSpuren;
    QFont randFont;

private:
    struct JeSchrift
    {
        QFont font;
        QHash<QString, Gesetzt> texte;
    };
    std::vector<JeSchrift> FSchriften;
};
void ZeichneLeitung(QPainter& painter, const QRect& flaeche, const TLeitungsverlauf& verlauf,
                    const Ausschnitt& ausschnitt, const std::vector<Spur>& spuren = {},
                    Textvorrat* vorrat = nullptr);
constexpr int kSpurHoechstens = 16;
constexpr int kSpurMindestens = 7;
// The height the diagram needs without lanes, and with n lanes at their full
// height.
int DiagrammHoehe(std::size_t spuren = 0);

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

    // The lanes under the line (none: the line alone, a station's picture).
    // Its least height grows with them.
    void SetzeSpuren(std::vector<Spur> spuren);
    const std::vector<Spur>& Spuren() const { return FSpuren; }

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
    std::vector<Spur> FSpuren;
    Textvorrat FTexte;
    int FZiehX = 0;
    Zeit FZiehRechts = 0;
};

} // namespace station
