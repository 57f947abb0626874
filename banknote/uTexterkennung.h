#pragma once
// Text recognition on a photo, by Tesseract with its English trained data,
// limited to A-Z and 0-9 and told the two series' formats. Built only where
// Tesseract is (NETZ_OCR); elsewhere the window offers no photo entries.
//
// Loading the trained data takes a while: keep one object for many photos.

#include "uFotoLeser.h"

#include <QImage>
#include <QString>
#include <QTransform>
#include <memory>
#include <optional>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace scheinblick {

class Texterkennung
{
public:
    Texterkennung();
    ~Texterkennung();
    Texterkennung(const Texterkennung&) = delete;
    Texterkennung& operator=(const Texterkennung&) = delete;

    // False when the trained data could not be loaded; fehler() says why.
    bool bereit() const { return FApi != nullptr; }
    const QString& fehler() const { return FFehler; }

    // The lines found, their frames in the photo's pixels.
    std::vector<Textfund> erkenne(const QImage& foto);

    // The serial number on a photo: the lines as found, each line that may
    // hold it once more on its own, and the lines found on the photo turned
    // a little either way when no sure number that passes the check is
    // found yet (recognition reads tilted lines worse).
    std::optional<Lesung> lies(const QImage& foto);

private:
    struct Ergebnis
    {
        std::vector<Textfund> funde;
        std::optional<Lesung> lesung;
    };
    Ergebnis lies(const QImage& foto, bool genauer);
    // One line once more, straightened and scaled, its frame and slope as
    // the first look found them.
    std::vector<Textfund> liesZeile(const QImage& grau, const QRect& rahmen, double winkel);
    // The lines found on a grey image, their frames taken to the photo by
    // zumFoto; with winkel, each line's slope in degrees as well.
    std::vector<Textfund> erkenneGrau(const QImage& grau, const QTransform& zumFoto,
                                      std::vector<double>* winkel = nullptr);

    std::unique_ptr<tesseract::TessBaseAPI> FApi;
    QString FFehler;
};

} // namespace scheinblick
