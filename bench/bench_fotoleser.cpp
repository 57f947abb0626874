// Scheinblick reading serial numbers from photos: 200 rendered photos of
// valid numbers of both series, in two faces, turned up to ±10°, blurred and
// saved as JPEG at phone sizes. Prints the share read exactly, the share read
// wrongly but caught by the check, wrong numbers the window shows as valid
// without a doubt (there should be none), the readings it shows as in doubt,
// and the time per photo, from the JPEG's bytes to the number. Assert
// nothing.
//   bench_fotoleser [PHOTOS]

#include "banknote/tests/fotos.h"
#include "banknote/uTexterkennung.h"
#include "banknote/uUebung.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <vector>

using namespace scheinblick;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int anzahl = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    QTextStream out(stdout);

    QElapsedTimer laden;
    laden.start();
    Texterkennung ocr;
    if (!ocr.bereit()) {
        out << "Texterkennung nicht bereit: " << ocr.fehler() << '\n';
        return 1;
    }
    out << "Trainingsdaten geladen in " << laden.elapsed() << " ms\n";

    Aufgabengeber geber(100, Serienwahl::Beide, 4711);
    std::mt19937 zufall(33);
    int genau = 0, erkanntFalsch = 0, falschGueltig = 0, nichts = 0;
    int unsicher = 0, genauUnsicher = 0, falschUnsicher = 0;
    std::vector<double> zeiten;
    double dekodieren = 0;
    for (int i = 0; i < anzahl; ++i) {
        const QString nummer = QString::fromLatin1(geber.naechste().seriennummer());
        const auto schrift = i % 2 ? fotos::Schrift::Schreibmaschine : fotos::Schrift::Schmal;
        const double winkel = std::uniform_real_distribution<double>(-10, 10)(zufall);
        const fotos::Foto foto = fotos::render(nummer, schrift, winkel, 1000 + unsigned(i));

        QElapsedTimer uhr;
        uhr.start();
        const QImage bild = QImage::fromData(foto.jpeg, "JPEG");
        dekodieren += uhr.nsecsElapsed() / 1e6;
        const std::optional<Lesung> l = ocr.lies(bild);
        zeiten.push_back(uhr.nsecsElapsed() / 1e6);

        const QString gelesen = l ? l->seriennummer : QString();
        // A reading in doubt is shown with its doubts and no verdict.
        const bool zweifel = l && !l->sicher();
        unsicher += zweifel;
        if (gelesen == nummer) {
            ++genau;
            genauUnsicher += zweifel;
        } else if (!l) {
            ++nichts;
        } else if (zweifel) {
            ++falschUnsicher;
        } else if (l->gueltig) {
            ++falschGueltig;
        } else {
            ++erkanntFalsch;
        }
        if (gelesen != nummer || zweifel) {
            out << "  " << nummer << (schrift == fotos::Schrift::Schmal ? " schmal " : " mono   ")
                << QString::number(winkel, 'f', 1) << "°: " << (l ? gelesen : QStringLiteral("-"));
            if (zweifel) {
                out << " unsicher:";
                for (const Zweifel& z : l->zweifel)
                    out << ' ' << z.stelle + 1 << '=' << QLatin1Char(z.gelesen) << '/'
                        << QLatin1Char(z.oder ? z.oder : '?');
            }
            out << '\n';
        }
    }
    std::sort(zeiten.begin(), zeiten.end());
    double summe = 0;
    for (const double z : zeiten)
        summe += z;
    const auto anteil = [&](int n) { return QString::number(100.0 * n / anzahl, 'f', 1); };
    out << "Fotos: " << anzahl << '\n'
        << "genau gelesen: " << anteil(genau) << " %\n"
        << "falsch gelesen, von der Prüfung erkannt: " << anteil(erkanntFalsch) << " %\n"
        << "falsch gelesen, als unsicher gezeigt: " << anteil(falschUnsicher) << " %\n"
        << "falsch gelesen und ohne Zweifel als gültig gezeigt: " << falschGueltig << '\n'
        << "als unsicher gezeigt: " << anteil(unsicher) << " % (davon genau gelesen "
        << genauUnsicher << ")\n"
        << "keine Nummer gefunden: " << anteil(nichts) << " %\n"
        << "Zeit pro Foto: Mittel " << QString::number(summe / anzahl, 'f', 0) << " ms, Median "
        << QString::number(zeiten[zeiten.size() / 2], 'f', 0) << " ms, Größte "
        << QString::number(zeiten.back(), 'f', 0) << " ms (davon JPEG lesen im Mittel "
        << QString::number(dekodieren / anzahl, 'f', 0) << " ms)\n";
    return 0;
}
