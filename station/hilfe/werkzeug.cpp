// Refreshes Bitlauf's help from the real program: the worked examples on the
// pages, computed with the station's frame layout and check code, and the
// pictures, grabbed from the windows (offscreen) while a station on a virtual
// bus of its own sends a text to itself. Run by tools/hilfe-erneuern.sh:
//   hilfe_bitlauf HILFE_ORDNER [PAKET_BILDER [HILFEFENSTER_BILDER]]

#include "uBitlauf.h"
#include "uHilfe.h"
#include "uLeitungsbild.h"

#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/help.h"
#include "platform/thread.h"
#include "uAufzeichnung.h"

#include <QComboBox>
#include <QPushButton>
#include <QTextStream>

int main(int argc, char** argv)
{
    platform::Application app(argc, argv, QStringLiteral("Bitlauf"));
    platform::installFontSubstitutions();
    QApplication::setStyle(QStringLiteral("Windows")); // as the program
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        QTextStream(stderr)
            << "Aufruf: hilfe_bitlauf HILFE_ORDNER [PAKET_BILDER [HILFEFENSTER_BILDER]]\n";
        return 2;
    }
    const QString hilfe = args[1];
    for (const QString& seite : platform::refreshExamples(hilfe, station::BitlaufBeispiele()))
        QTextStream(stdout) << "erneuert: " << seite << '\n';

    const std::string bus = "hilfe-bilder-" + std::to_string(QCoreApplication::applicationPid());
    qputenv("BITLAUF_COM1", QByteArray::fromStdString("sim:" + bus));
    qunsetenv("BITLAUF_COM2");

    bool ok = true;
    {
        auto* w = new TForm1;
        w->show();
        // Open before the text goes out, so it shows the receiver's reads too.
        w->bLeitung->click();
        // At 100 Bd a bit is wide enough in the diagram to show the receiver's
        // reads, and the whole text fits into the two seconds it shows.
        const int rate = w->cbBaud->findText(QStringLiteral("100"));
        w->cbBaud->setCurrentIndex(rate);
        emit w->cbBaud->activated(rate);
        w->mSend->SetText("Hallo");
        w->bSende->click();
        ok &= platform::waitWhileServing(
            [w] { return w->mEmpf->Text() == "Hallo" && !w->FSendetGerade; }, 60000);
        ok &= platform::savePicture(w, hilfe + QStringLiteral("/bilder/station.png"));
        if (args.size() > 2)
            ok &= platform::savePicture(w, args[2] + QStringLiteral("/bitlauf.png"));

        // The record reaches the present some 100 ms late: let it catch up.
        platform::waitWhileServing([] { return false; }, 300);
        w->FLeitungsbild->Aktualisiere();
        ok &=
            platform::savePicture(w->FLeitungsbild, hilfe + QStringLiteral("/bilder/leitung.png"));

        if (args.size() > 3) {
            w->FHilfe->ShowPage(
                station::BitlaufHilfe().home.resolved(QUrl(QStringLiteral("rahmen.html"))));
            ok &= platform::savePicture(w->FHilfe->window(),
                                        args[3] + QStringLiteral("/hilfe-bitlauf.png"));
        }
        delete w; // FormDestroy ends the workers
    }
    station::entferneBus(bus);
    return ok ? 0 : 1;
}
