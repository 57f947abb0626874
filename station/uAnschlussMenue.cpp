/*
 * Builds and shows the choice of connection for one port. TAnschlussWahl hangs on a button: a
 * right-click on it, or a click on an optional second button, opens a fresh TAnschlussMenue built
 * from the current device list. The menu turns each entry into a separator, a disabled hint, a
 * checkable target or a prompt for a named virtual bus, and emits Gewaehlt with the chosen target
 * string. Waehle stores that choice, rewrites the tooltip and runs the optional callback.
 */
#include "uAnschlussMenue.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QEvent>
#include <QInputDialog>

using station::TWahlEintrag;

TAnschlussMenue::TAnschlussMenue(int port, const QList<TWahlEintrag>& eintraege, QWidget* parent)
    : QMenu(parent), FPort(port)
{
    setObjectName(QStringLiteral("mCom%1Wahl").arg(port));
    // Owned by the menu and exclusive by default, so only one target shows checked at a time.
    auto* gruppe = new QActionGroup(this);
    for (const TWahlEintrag& e : eintraege) {
        switch (e.art) {
        case TWahlEintrag::Art::Trenner:
            addSeparator();
            break;
        case TWahlEintrag::Art::Hinweis:
            addAction(e.text)->setEnabled(false);
            break;
        case TWahlEintrag::Art::BusMitNamen:
            connect(addAction(e.text), &QAction::triggered, this, &TAnschlussMenue::FrageNachNamen);
            break;
        case TWahlEintrag::Art::Ziel: {
            QAction* action = addAction(e.text);
            action->setCheckable(true);
            action->setChecked(e.gewaehlt);
            action->setData(e.ziel);
            gruppe->addAction(action);
            // The target is captured by value, so each action emits its own string whatever its
            // data holds.
            connect(action, &QAction::triggered, this,
                    [this, ziel = e.ziel] { emit Gewaehlt(ziel); });
            break;
        }
        }
    }
}

void TAnschlussMenue::FrageNachNamen()
{
    const QString aktuell = station::LoeseAuf(FPort).ziel;
    // A current target such as "sim:labor" offers "labor" as the default name; any other target
    // offers an empty field.
    const QString vorschlag =
        aktuell.startsWith(QStringLiteral("sim:")) ? aktuell.mid(4) : QString();
    bool ok = false;
    const QString name =
        QInputDialog::getText(parentWidget(), QStringLiteral("Virtueller Bus mit Namen"),
                              QStringLiteral("Name des Busses für Com%1:").arg(FPort),
                              QLineEdit::Normal, vorschlag, &ok)
            .trimmed();
    // A cancelled dialog or a name that is blank after trimming emits nothing, so the stored
    // choice stays.
    if (ok && !name.isEmpty())
        emit Gewaehlt(QStringLiteral("sim:") + name);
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
            // Puts the menu below the second button's bottom-left corner, mapped into the first
            // button's coordinates because ZeigeMenue maps from FKnopf.
            ZeigeMenue(FKnopf->mapFromGlobal(wahl->mapToGlobal(QPoint(0, wahl->height()))));
        });
    }
    // The tooltip is written when it is about to show, so a device plugged in
    // meanwhile gets its description.
    knopf->installEventFilter(this);
    ZeigeTooltip(station::geraeteQuelle().Geraete());
}

TAnschlussMenue* TAnschlussWahl::ZeigeMenue(const QPoint& stelle)
{
    // One device list serves both the tooltip and the entries, so the two agree.
    const QList<station::TGeraet> geraete = station::geraeteQuelle().Geraete();
    ZeigeTooltip(geraete);
    auto* menue = new TAnschlussMenue(FPort, station::WahlEintraege(FPort, geraete), FKnopf);
    // A new menu is built on every opening and deleted when it closes.
    menue->setAttribute(Qt::WA_DeleteOnClose);
    connect(menue, &TAnschlussMenue::Gewaehlt, this, &TAnschlussWahl::Waehle);
    menue->popup(FKnopf->mapToGlobal(stelle));
    return menue;
}

void TAnschlussWahl::Waehle(const QString& ziel)
{
    station::MerkeWahl(FPort, ziel);
    ZeigeTooltip(station::geraeteQuelle().Geraete());
    if (FAnwenden)
        FAnwenden();
}

bool TAnschlussWahl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FKnopf && event->type() == QEvent::ToolTip)
        ZeigeTooltip(station::geraeteQuelle().Geraete());
    // The event is passed on, not swallowed, so Qt still shows the tooltip that was just set.
    return QObject::eventFilter(watched, event);
}

void TAnschlussWahl::ZeigeTooltip(const QList<station::TGeraet>& geraete)
{
    FKnopf->setToolTip(station::Tooltip(FPort, geraete));
}
