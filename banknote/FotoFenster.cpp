/*
 * Shows a photo scaled to fit, with one rectangle of it outlined, and a line of text about what
 * was read from it. TFotoFenster::zeige picks the outline colour and the text from the reading. It
 * then hands the photo, rectangle and colour to TFotoBild::zeige, which stores them and repaints.
 * paintEvent maps the rectangle, given in the photo's pixels, onto the scaled picture.
 */
#include "FotoFenster.h"

#include "platform/zoom.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace scheinblick {

void TFotoBild::zeige(const QImage& foto, const QRect& rahmen, const QColor& farbe)
{
    FFoto = foto;
    FRahmen = rahmen;
    FFarbe = farbe;
    update();
}

void TFotoBild::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    // Before the first zeige, or with a null image, only the dark background is painted.
    if (FFoto.isNull())
        return;
    // The whole photo, as large as fits, the frame with it.
    const QSize passend = FFoto.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect ziel(QPoint((width() - passend.width()) / 2, (height() - passend.height()) / 2),
                     passend);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(ziel, FFoto);
    // One factor serves both axes because the scaling keeps the aspect ratio: a 1600×1200 photo in
    // an 800×800 widget becomes 800×600 at (0, 100), m is 0.5, and a rectangle at photo point
    // (400, 300) is drawn from (200, 250).
    const double m = double(ziel.width()) / FFoto.width();
    const QRectF rahmen(ziel.left() + FRahmen.left() * m, ziel.top() + FRahmen.top() * m,
                        FRahmen.width() * m, FRahmen.height() * m);
    QPen stift(FFarbe);
    stift.setWidth(3);
    p.setPen(stift);
    // Grown by 4 pixels on each side, so the 3-pixel pen lies outside the framed characters rather
    // than over them.
    p.drawRect(rahmen.adjusted(-4, -4, 4, 4));
}

TFotoFenster::TFotoFenster(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FotoFenster"));
    setWindowTitle(QStringLiteral("Scheinblick – Foto"));
    auto* spalte = new QVBoxLayout(this);
    pFoto = new TFotoBild(this);
    pFoto->setObjectName(QStringLiteral("pFoto"));
    spalte->addWidget(pFoto, 1);
    lGelesen = new QLabel(this);
    lGelesen->setObjectName(QStringLiteral("lGelesen"));
    lGelesen->setWordWrap(true);
    spalte->addWidget(lGelesen);
    resize(720, 600);
    platform::Zoom::follow(this);
}

void TFotoFenster::zeige(const QImage& foto, const Lesung& lesung, const QString& woher)
{
    if (!lesung.sicher()) {
        // No verdict on a number that may be another: the user looks first.
        pFoto->zeige(foto, lesung.rahmen, QColor(255, 140, 0));
        lGelesen->setText(
            QStringLiteral("Gelesen aus %1: <b><tt>%2</tt></b> – <b>unsicher</b>. Bitte mit dem "
                           "Schein vergleichen: %3. Wenn nötig in den Feldern verbessern, dann "
                           "„Prüfen“ drücken.")
                .arg(woher.toHtmlEscaped(), lesung.seriennummer,
                     beschreibeZweifel(lesung).toHtmlEscaped()));
        return;
    }
    pFoto->zeige(foto, lesung.rahmen, lesung.gueltig ? QColor(0, 255, 0) : QColor(255, 0, 0));
    lGelesen->setText(
        QStringLiteral("Gelesen aus %1: <b><tt>%2</tt></b> – %3. Bitte mit dem Schein vergleichen "
                       "und, wenn nötig, in den Feldern verbessern und neu prüfen.")
            .arg(woher.toHtmlEscaped(), lesung.seriennummer,
                 lesung.gueltig ? QStringLiteral("gültig") : QStringLiteral("ungültig")));
}

} // namespace scheinblick
