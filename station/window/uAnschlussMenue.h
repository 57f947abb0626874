#pragma once
// The menu that chooses which line a port opens, and its binding to the
// port's radio button (right-click, or the context-menu key) and its "…"
// button. A choice is remembered for this user and shown in the radio
// button's tooltip; the window decides whether it applies at once.

#include "uAnschluss.h"

#include <QMenu>
#include <QObject>

#include <functional>

class QAbstractButton;

class TAnschlussMenue : public QMenu
{
    Q_OBJECT
public:
    TAnschlussMenue(const QList<station::TWahlEintrag>& eintraege, QWidget* parent);

signals:
    // A target was chosen: a device path, "sim", "sim:NAME", "netz" or
    // "netz:NAME".
    void Gewaehlt(const QString& ziel);
    // "Virtueller Bus mit Namen…": the name is still to be asked for.
    void NameGefragt();
    // "Netz-Bus mit Namen…": likewise.
    void NetzNameGefragt();
};

class TAnschlussWahl : public QObject
{
    Q_OBJECT
public:
    // Lives as long as the radio button. anwenden runs after each choice.
    TAnschlussWahl(int port, QAbstractButton* knopf, QAbstractButton* wahl,
                   std::function<void()> anwenden);

    // Opens the port's menu at a point of the radio button; the menu frees
    // itself once it is hidden.
    TAnschlussMenue* ZeigeMenue(const QPoint& stelle);
    void Waehle(const QString& ziel);
    // Asks for a bus name, then chooses "sim:NAME".
    void FrageNachNamen();
    // Asks for a network bus's name, then chooses "netz:NAME".
    void FrageNachNetzNamen();
    // "Klassenansicht…": the class window on the bus the port is on, owned
    // by the port's window, which takes it along when it goes.
    void ZeigeKlasse();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FrageNachNamen(const QString& praefix, const QString& titel, const QString& frage);
    void ZeigeTooltip(const QList<station::TGeraet>& geraete);

    int FPort;
    QAbstractButton* FKnopf;
    std::function<void()> FAnwenden;
};
