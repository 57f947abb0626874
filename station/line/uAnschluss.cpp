/*
 * Works out which target each station port opens and builds the texts and menu entries shown for a
 * port. LoeseAuf is the single resolver: the BITLAUF_COM<n> variable first, then the choice stored
 * in QSettings (kept only if it names a bus or a device the current GeraeteQuelle reports
 * present), then Vorgabe. Oeffnungsziel, Tooltip and WahlEintraege all go through it, so each
 * shows what the port would open now. Devices come from the replaceable source held in gQuelle, by
 * default one built on QSerialPortInfo. A shared set makes each gone device's message appear once
 * per port.
 */
#include "uAnschluss.h"

#include "platform/dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>

#include <QSerialPortInfo>

#ifdef _WIN32
#include <windows.h>
#endif

namespace station {
namespace {

const QString kBus = QStringLiteral("sim");
const QString kBusPraefix = QStringLiteral("sim:");
const QString kNetz = QStringLiteral("netz");
const QString kNetzPraefix = QStringLiteral("netz:");

// A bus target is never checked against the device list, so LoeseAuf keeps a remembered bus even
// on a machine with no serial devices.
bool istBus(const QString& ziel)
{
    return ziel == kBus || ziel.startsWith(kBusPraefix) || ziel == kNetz ||
           ziel.startsWith(kNetzPraefix);
}

QString schluessel(int port)
{
    return QStringLiteral("Anschluss/Com%1").arg(port);
}

QSettings einstellungen()
{
    return QSettings(QStringLiteral("Netzlehre"), QStringLiteral("Bitlauf"));
}

// "/dev/ttyS10" after "/dev/ttyS9": the trailing number counts as a number.
bool vorDem(const QString& a, const QString& b)
{
    // The lazy first group leaves every trailing digit to the second. "/dev/ttyS9" against
    // "/dev/ttyS10": same prefix, 9 < 10, so ttyS9 comes first, where plain string order would put
    // "10" before "9". Different prefixes, or a name without trailing digits, fall back to string
    // order.
    static const QRegularExpression zahlAmEnde(QStringLiteral("^(.*?)(\\d+)$"));
    const QRegularExpressionMatch ma = zahlAmEnde.match(a);
    const QRegularExpressionMatch mb = zahlAmEnde.match(b);
    if (ma.hasMatch() && mb.hasMatch() && ma.captured(1) == mb.captured(1))
        return ma.captured(2).toULongLong() < mb.captured(2).toULongLong();
    return a < b;
}

// The ports as Qt's serial port info lists them, with what the driver says
// of each: on Linux the kernel's ports and adapters, on Windows those the
// drivers registered ("COM3").
class SystemGeraete : public GeraeteQuelle
{
public:
    QList<TGeraet> Geraete() override
    {
#ifndef _WIN32
        // udev's stable names of USB adapters, by the device they point to.
        QHash<QString, QString> kennungen;
        // canonicalFilePath resolves each by-id link to the device it points to, so the key
        // matches info.systemLocation below. Without the directory the hash stays empty and every
        // kennung is empty.
        const QDir byId(QStringLiteral("/dev/serial/by-id"));
        for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files))
            kennungen.insert(link.canonicalFilePath(), link.fileName());
#endif

        QList<TGeraet> geraete;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef _WIN32
            TGeraet g;
            g.pfad = info.portName();
            g.kennung = info.serialNumber().trimmed();
#else
            // Skipped here, a port the kernel found no chip behind never reaches the list or the
            // menu.
            if (OhneUart(info.systemLocation()))
                continue;
            TGeraet g;
            g.pfad = info.systemLocation();
            g.kennung = kennungen.value(g.pfad);
#endif
            g.beschreibung = info.description().trimmed();
            g.hersteller = info.manufacturer().trimmed();
            geraete.append(g);
        }
        std::sort(geraete.begin(), geraete.end(),
                  [](const TGeraet& a, const TGeraet& b) { return vorDem(a.pfad, b.pfad); });
        return geraete;
    }
#ifdef _WIN32
    bool Vorhanden(const QString& pfad) override
    {
        QString name = pfad;
        // The "\\.\" prefix is stripped so QueryDosDeviceW gets a bare name such as "COM3". A
        // nonzero return means the name is mapped to a device.
        if (name.startsWith(QStringLiteral("\\\\.\\")))
            name = name.mid(4);
        wchar_t ziel[512];
        return QueryDosDeviceW(reinterpret_cast<const wchar_t*>(name.utf16()), ziel, 512) != 0;
    }
