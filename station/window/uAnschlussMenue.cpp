#include "uAnschlussMenue.h"

#include "platform/zoom.h"
#include "uKlassenfenster.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QInputDialog>

using station::TWahlEintrag;

namespace {

// A virtual or network bus ("sim", "sim:NAME", "netz", "netz:NAME"), not a
// device.
bool IstBus(const QString& ziel)
{
    return ziel == QLatin1String("sim") || ziel == QLatin1String("netz") ||
           ziel.startsWith(QLatin1String("sim:")) || ziel.startsWith(QLatin1String("netz:"));
}

} // namespace

TAnschlussMenue::TAnschlussMenue(const QList<TWahlEintrag>& eintraege, QWidget* parent)
    : QMenu(parent)
{
    // Only entries that say why they cannot be chosen have a tooltip.
    setToolTipsVisible(true);
    auto* gruppe = new QActionGroup(this);
    const auto sperre = [](QAction* action, const TWahlEintrag& e) {
        if (!e.gesperrt.isEmpty()) {
            action->setEnabled(false);
            action->setToolTip(e.gesperrt);
        }
        return action;
    };
    for (const TWahlEintrag& e : eintraege) {
        switch (e.art) {
        case TWahlEintrag::Art::Trenner:
            addSeparator();
            break;
        case TWahlEintrag::Art::Hinweis:
            addAction(e.text)->setEnabled(false);
            break;
        case TWahlEintrag::Art::BusMitNamen:
            connect(addAction(e.text), &QAction::triggered, this, &TAnschlussMenue::NameGefragt);
            break;
        case TWahlEintrag::Art::NetzMitNamen:
            connect(sperre(addAction(e.text), e), &QAction::triggered, this,
                    &TAnschlussMenue::NetzNameGefragt);
            break;
        case TWahlEintrag::Art::Ziel: {
            QAction* action = sperre(addAction(e.text), e);
            action->setCheckable(true);
            action->setChecked(e.gewaehlt);
            action->setData(e.ziel);
            gruppe->addAction(action);
            connect(action, &QAction::triggered, this,
                    [this, ziel = e.ziel] { emit Gewaehlt(ziel); });
            break;
        }
        }
    }
}

// ---------------------------------------------------------------------------

TAnschlussWahl::TAnschlussWahl(int port, QAbstractButton* knopf, QAbstractButton* wahl,
                               std::function<void()> anwenden)
    : QObject(knopf), FPort(port), FKnopf(knopf), FAnwenden(std::move(anwenden))
{
    knopf->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(knopf, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& stelle) { ZeigeMenue(stelle); });
    if (wahl != nullptr) {
        connect(wahl, &QAbstractButton::clicked, this, [this, wahl] {
            ZeigeMenue(FKnopf->mapFromGlobal(wahl->mapToGlobal(QPoint(0, wahl->height()))));
        });
    }
    // The tooltip is written again when it is about to show, with the
    // devices' descriptions then: listing the devices takes a while, and the
    // window's start need not wait for it.
    knopf->installEventFilter(this);
    ZeigeTooltip({});
}

TAnschlussMenue* TAnschlussWahl::ZeigeMenue(const QPoint& stelle)
{
    const QList<station::TGeraet> geraete = station::geraeteQuelle().Geraete();
    ZeigeTooltip(geraete);
    auto* menue = new TAnschlussMenue(station::WahlEintraege(FPort, geraete), FKnopf);
    menue->setObjectName(QStringLiteral("mCom%1Wahl").arg(FPort));
    // Hidden on a choice as well as on a click elsewhere, and freed then. A
    // choice runs only once the menu has finished handling the click: asking
    // for a name, or a port's error box, runs an event loop of its own, in
    // which the hidden menu would be freed under the click's handler.
    connect(menue, &QMenu::aboutToHide, menue, &QObject::deleteLater);
    connect(menue, &TAnschlussMenue::Gewaehlt, this, &TAnschlussWahl::Waehle, Qt::QueuedConnection);
    connect(menue, &TAnschlussMenue::NameGefragt, this,
            qOverload<>(&TAnschlussWahl::FrageNachNamen), Qt::QueuedConnection);
    connect(menue, &TAnschlussMenue::NetzNameGefragt, this, &TAnschlussWahl::FrageNachNetzNamen,
            Qt::QueuedConnection);
    // The class window, for the bus the port is on; a serial line has no
    // record of the other stations' levels to show.
    const QString ziel = station::LoeseAuf(FPort).ziel;
    QAction* klasse = menue->addAction(QStringLiteral("Klassenansicht…"));
    klasse->setObjectName(QStringLiteral("aKlassenansicht"));
    if (!IstBus(ziel)) {
        klasse->setEnabled(false);
        klasse->setToolTip(QStringLiteral("Die Klassenansicht gibt es für einen virtuellen Bus "
                                          "oder einen Netz-Bus, Com%1 hängt an einem seriellen "
                                          "Gerät.")
                               .arg(FPort));
    }
    connect(klasse, &QAction::triggered, this, &TAnschlussWahl::ZeigeKlasse, Qt::QueuedConnection);
    // The window's zoom and help, where it has them.
    if (const platform::Zoom* zoom = platform::Zoom::of(FKnopf)) {
        menue->addSeparator();
        zoom->AddTo(menue);
    }
    for (QAction* aktion : FKnopf->window()->actions())
        if (aktion->objectName() == QLatin1String("aHilfe")) {
            menue->addSeparator();
            menue->addAction(aktion);
        }
    menue->popup(FKnopf->mapToGlobal(stelle));
    return menue;
}

void TAnschlussWahl::ZeigeKlasse()
{
    const QString ziel = station::LoeseAuf(FPort).ziel;
    if (IstBus(ziel))
        station::OeffneKlasse(ziel, FKnopf->window());
}

void TAnschlussWahl::Waehle(const QString& ziel)
{
    station::MerkeWahl(FPort, ziel);
    ZeigeTooltip(station::geraeteQuelle().Geraete());
    if (FAnwenden)
        FAnwenden();
}

void TAnschlussWahl::FrageNachNamen()
{
    FrageNachNamen(QStringLiteral("sim:"), QStringLiteral("Virtueller Bus mit Namen"),
                   QStringLiteral("Name des Busses für Com%1:").arg(FPort));
}

void TAnschlussWahl::FrageNachNetzNamen()
{
    FrageNachNamen(QStringLiteral("netz:"), QStringLiteral("Netz-Bus mit Namen"),
                   QStringLiteral("Name des Netz-Busses für Com%1:").arg(FPort));
}

void TAnschlussWahl::FrageNachNamen(const QString& praefix, const QString& titel,
                                    const QString& frage)
{
    const QString aktuell = station::LoeseAuf(FPort).ziel;
    const QString vorschlag = aktuell.startsWith(praefix) ? aktuell.mid(praefix.size()) : QString();
    bool ok = false;
    const QString name =
        QInputDialog::getText(FKnopf->window(), titel, frage, QLineEdit::Normal, vorschlag, &ok)
            .trimmed();
    if (ok && !name.isEmpty())
        Waehle(praefix + name);
}

bool TAnschlussWahl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FKnopf && event->type() == QEvent::ToolTip)
        ZeigeTooltip(station::geraeteQuelle().Geraete());
    return QObject::eventFilter(watched, event);
}

void TAnschlussWahl::ZeigeTooltip(const QList<station::TGeraet>& geraete)
{
    FKnopf->setToolTip(station::Tooltip(FPort, geraete));
}
