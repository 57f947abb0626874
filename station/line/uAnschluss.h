#pragma once
// Which line port n of the station opens. BITLAUF_COM<n> wins, then the
// choice remembered for this user, then /dev/ttyS<n-1> (COM<n> on Windows). A
// target is a device path ("COM3" on Windows), "sim" (the machine's virtual
// bus), "sim:NAME" (a named one), "netz" (the network's default bus) or
// "netz:NAME" (a named network bus).
//
// The machine's serial devices come through a small source that a test can
// replace; the remembered choices live in the user's settings
// (QSettings "Netzlehre"/"Bitlauf", keys "Anschluss/Com<n>").

#include <QList>
#include <QString>

#include <cstdint>
#include <string>

namespace station {

struct TGeraet
{
    QString pfad;         // "/dev/ttyUSB0"
    QString beschreibung; // as the system reports it, may be empty
    QString hersteller;   // may be empty
    QString kennung;      // udev's name under /dev/serial/by-id, may be empty
};

// The machine's serial devices, replaceable by a test.
class GeraeteQuelle
{
public:
    virtual ~GeraeteQuelle() = default;
    // On-board ports and adapters, sorted by path.
    virtual QList<TGeraet> Geraete() = 0;
    virtual bool Vorhanden(const QString& pfad) = 0;
    // A device file with no serial chip behind it (the kernel reports the
    // port's type as unknown): not listed, not present, never opened.
    virtual bool OhneUart(const QString& /*pfad*/) { return false; }
};

// The source in use; a null argument restores the real one.
void setGeraeteQuelle(GeraeteQuelle* quelle);
GeraeteQuelle& geraeteQuelle();

enum class Herkunft
{
    Umgebung, // BITLAUF_COM<n>
    Gewaehlt, // remembered for this user
    Vorgabe   // /dev/ttyS<n-1>
};

struct TAufloesung
{
    QString ziel;
    Herkunft herkunft = Herkunft::Vorgabe;
    QString fehlt; // a remembered device that is gone; ziel is then the default
};

// The target a port opens when neither the environment nor a remembered
// choice names one: /dev/ttyS<n-1> (COM<n>), or for port 1 the virtual bus
// once SetzeBusAlsVorgabe(true) was called (the program's menu entry does so:
// most PCs have no serial port).
QString Vorgabe(int port);
void SetzeBusAlsVorgabe(bool bus);
QString Umgebung(int port); // empty when BITLAUF_COM<n> is unset or empty
QString GemerkteWahl(int port);
void MerkeWahl(int port, const QString& ziel);

TAufloesung LoeseAuf(int port);

// The target that port n opens now. When a remembered device is gone, says
// so in a message box, once a run for each port, and gives the default.
// Main thread only.
std::string Oeffnungsziel(std::uint8_t port);
// Forgets which gone devices were reported (tests).
void VergissMeldungen();

// "Virtueller Bus", "Virtueller Bus „Labor“", "Netz-Bus „klasse“",
// "/dev/ttyUSB0 (FT232R USB UART, FTDI)".
QString Beschreibung(const QString& ziel, const QList<TGeraet>& geraete);
// "Com1 = /dev/ttyUSB0 (FT232R USB UART, FTDI)", with where it comes from
// unless it is the remembered choice.
QString Tooltip(int port, const QList<TGeraet>& geraete);

// One line of the port's menu.
struct TWahlEintrag
{
    enum class Art
    {
        Hinweis, // a line to read, not to choose
        Ziel,    // choosing it sets ziel
        Trenner,
        BusMitNamen, // asks for a name, then sets "sim:NAME"
        NetzMitNamen // asks for a name, then sets "netz:NAME"
    };
    Art art = Art::Ziel;
    QString text;
    QString ziel;
    bool gewaehlt = false; // the target the port opens now
    QString gesperrt;      // why it cannot be chosen (its tooltip); empty: it can
};

// Whether this build has the network bus. The Windows build does not have it
// yet: its menu still shows the network bus, not to be chosen, and says why.
bool MitNetzbus();
// "Der Netz-Bus ist in dieser Windows-Version noch nicht verfügbar."
QString OhneNetzbus();

QList<TWahlEintrag> WahlEintraege(int port, const QList<TGeraet>& geraete,
                                  bool mitNetzbus = MitNetzbus());

} // namespace station
