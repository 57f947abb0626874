#include "uTexterkennung.h"

#include <QPainter>
#include <QTemporaryFile>
#include <QTransform>

#include <tesseract/baseapi.h>

#ifdef NETZ_OCR_OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <tuple>

namespace scheinblick {

namespace {

// Photos are read at this width at most: a serial number is then still some
// 30 pixels high, and recognition takes a fraction of a second.
constexpr int kArbeitsbreite = 1100;

// Tesseract's patterns: \A a letter, \d a digit.
constexpr char kMuster[] = "\\A\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\n"
                           "\\A\\A\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\n";

// Other characters recognition names for a place are taken into account
// from this likelihood (0 to 1) on.
// A line read on its own is brought to this height in pixels.
constexpr double kZeilenhoehe = 40;

// Lines of this many letters and digits or more are read once more on their
// own: a number recognition split or cut short shows some of it.
constexpr int kZeileAb = 5;

constexpr float kAndereAb = 0.15f;

// The darkest few per cent become black, the lightest fifth white: print on
// tinted, unevenly lit paper in full contrast.
void strecke(QImage& g)
{
    std::array<long, 256> anzahl{};
    for (int y = 0; y < g.height(); ++y) {
        const uchar* z = g.constScanLine(y);
        for (int x = 0; x < g.width(); ++x)
            ++anzahl[z[x]];
    }
    const long gesamt = long(g.width()) * g.height();
    int dunkel = 0, hell = 255;
    for (long n = 0; dunkel < 255 && (n += anzahl[std::size_t(dunkel)]) < gesamt / 50;)
        ++dunkel;
    for (long n = 0; hell > 0 && (n += anzahl[std::size_t(hell)]) < gesamt / 5;)
        --hell;
    if (hell <= dunkel)
        return;
    for (int y = 0; y < g.height(); ++y) {
        uchar* z = g.scanLine(y);
        for (int x = 0; x < g.width(); ++x)
            z[x] = uchar(std::clamp((z[x] - dunkel) * 255 / (hell - dunkel), 0, 255));
    }
}

} // namespace

Texterkennung::Texterkennung()
{
#ifdef NETZ_OCR_OPENMP
    // Tesseract spreads each line over OpenMP threads that spin while they
    // wait for each other: on a busy machine of two cores a photo then takes
    // seconds instead of a fraction of one. No nesting level is active, so
    // every parallel region runs on the calling thread alone.
    omp_set_max_active_levels(0);
#endif
    QTemporaryFile muster;
    if (!muster.open() || muster.write(kMuster) < 0 || !muster.flush()) {
        FFehler = QStringLiteral("Die Muster der Seriennummern lassen sich nicht schreiben.");
        return;
    }
    const std::vector<std::string> namen{"user_patterns_file", "load_system_dawg",
                                         "load_freq_dawg"};
    const std::vector<std::string> werte{muster.fileName().toStdString(), "0", "0"};
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &namen, &werte, false) !=
        0) {
        FFehler = QStringLiteral("Die Texterkennung findet ihre englischen Trainingsdaten nicht "
                                 "(Paket tesseract-ocr-eng).");
        return;
    }
    api->SetVariable("tessedit_char_whitelist", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    // The other characters each place could be, with their likelihood.
    api->SetVariable("lstm_choice_mode", "1");
    FApi = std::move(api);
}

Texterkennung::~Texterkennung()
{
    if (FApi)
        FApi->End();
}

std::vector<Textfund> Texterkennung::erkenne(const QImage& foto)
{
    return lies(foto, false).funde;
}

std::optional<Lesung> Texterkennung::lies(const QImage& foto)
{
    return lies(foto, true).lesung;
}

Texterkennung::Ergebnis Texterkennung::lies(const QImage& foto, bool genauer)
{
    Ergebnis e;
    if (!FApi || foto.isNull())
        return e;
    const QImage grau = foto.convertToFormat(QImage::Format_Grayscale8);
    const QImage arbeit = grau.width() > kArbeitsbreite
                              ? grau.scaledToWidth(kArbeitsbreite, Qt::SmoothTransformation)
                              : grau;
    const QTransform massstab = QTransform::fromScale(double(foto.width()) / arbeit.width(),
                                                      double(foto.height()) / arbeit.height());
    std::vector<double> winkel;
    e.funde = erkenneGrau(arbeit, massstab, &winkel);
    if (!genauer) {
        e.lesung = waehleSeriennummer(e.funde);
        return e;
    }
    // Each line that may hold the number once more on its own, straightened
    // and at the size recognition reads best, from the photo's own pixels.
    std::vector<Textfund> alle = e.funde;
    const auto zeilenNochmal = [&](const std::vector<Textfund>& funde,
                                   const std::vector<double>& steigung, double gedreht) {
        for (std::size_t i = 0; i < funde.size(); ++i) {
            int zeichen = 0;
            for (const QChar c : funde[i].text)
                zeichen += c.isLetterOrNumber();
            if (zeichen >= kZeileAb && zeichen <= 40)
                for (Textfund& f : liesZeile(grau, funde[i].rahmen, steigung[i] - gedreht))
                    alle.push_back(std::move(f));
        }
    };
    zeilenNochmal(e.funde, winkel, 0);
    e.lesung = waehleSeriennummer(alle);
    for (const double drehen : {-7.0, 7.0}) {
        if (e.lesung && e.lesung->gueltig && e.lesung->sicher())
            break;
        // Turned about its middle; the frames found are turned back.
        QTransform drehung;
        drehung.rotate(drehen);
        const QTransform echt = QImage::trueMatrix(drehung, arbeit.width(), arbeit.height());
        QImage gedreht(arbeit.transformed(drehung, Qt::SmoothTransformation));
        std::vector<double> steigung;
        const std::vector<Textfund> funde =
            erkenneGrau(gedreht.convertToFormat(QImage::Format_Grayscale8),
                        echt.inverted() * massstab, &steigung);
        alle.insert(alle.end(), funde.begin(), funde.end());
        zeilenNochmal(funde, steigung, drehen);
        e.lesung = waehleSeriennummer(alle);
    }
    return e;
}

