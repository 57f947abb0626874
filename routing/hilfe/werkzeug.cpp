// Refreshes Wegtafel's help from the real program: the worked examples on
// the pages, computed by the round's steps, and the pictures, grabbed from the
// windows (offscreen). Run by tools/hilfe-erneuern.sh:
//   hilfe_wegtafel HILFE_ORDNER [PAKET_BILDER [HILFEFENSTER_BILDER]]

#include "uHilfe.h"
#include "uLinkStateFenster.h"
#include "uNetzbild.h"
#include "uWegtafel.h"

#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/help.h"

#include <QComboBox>
#include <QPushButton>
#include <QTextStream>

int main(int argc, char** argv)
{
    platform::Application app(argc, argv, QStringLiteral("Wegtafel"));
    platform::installFontSubstitutions();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        QTextStream(stderr)
            << "Aufruf: hilfe_wegtafel HILFE_ORDNER [PAKET_BILDER [HILFEFENSTER_BILDER]]\n";
        return 2;
    }
    const QString hilfe = args[1];
    for (const QString& seite : platform::refreshExamples(hilfe, WegtafelBeispiele()))
        QTextStream(stdout) << "erneuert: " << seite << '\n';

    bool ok = true;
    TForm1 w;
    Form1 = &w;
    w.show();
    ok &= platform::savePicture(&w, hilfe + QStringLiteral("/bilder/start.png"));
    w.bTakt->click();
    w.bTakt->click();
    ok &= platform::savePicture(&w, hilfe + QStringLiteral("/bilder/zwei-runden.png"));
    if (args.size() > 2)
        ok &= platform::savePicture(&w, args[2] + QStringLiteral("/wegtafel.png"));
    w.bNetzbild->click();
    w.FNetzbild->pZeichnung->Waehlen('A');
    ok &= platform::savePicture(w.FNetzbild, hilfe + QStringLiteral("/bilder/netzbild.png"));
    // Link state on the default network: flooded, Dijkstra for D halfway.
    w.bLinkState->click();
    TLinkStateFenster* ls = w.FLinkStateFenster;
    ls->bLspErzeugen->click();
    ls->bLspFluten->click();
    ls->bLspFluten->click();
    ls->bLspFluten->click();
    ls->cbKnoten->setCurrentText(QStringLiteral("D"));
    for (int i = 0; i < 4; ++i)
        ls->bDijkstra->click();
    ok &= platform::savePicture(ls, hilfe + QStringLiteral("/bilder/linkstate.png"));
    if (args.size() > 3) {
        w.FHilfe->ShowPage(WegtafelHilfe().home.resolved(QUrl(QStringLiteral("runde.html"))));
        ok &= platform::savePicture(w.FHilfe->window(),
                                    args[3] + QStringLiteral("/hilfe-wegtafel.png"));
    }
    Form1 = nullptr;
    return ok ? 0 : 1;
}
