/*
 * Starts the station program. It builds the help text from the port defaults and reads
 * --virtueller-bus, --klasse and --aufzeichnung. It then opens a recording window, a class view or
 * the main form, and runs the event loop. The two single-window modes open no station and no port.
 */
#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/program.h"
#include "uAnschluss.h"
#include "uAufzeichnungsfenster.h"
#include "uBitlauf.h"
#include "uKlassenfenster.h"

#include <cstdio>
#include <string_view>

namespace {

#ifdef _WIN32
// Shown in the help text as the default meaning of Com1 and Com2, and as the example device for
// BITLAUF_COM1 and BITLAUF_COM2 through %1.
constexpr char kVorgabe[] = "Com1 ist die Schnittstelle COM1 und Com2 COM2";
constexpr char kGeraet[] = "COM3";
#else
constexpr char kVorgabe[] = "Com1 ist /dev/ttyS0 und Com2 /dev/ttyS1";
constexpr char kGeraet[] = "/dev/ttyUSB0";
#endif

} // namespace

int main(int argc, char** argv)
{
    const platform::ProgramInfo info{
        QStringLiteral("Bitlauf"), QStringLiteral("bitlauf"),
        QStringLiteral(
            "Bitlauf – Busstation: sendet Text in 20-Bit-Rahmen mit CRC-4 über die\n"
            "RTS/CTS-Leitungen serieller Schnittstellen oder über einen virtuellen Bus."),
        QString::fromUtf8(kVorgabe) +
            QStringLiteral(
                ", solange nichts anderes gewählt ist;\n"
                "mit --virtueller-bus ist Com1 dann der virtuelle Bus (so startet das Menü).\n"
                "Ein Rechtsklick auf „Com1“ oder „Com2“ (oder „…“ darunter) bietet die\n"
                "seriellen Geräte des Rechners und den virtuellen Bus zur Wahl; die Wahl\n"
                "bleibt für dieses Benutzerkonto gespeichert.\n"
                "\n"
                "In einem Fenster für sich zeigt bitlauf --aufzeichnung DATEI.vcd eine\n"
                "gespeicherte Aufzeichnung der Leitung, ohne Bus und Schnittstelle, und\n"
                "bitlauf --klasse sim:NAME (netz:NAME) die ganze Klasse am Bus NAME.\n"
                "\n"
                "Umgebung:\n"
                "  BITLAUF_COM1, BITLAUF_COM2   ein Gerät (%1), „sim“ (virtueller\n"
                "                               Bus) oder „sim:NAME“; gilt vor der Wahl")
                .arg(QString::fromUtf8(kGeraet))};
    // When the platform has answered the command line itself, the program ends with 0 before any
    // window exists.
    if (platform::answerCommandLine(argc, argv, info))
        return 0;
    QString aufzeichnung;
    QString klasse;
    // Options may come in any order, and a repeated --klasse or --aufzeichnung keeps its last
    // value. A missing value after either option ends the program with 2 before the application
    // object exists.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--virtueller-bus")
            station::SetzeBusAlsVorgabe(true);
        // The value after --klasse is read here, and the next pass also examines it as an
        // argument; a value like sim:NAME matches no option.
        if (std::string_view(argv[i]) == "--klasse") {
            if (i + 1 >= argc) {
                std::fputs("bitlauf: --klasse braucht sim:NAME oder netz:NAME.\n", stderr);
                return 2;
            }
            klasse = QString::fromLocal8Bit(argv[i + 1]);
            continue;
        }
        if (std::string_view(argv[i]) != "--aufzeichnung")
            continue;
        if (i + 1 >= argc) {
            std::fputs("bitlauf: --aufzeichnung braucht den Namen einer .vcd-Datei.\n", stderr);
            return 2;
        }
        aufzeichnung = QString::fromLocal8Bit(argv[i + 1]);
    }
    // Parsing above needs no application object; everything from here on does.
    platform::Application app(argc, argv, QStringLiteral("Bitlauf"));
    platform::armStartProbe();
    platform::installFontSubstitutions();
    // The form is laid out in pixels for this look: 13-pixel check marks (so
    // "alle Pakete" fits its 73 pixels) and group titles on the frame line.
    QApplication::setStyle(QStringLiteral("Windows"));
    // A recording takes precedence over --klasse when both are given. If the window does not open,
    // offen stays false and the program ends with 1 without entering the event loop.
    if (!aufzeichnung.isEmpty()) {
        // The recording alone, for a projector: no station, so no port is opened.
        bool offen = false;
        platform::guarded(
            [&] { offen = station::OeffneAufzeichnung(aufzeichnung, nullptr) != nullptr; });
        return offen ? app.exec() : 1;
    }
    if (!klasse.isEmpty()) {
        // The teacher's view alone: it listens on the bus, no station of its own.
        bool offen = false;
        platform::guarded([&] { offen = station::OeffneKlasse(klasse) != nullptr; });
        return offen ? app.exec() : 1;
    }
    Form1 = new TForm1;
    Form1->show();
    // The loop's result is kept so the form can be deleted before it is returned.
    const int result = app.exec();
    // FormDestroy: ends the workers and releases the line.
    delete Form1;
    return result;
}