std::vector<Textfund> Texterkennung::liesZeile(const QImage& grau, const QRect& rahmen,
                                               double winkel)
{
    // The frame holds the line turned by its slope: its length and height
    // from the frame's.
    const double bogen = winkel * std::numbers::pi / 180;
    const double c = std::cos(bogen), s = std::abs(std::sin(bogen));
    const double teiler = std::max(0.5, c * c - s * s);
    const double hoehe =
        std::max(rahmen.height() * 0.3, (rahmen.height() * c - rahmen.width() * s) / teiler);
    // A few characters' room either way: the first look may have found only
    // part of the line.
    const double laenge =
        std::max(1.0, (rahmen.width() * c - rahmen.height() * s) / teiler) + 5 * hoehe;
    // Far longer than a number for its height: not a line of print.
    if (laenge > 40 * hoehe)
        return {};
    const double m = kZeilenhoehe / hoehe;
    const int rand = int(kZeilenhoehe * 0.6);
    QImage zeile(int(laenge * m), int(hoehe * m) + 2 * rand, QImage::Format_Grayscale8);
    zeile.fill(255);
    {
        QPainter p(&zeile);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(zeile.width() / 2.0, zeile.height() / 2.0);
        p.scale(m, m);
        p.rotate(-winkel);
        p.translate(-QPointF(rahmen.center()));
        // All the canvas can show of the photo, however turned.
        const int umher = int(laenge / 2 + hoehe);
        const QRect aus = QRect(rahmen.center() - QPoint(umher, umher), QSize(2 * umher, 2 * umher))
                              .intersected(grau.rect());
        p.drawImage(aus.topLeft(), grau, aus);
    }
    strecke(zeile);
    FApi->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    std::vector<Textfund> funde = erkenneGrau(zeile, QTransform());
    FApi->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    for (Textfund& f : funde)
        f.rahmen = rahmen;
    return funde;
}

std::vector<Textfund> Texterkennung::erkenneGrau(const QImage& grau, const QTransform& zumFoto,
                                                 std::vector<double>* winkel)
{
    std::vector<Textfund> funde;
    FApi->SetImage(grau.constBits(), grau.width(), grau.height(), 1, int(grau.bytesPerLine()));
    // A photo has no resolution worth the name; this one keeps recognition
    // from guessing (and saying so on the terminal).
    FApi->SetSourceResolution(300);
    if (FApi->Recognize(nullptr) != 0)
        return funde;
    std::unique_ptr<tesseract::ResultIterator> it(FApi->GetIterator());
    if (!it || it->Empty(tesseract::RIL_SYMBOL))
        return funde;
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            int links = 0, oben = 0, rechts = 0, unten = 0;
            it->BoundingBox(tesseract::RIL_TEXTLINE, &links, &oben, &rechts, &unten);
            funde.push_back({QString(),
                             zumFoto.mapRect(QRect(QPoint(links, oben), QPoint(rechts, unten))),
                             it->Confidence(tesseract::RIL_TEXTLINE),
                             {}});
            if (winkel) {
                int x1 = 0, y1 = 0, x2 = 1, y2 = 0;
                it->Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2);
                winkel->push_back(x2 != x1 ? std::atan2(y2 - y1, x2 - x1) * 180 / std::numbers::pi
                                           : 0.0);
            }
        } else if (it->IsAtBeginningOf(tesseract::RIL_WORD)) {
            funde.back().text += QLatin1Char(' ');
        }
        const std::unique_ptr<char[]> zeichen(it->GetUTF8Text(tesseract::RIL_SYMBOL));
        if (!zeichen || funde.empty())
            continue;
        Textfund& fund = funde.back();
        const QString gelesen = QString::fromUtf8(zeichen.get());
        fund.text += gelesen;
        // What else recognition thought this character could be, where it
        // gave that a fair chance.
        QByteArray andere;
        tesseract::ChoiceIterator wahl(*it);
        const float gewaehlt = wahl.Confidence();
        do {
            const char* text = wahl.GetUTF8Text();
            if (text && text[0] && !text[1] && QLatin1String(text) != gelesen &&
                wahl.Confidence() >= kAndereAb * gewaehlt)
                andere += text[0];
        } while (wahl.Next());
        fund.andere.push_back(andere);
    } while (it->Next(tesseract::RIL_SYMBOL));
    for (Textfund& fund : funde)
        fund.text = fund.text.trimmed();
    return funde;
}

} // namespace scheinblick
