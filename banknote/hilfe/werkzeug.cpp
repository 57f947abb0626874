// Refreshes Scheinblick's help from the real program: the worked examples on
// the pages, computed by the check, and the pictures, grabbed from the window
// (offscreen). Run by tools/hilfe-erneuern.sh:
//   hilfe_scheinblick HILFE_ORDNER [PAKET_BILDER [HILFEFENSTER_BILDER]]

#include "banknote/FotoFenster.h"
#include "banknote/Scheinblick.h"
#include "banknote/UebenFenster.h"
#include "banknote/uHilfe.h"
#ifdef NETZ_OCR
#include "banknote/tests/fotos.h"
#endif

#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/help.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

using namespace scheinblick;

// The run stops at the first failure of neither kind: every picture is attempted, and the exit
// code is 2 for a wrong call, 1 if any picture or file step failed, 0 otherwise.
int main(int argc, char** argv)
{
    platform::Application app(argc, argv, QStringLiteral("Scheinblick"));
    platform::installFontSubstitutions();
    const QStringList args = QCoreApplication::arguments();
    // Without the help folder there is nowhere to write the examples or the pictures.
    if (args.size() < 2) {
        QTextStream(stderr) << "Aufruf: hilfe_scheinblick HILFE_ORDNER [PAKET_BILDER "
                               "[HILFEFENSTER_BILDER]]\n";
        return 2;
    }
    const QString hilfe = args[1];
    // The worked examples on the pages are recomputed from ScheinblickBeispiele, and each page
    // that was rewritten is reported on stdout.
    for (const QString& seite : platform::refreshExamples(hilfe, ScheinblickBeispiele()))
        QTextStream(stdout) << "erneuert: " << seite << '\n';

    // Each save is folded in with &=, which still evaluates the right side when ok is already
    // false, so a failed picture does not stop the later ones.
    bool ok = true;
    TForm1 w;
    // The global Form1 points at this stack window while it lives and is reset before main
    // returns.
    Form1 = &w;
    w.show();
    // Each picture shows the window after a real check: first letter x with an eleven-digit
    // number, then U with a letter and ten digits.
    w.Edit1->setText(QStringLiteral("x"));
    w.Edit2->setText(QStringLiteral("12345678902"));
    w.Button1->click();
    ok &= platform::savePicture(&w, hilfe + QStringLiteral("/bilder/gueltig.png"));
    w.Edit1->setText(QStringLiteral("U"));
    w.Edit2->setText(QStringLiteral("A1234567893"));
    w.Button1->click();
    ok &= platform::savePicture(&w, hilfe + QStringLiteral("/bilder/europa.png"));
    // The optional third argument receives a copy of the last main-window picture for the package.
    if (args.size() > 2)
        ok &= platform::savePicture(&w, args[2] + QStringLiteral("/scheinblick.png"));

    // Practice: a wrong first step, marked with its hint.
    {
        // The start value 33 is fixed, so the practice task is the same on every run; the block
        // destroys the window once its picture is saved.
        TUebenFenster ueben(&w, 33);
        ueben.show();
        ueben.eSchritt[0]->setText(QStringLiteral("1"));
        // The step check is called directly, without a keystroke, so the hint is shown before the
        // grab.
        ueben.SchrittEingegeben();
        ok &= platform::savePicture(&ueben, hilfe + QStringLiteral("/bilder/ueben.png"));
    }
#ifdef NETZ_OCR
    // A rendered photo read: the number framed, in the fields and checked.
    {
        // The temporary folder and the photo in it are removed when the block ends.
        QTemporaryDir ordner;
        const QString foto = ordner.filePath(QStringLiteral("schein.jpg"));
        QFile datei(foto);
        // The photo is written and closed before it is opened; an open or write that fails, or
        // writes nothing, clears ok.
        ok &= datei.open(QIODevice::WriteOnly) &&
              datei.write(fotos::render(QStringLiteral("UC7098195133"), fotos::Schrift::Schmal, -5,
                                        11, 2048)
                              .jpeg) > 0;
        datei.close();
        w.oeffneFoto(foto);
        // FFoto is null if no photo window opened, and the && keeps the null from reaching
        // savePicture.
        ok &= w.FFoto && platform::savePicture(w.FFoto, hilfe + QStringLiteral("/bilder/foto.png"));
        if (w.FFoto)
            w.FFoto->close();
    }
#endif
    // With a fourth argument, the help window is pictured twice: on Scheinblick's start page and
    // on the built-in guide.
    if (args.size() > 3) {
        w.FHilfe->ShowPage(ScheinblickHilfe().home);
        ok &= platform::savePicture(w.FHilfe->window(),
                                    args[3] + QStringLiteral("/hilfe-scheinblick.png"));
        w.FHilfe->ShowPage(platform::builtInGuide());
        ok &= platform::savePicture(w.FHilfe->window(),
                                    args[3] + QStringLiteral("/lehrerhandbuch.png"));
    }
    Form1 = nullptr;
    return ok ? 0 : 1;
}
