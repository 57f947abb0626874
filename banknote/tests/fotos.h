#pragma once
// Photos of banknotes' serial numbers, rendered: no photos of real notes are
// at hand. A textured, uneven background with a fine line pattern and some
// other print, the number in a narrow sans or a typewriter-like face, turned
// by up to ±10°, blurred and saved as a JPEG at a phone camera's size.
// The reading test and its benchmark share them.

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <random>

namespace fotos {

enum class Schrift
{
    Schmal, // a narrow sans, as on the notes
    Schreibmaschine
};

struct Foto
{
    QByteArray jpeg;
    QImage bild;        // the JPEG read back
    QRect seriennummer; // where the number stands, roughly (its turned box)
};

inline QFont schriftFuer(Schrift schrift, int pixel)
{
    QFont f(schrift == Schrift::Schmal ? QStringLiteral("Liberation Sans Narrow")
                                       : QStringLiteral("Liberation Mono"));
    f.setStyleHint(schrift == Schrift::Schmal ? QFont::SansSerif : QFont::TypeWriter);
    f.setBold(schrift == Schrift::Schmal);
    f.setPixelSize(pixel);
    f.setLetterSpacing(QFont::PercentageSpacing, schrift == Schrift::Schmal ? 112 : 100);
    return f;
}

// One photo. The size is a phone camera's (4:3, 2048 to 4000 pixels wide);
// the same seed gives the same photo.
inline Foto render(const QString& seriennummer, Schrift schrift, double winkel, unsigned seed,
                   int breite = 0)
{
    std::mt19937 zufall(seed);
    const auto gleich = [&](double von, double bis) {
        return std::uniform_real_distribution<double>(von, bis)(zufall);
    };
    const int breiten[] = {2048, 2592, 3264, 4000};
    const int w = breite > 0 ? breite : breiten[zufall() % 4];
    const int h = w * 3 / 4;

    QImage bild(w, h, QImage::Format_RGB32);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);

    // The paper: a light, uneven tint, lit more on one side.
    const QColor papier =
        QColor::fromHsv(int(gleich(20, 200)), int(gleich(20, 60)), int(gleich(200, 240)));
    QLinearGradient licht(0, 0, w, h);
    licht.setColorAt(0, papier.lighter(110));
    licht.setColorAt(1, papier.darker(int(gleich(110, 130))));
    p.fillRect(bild.rect(), licht);

    // Fine wavy lines, as the notes' background print has.
    QPen linie(papier.darker(int(gleich(115, 140))));
    linie.setWidthF(w / 900.0);
    p.setPen(linie);
    const double periode = gleich(60, 140) * w / 2048;
    for (int i = 0; i < 70; ++i) {
        QPainterPath pfad;
        const double y0 = i * h / 60.0 - h * 0.1;
        pfad.moveTo(0, y0);
        for (int x = 0; x <= w; x += w / 100)
            pfad.lineTo(x, y0 + std::sin(x / periode + i * 0.3) * h / 40.0);
        p.drawPath(pfad);
    }
    // Other print on the note: a value and a word, larger than the number.
    p.setPen(papier.darker(180));
    QFont gross(QStringLiteral("Liberation Sans"));
    gross.setPixelSize(h / 5);
    gross.setBold(true);
    p.setFont(gross);
    p.drawText(QPointF(w * 0.05, h * 0.3), QStringLiteral("50"));
    gross.setPixelSize(h / 14);
    p.setFont(gross);
    p.drawText(QPointF(w * 0.55, h * 0.85), QStringLiteral("EURO"));

    // The number: about 3 % of the width per character height.
    const int pixel = int(h * gleich(0.045, 0.06));
    const QFont f = schriftFuer(schrift, pixel);
    p.setFont(f);
    const QPointF mitte(w * gleich(0.35, 0.6), h * gleich(0.4, 0.6));
    const QRectF text = QFontMetricsF(f).boundingRect(seriennummer);
    p.save();
    p.translate(mitte);
    p.rotate(winkel);
    p.setPen(QColor::fromHsv(int(gleich(0, 30)), int(gleich(120, 220)), int(gleich(40, 90))));
    p.drawText(QPointF(-text.width() / 2, text.height() / 3), seriennummer);
    const QRect rahmen =
        p.transform()
            .mapRect(QRectF(-text.width() / 2, -text.height() / 2, text.width(), text.height()))
            .toAlignedRect();
    p.restore();

    // Speckles of dirt and sensor noise.
    for (int i = 0; i < 4000; ++i) {
        p.setPen(QColor(0, 0, 0, int(gleich(10, 50))));
        p.drawPoint(QPointF(gleich(0, w), gleich(0, h)));
    }
    p.end();

    // Out of focus: down and up again, smoothly.
    const double unschaerfe = gleich(2.0, 3.2);
    bild = bild.scaled(int(w / unschaerfe), int(h / unschaerfe), Qt::IgnoreAspectRatio,
                       Qt::SmoothTransformation)
               .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    Foto foto;
    QBuffer puffer(&foto.jpeg);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "JPEG", int(gleich(45, 75)));
    foto.bild = QImage::fromData(foto.jpeg, "JPEG");
    foto.seriennummer = rahmen;
    return foto;
}

} // namespace fotos