#else
    bool Vorhanden(const QString& pfad) override
    {
        return QFileInfo::exists(pfad) && !OhneUart(pfad);
    }
    bool OhneUart(const QString& pfad) override
    {
        // Readable by everyone, unlike the device: "0" is PORT_UNKNOWN, which
        // the kernel gives the ports it probed and found no chip behind.
        QFile typ(QStringLiteral("/sys/class/tty/%1/type")
                      .arg(QFileInfo(pfad).canonicalFilePath().section(u'/', -1)));
        if (!typ.open(QIODevice::ReadOnly))
            return false;
        return typ.readAll().trimmed() == "0";
    }
#endif
};

SystemGeraete gSystemGeraete;
// The default source is a static object, so restoring it needs no ownership. The pointer is atomic
// so a test can swap it while other threads call geraeteQuelle.
std::atomic<GeraeteQuelle*> gQuelle{&gSystemGeraete};

std::set<int>& gemeldet()
{
    // Ports whose gone device was already reported; the set has no lock, as Oeffnungsziel runs on
    // the main thread only.
    static std::set<int> ports;
    return ports;
}

const TGeraet* finde(const QList<TGeraet>& geraete, const QString& pfad)
{
    for (const TGeraet& g : geraete) {
        if (g.pfad == pfad)
            return &g;
    }
    return nullptr;
}

} // namespace

void setGeraeteQuelle(GeraeteQuelle* quelle)
{
    // A null argument falls back to the system source, so geraeteQuelle never dereferences null.
    gQuelle.store(quelle != nullptr ? quelle : &gSystemGeraete);
}

GeraeteQuelle& geraeteQuelle()
{
    return *gQuelle.load();
}

namespace {
std::atomic<bool> gBusAlsVorgabe{false};
} // namespace

void SetzeBusAlsVorgabe(bool bus)
{
    gBusAlsVorgabe.store(bus);
}

