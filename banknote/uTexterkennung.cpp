#include "uTexterkennung.h"

#include <QTemporaryFile>
#include <QTransform>

#include <tesseract/baseapi.h>

#ifdef NETZ_OCR_OPENMP
#include <omp.h>
#endif

#include <tuple>

namespace scheinblick {

namespace {

// Photos are read at this width at most: a serial number is then still some
// 30 pixels high, and recognition takes a fraction of a second.
constexpr int kArbeitsbreite = 1100;

// Tesseract's patterns: \A a letter, \d a digit.
constexpr char kMuster[] = "\\A\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\n"
                           "\\A\\A\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\n";

bool besser(const Lesung& a, const Lesung& b)
{
    return std::make_tuple(a.gueltig, -a.aenderungen) > std::make_tuple(b.gueltig, -b.aenderungen);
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

Texterkennung::Ergebnis Texterkennung::lies(const QImage& foto, bool gedrehtNochmal)
{
    Ergebnis e;
    if (!FApi || foto.isNull())
        return e;
    const QImage arbeit = (foto.width() > kArbeitsbreite
                               ? foto.scaledToWidth(kArbeitsbreite, Qt::SmoothTransformation)
                               : foto)
                              .convertToFormat(QImage::Format_Grayscale8);
    const QTransform massstab = QTransform::fromScale(double(foto.width()) / arbeit.width(),
                                                      double(foto.height()) / arbeit.height());
    e.funde = erkenneGrau(arbeit, massstab);
    e.lesung = waehleSeriennummer(e.funde);
    if (!gedrehtNochmal)
        return e;
    for (const double winkel : {-7.0, 7.0}) {
        if (e.lesung && e.lesung->gueltig && e.lesung->aenderungen == 0)
            break;
        // Turned about its middle; the frames found are turned back.
        QTransform drehung;
        drehung.rotate(winkel);
        const QTransform echt = QImage::trueMatrix(drehung, arbeit.width(), arbeit.height());
        QImage gedreht(arbeit.transformed(drehung, Qt::SmoothTransformation));
        const std::vector<Textfund> funde = erkenneGrau(
            gedreht.convertToFormat(QImage::Format_Grayscale8), echt.inverted() * massstab);
        const std::optional<Lesung> l = waehleSeriennummer(funde);
        if (l && (!e.lesung || besser(*l, *e.lesung)))
            e.lesung = l;
    }
    return e;
}

std::vector<Textfund> Texterkennung::erkenneGrau(const QImage& grau, const QTransform& zumFoto)
{
    std::vector<Textfund> funde;
    FApi->SetImage(grau.constBits(), grau.width(), grau.height(), 1, int(grau.bytesPerLine()));
    // A photo has no resolution worth the name; this one keeps recognition
    // from guessing (and saying so on the terminal).
    FApi->SetSourceResolution(300);
    if (FApi->Recognize(nullptr) != 0)
        return funde;
    std::unique_ptr<tesseract::ResultIterator> it(FApi->GetIterator());
    if (!it)
        return funde;
    do {
        const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        int links = 0, oben = 0, rechts = 0, unten = 0;
        if (!text || !it->BoundingBox(tesseract::RIL_TEXTLINE, &links, &oben, &rechts, &unten))
            continue;
        funde.push_back({QString::fromUtf8(text.get()).trimmed(),
                         zumFoto.mapRect(QRect(QPoint(links, oben), QPoint(rechts, unten))),
                         it->Confidence(tesseract::RIL_TEXTLINE)});
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return funde;
}

} // namespace scheinblick
