#pragma once
// "Scheinblick – Foto": the photo a serial number was read from, with the
// line it was found in framed (lime when the number passes the check, red
// when not), and what was read.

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
    void zeige(const QImage& foto, const QRect& rahmen, bool gueltig);
    QSize sizeHint() const override { return {640, 480}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FFoto;
    QRect FRahmen;
    bool FGueltig = false;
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