QString Vorgabe(int port)
{
    // Only port 1 can switch to the bus. Port 3, for example, stays "/dev/ttyS2" on Linux or
    // "COM3" on Windows.
    if (port == 1 && gBusAlsVorgabe.load())
        return kBus;
#ifdef _WIN32
    return QStringLiteral("COM%1").arg(port);
#else
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

QString Umgebung(int port)
{
    // An unset variable also gives an empty string, so unset and empty both mean no override.
    return qEnvironmentVariable(qPrintable(QStringLiteral("BITLAUF_COM%1").arg(port)));
}

QString GemerkteWahl(int port)
{
    return einstellungen().value(schluessel(port)).toString();
}

void MerkeWahl(int port, const QString& ziel)
{
    QSettings s = einstellungen();
    s.setValue(schluessel(port), ziel);
    // sync writes the choice out at once, so the next LoeseAuf or another instance reading the
    // settings sees it.
    s.sync();
}

TAufloesung LoeseAuf(int port)
{
    TAufloesung a;
    if (const QString umgebung = Umgebung(port); !umgebung.isEmpty()) {
        a.ziel = umgebung;
        a.herkunft = Herkunft::Umgebung;
        return a;
    }
    const QString gewaehlt = GemerkteWahl(port);
    if (!gewaehlt.isEmpty()) {
        if (istBus(gewaehlt) || geraeteQuelle().Vorhanden(gewaehlt)) {
            a.ziel = gewaehlt;
            a.herkunft = Herkunft::Gewaehlt;
            return a;
        }
        // A remembered device that is gone does not fail the resolution: it is kept in fehlt and
        // the port falls through to the default.
        a.fehlt = gewaehlt;
    }
    a.ziel = Vorgabe(port);
    a.herkunft = Herkunft::Vorgabe;
    return a;
}

std::string Oeffnungsziel(std::uint8_t port)
{
    const TAufloesung a = LoeseAuf(port);
    if (a.herkunft == Herkunft::Umgebung) {
        // The variable's bytes as they are: a device name need not be UTF-8.
        return std::getenv(("BITLAUF_COM" + std::to_string(port)).c_str());
    }
    // insert().second is true only for a port not yet in the set, so the message shows once per
    // port until VergissMeldungen clears it.
    if (!a.fehlt.isEmpty() && gemeldet().insert(port).second) {
        platform::ShowMessage(QStringLiteral("Com%1: %2 ist nicht vorhanden, es gilt %3.")
                                  .arg(port)
                                  .arg(a.fehlt, Beschreibung(a.ziel, {})));
    }
    // encodeName gives the local file-name encoding's bytes that the opening code receives.
    return QFile::encodeName(a.ziel).toStdString();
}

void VergissMeldungen()
{
    gemeldet().clear();
}

QString Beschreibung(const QString& ziel, const QList<TGeraet>& geraete)
{
    if (ziel == kBus)
        return QStringLiteral("Virtueller Bus");
    if (ziel.startsWith(kBusPraefix))
        return QStringLiteral("Virtueller Bus „%1“").arg(ziel.mid(kBusPraefix.size()));
    // A bare "netz:" has an empty name and means the default network bus, like "netz".
    if (ziel == kNetz || ziel == kNetzPraefix)
        return QStringLiteral("Netz-Bus");
    if (ziel.startsWith(kNetzPraefix))
        return QStringLiteral("Netz-Bus „%1“").arg(ziel.mid(kNetzPraefix.size()));
    const TGeraet* g = finde(geraete, ziel);
    if (g == nullptr)
        return ziel;
    QStringList angaben;
    // Description and manufacturer each appear once even if equal. The udev name is used only when
    // both are empty; with nothing at all, just the path is returned.
    for (const QString& angabe : {g->beschreibung, g->hersteller}) {
        if (!angabe.isEmpty() && !angaben.contains(angabe))
            angaben.append(angabe);
    }
    if (angaben.isEmpty() && !g->kennung.isEmpty())
        angaben.append(g->kennung);
    if (angaben.isEmpty())
        return ziel;
    return QStringLiteral("%1 (%2)").arg(ziel, angaben.join(QStringLiteral(", ")));
}

QString Tooltip(int port, const QList<TGeraet>& geraete)
{
    const TAufloesung a = LoeseAuf(port);
    QString text = QStringLiteral("Com%1 = %2").arg(port).arg(Beschreibung(a.ziel, geraete));
    // A remembered choice that is present adds no origin line, and neither does a default without
    // a gone device.
    if (a.herkunft == Herkunft::Umgebung)
        text += QStringLiteral("\naus BITLAUF_COM%1, gilt vor der Wahl").arg(port);
    else if (!a.fehlt.isEmpty())
        text += QStringLiteral("\n%1 ist nicht vorhanden").arg(a.fehlt);
    text += QStringLiteral("\nRechtsklick: Gerät oder Bus wählen");
    return text;
}

bool MitNetzbus()
{
#if NETZ_NETZBUS
    return true;
#else
    return false;
#endif
}

QString OhneNetzbus()
{
    return QStringLiteral("Der Netz-Bus ist in dieser Windows-Version noch nicht verfügbar.");
}

QList<TWahlEintrag> WahlEintraege(int port, const QList<TGeraet>& geraete, bool mitNetzbus)
{
    using Art = TWahlEintrag::Art;
    const TAufloesung a = LoeseAuf(port);
    QList<TWahlEintrag> eintraege;
    const auto zeile = [&](Art art, const QString& text) {
        TWahlEintrag e;
        e.art = art;
        e.text = text;
        eintraege.append(e);
    };
    const auto ziel = [&](const QString& z) {
        zeile(Art::Ziel, Beschreibung(z, geraete));
        eintraege.last().ziel = z;
        // Marks the entry equal to the resolved target, so the menu shows what the port opens now.
        eintraege.last().gewaehlt = z == a.ziel;
    };

    if (a.herkunft == Herkunft::Umgebung) {
        zeile(Art::Hinweis,
              QStringLiteral("BITLAUF_COM%1 = %2 gilt vor dieser Wahl").arg(port).arg(a.ziel));
    }
    for (const TGeraet& g : geraete)
        ziel(g.pfad);
    if (geraete.isEmpty())
        zeile(Art::Hinweis, QStringLiteral("Keine seriellen Geräte gefunden"));
    // A device the list does not know (a name from the environment) still shows
    // which line is in use.
    if (!istBus(a.ziel) && finde(geraete, a.ziel) == nullptr)
        ziel(a.ziel);

    zeile(Art::Trenner, QString());
    ziel(kBus);
    // A named virtual bus in use gets an entry beside the default "sim"; other names are not
    // offered.
    if (a.ziel.startsWith(kBusPraefix))
        ziel(a.ziel);
    zeile(Art::BusMitNamen, QStringLiteral("Virtueller Bus mit Namen…"));
    // The index of the first network-bus entry: without the network bus, that entry and everything
    // after it get the gesperrt text. This covers the default, a named bus in use and "Netz-Bus
    // mit Namen…".
    const qsizetype netz = eintraege.size();
    ziel(kNetz);
    // "netz:" is left out, as Beschreibung calls it "Netz-Bus" and it would repeat the kNetz
    // entry.
    if (a.ziel.startsWith(kNetzPraefix) && a.ziel != kNetzPraefix)
        ziel(a.ziel);
    zeile(Art::NetzMitNamen, QStringLiteral("Netz-Bus mit Namen…"));
    if (!mitNetzbus) {
        for (qsizetype i = netz; i < eintraege.size(); ++i)
            eintraege[i].gesperrt = OhneNetzbus();
    }
    return eintraege;
}

} // namespace station
