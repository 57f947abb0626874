#pragma once
// The link-state window: the same network as the main window, routed the
// other way. It shows a link-state state (uLinkState.h) and the network
// picture with the chosen node's shortest-path tree; the main window owns the
// state, binds the buttons to its steps and hands every new state here.

#include "uAenderung.h"
#include "uLinkState.h"
#include "uZustand.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TNetzZeichnung;
namespace platform {
class TMemo;
}

class TLinkStateFenster : public QWidget
{
    Q_OBJECT
public:
    // With a parent it is still a window of its own, closed with the parent.
    explicit TLinkStateFenster(QWidget* parent = nullptr);

    // A new state; the link-state lines that differ from `vorher` are marked.
    void Zeigen(const TZustand& zustand, const TLsZustand& vorher,
                const std::vector<AnsiString>& gekappt);
    // What the last step did, under the buttons.
    void Melden(const QString& text);
    void ZeigeVergleich(const QString& tabelle);

    TKnoten Knoten() const;

    QPushButton* bLspErzeugen = nullptr;
    QPushButton* bLspFluten = nullptr;
    QComboBox* cbKnoten = nullptr;
    QPushButton* bDijkstra = nullptr;
    QPushButton* bDijkstraGanz = nullptr;
    QPushButton* bLsRoutingTabelle = nullptr;
    QPushButton* bVergleich = nullptr;
    TKnotenArray<platform::TMemo*> FLsdb;
    TKnotenArray<platform::TMemo*> FLsRouting;
    TKnotenArray<QLabel*> FLsKnoten;
    QLabel* lLsdb = nullptr;
    QLabel* lLsRouting = nullptr;
    QLabel* lDijkstra = nullptr; // the chosen node's permanent and tentative sets
    QLabel* lLsMeldung = nullptr;
    TNetzZeichnung* pLsZeichnung = nullptr;
    QPlainTextEdit* mVergleich = nullptr;

private:
    void KnotenZeigen();

    TZustand FZustand;
};

// The chosen node's Dijkstra as the window shows it: the step, the permanent
// nodes in the order they were taken, the tentative ones by cost.
QString DijkstraText(const TDijkstra& d, TKnoten knoten);
