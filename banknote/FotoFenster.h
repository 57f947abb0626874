#pragma once
// "Scheinblick – Foto": the photo a serial number was read from, with the
// line it was found in framed (lime when the number passes the check, red
// when not, orange when the reading is in doubt), and what was read.

#include "uFotoLeser.h"

#include <QImage>
#include <QWidget>

class QLabel;

namespace scheinblick {

class TFotoBild : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    void zeige(const QImage& foto, const QRect& rahmen, const QColor& farbe);
    QSize sizeHint() const override { return {640, 480}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FFoto;
    QRect FRahmen;
    QColor FFarbe;
};

class TFotoFenster : public QWidget
{
    Q_OBJECT
public:
    explicit TFotoFenster(QWidget* parent);

    TFotoBild* pFoto;
    QLabel* lGelesen;

    void zeige(const QImage& foto, const Lesung& lesung, const QString& woher);
};

} // namespace scheinblick
