#pragma once
// Wegtafel: synchronous distance-vector routing among the nodes A to G, run by
// hand one step at a time. Every table is a memo and its lines are its
// entries; the steps keep no copy of any table, so whatever the user types
// between two steps is what the next step works on.
//
// Entry formats (positions from 1):
//   link             "AB1"  ends A and B, cost from position 3
//   neighbour entry  "B1"   neighbour B, cost from position 2
//   route entry      "CB3"  destination C, next hop B, cost from position 3
//
// A step that meets a text it cannot use raises a platform::Exception and
// stops there; what it has written so far stays.

#include "platform/ansi.h"
#include "platform/exceptions.h"
#include "platform/memo.h"

#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TNetzbild;
class TVerlauf;
struct TZustand;
namespace platform {
class Help;
}
enum class TWechsel;

using platform::AnsiString;

// A node is named by its letter.
using TKnoten = char;
inline constexpr TKnoten kErsterKnoten = 'A';
inline constexpr TKnoten kLetzterKnoten = 'G';
inline constexpr std::size_t kAnzahlKnoten = kLetzterKnoten - kErsterKnoten + 1;

constexpr bool IstKnoten(char c)
{
    return c >= kErsterKnoten && c <= kLetzterKnoten;
}

// One element per node, indexed by the node letter itself. A character that
// names no node throws std::out_of_range rather than reach past the array;
// the steps check every letter before they index, so that is a program error.
template <class T> class TKnotenArray
{
public:
    T& operator[](TKnoten knoten) { return FElemente.at(Index(knoten)); }
    const T& operator[](TKnoten knoten) const { return FElemente.at(Index(knoten)); }
    bool operator==(const TKnotenArray&) const = default;

private:
    static std::size_t Index(TKnoten knoten)
    {
        // Codes below 'A' wrap to huge indices, which at() refuses.
        return std::size_t{static_cast<unsigned char>(knoten)} - std::size_t{kErsterKnoten};
    }

    std::array<T, kAnzahlKnoten> FElemente{};
};

// A line that breaks the entry formats: a character that names no node where
// a node letter belongs, or a line too short to hold its letters.
class EEintragFehler : public platform::Exception
{
public:
    using Exception::Exception;
};

// Everything a round works on: the links list, the three tables of every
// node, and the Infinity field, whose text is read anew at every comparison.
struct TTabellen
{
    platform::TStrings* Routen = nullptr;
    TKnotenArray<platform::TStrings*> Nachbarn;
    TKnotenArray<platform::TStrings*> RoutingTabelle;
    TKnotenArray<platform::TStrings*> Verschickt;
    std::function<AnsiString()> InfinityText;
};

// The cost of a route entry: its text from position 3 to the end, converted.
std::int32_t Kosten(const AnsiString& eintrag);

// The link cost of a neighbour entry: its text from position 2 to the end.
std::int32_t NachbarKosten(const AnsiString& eintrag);

// Index of the first line of a routing table whose first character is the
// destination; the rest of each line is not looked at.
std::optional<int> SucheZiel(const platform::TStrings& routingTabelle, char ziel);

// Enters a route: appended when its destination is new, put in the place of
// the line held for it only when strictly cheaper. The route's cost is
// converted before that of the line held.
void RouteEintragen(platform::TStrings& routingTabelle, const AnsiString& route);

// The six steps of a round, in the order of a round, each over the nodes
// A to G and each table's lines in order.
void NachbarnEintragen(const TTabellen& t);             // 1: links --> neighbour tables
void TabellenVersenden(const TTabellen& t);             // 2: routing table --> sent table
void RoutingTabellenLoeschen(const TTabellen& t);       // 3
void DirekteRoutenEintragen(const TTabellen& t);        // 4
void EmpfangeneTabellenVerarbeiten(const TTabellen& t); // 5
void RoutingTabellenSortieren(const TTabellen& t);      // 6: by character code

// Steps 1 to 6; an error ends the round at the failing step.
void Runde(const TTabellen& t);

// Neighbour, routing and sent table of every node; the links list stays.
void AlleTabellenLoeschen(const TTabellen& t);

// Deletes the empty lines of the links list. The empty rest after a final
// line break is no line and stays.
void LinksBereinigen(platform::TStrings& routen);

// The window: links list, Infinity, the buttons of a round, and for each node
// its letter over its neighbour, routing and sent table. Beside that: the
// network picture, the marks of what the last step changed, back and forward
// over steps and hand edits, and scenario files.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    platform::TMemo* mRouten = nullptr;
    QLabel* lLinks = nullptr;
    QPushButton* bAlleLoeschen = nullptr;
    QPushButton* bTakt = nullptr;
    QLineEdit* eInf = nullptr;
    QLabel* lInf = nullptr;
    QFrame* pSchleife = nullptr;
    QPushButton* bNachbarn = nullptr;
    QPushButton* bAlt = nullptr;
    QPushButton* bRTLoeschen = nullptr;
    QPushButton* bDirekteRouten = nullptr;
    QPushButton* bInfo = nullptr;
    QPushButton* bSortieren = nullptr;
    TKnotenArray<platform::TMemo*> FNachbarn;
    TKnotenArray<platform::TMemo*> FRoutingTabelle;
    TKnotenArray<platform::TMemo*> FVerschickt;
    TKnotenArray<QLabel*> FKnoten;
    QLabel* FTitelNachbarn = nullptr;
    QLabel* FTitelRoutingTabelle = nullptr;
    QLabel* FTitelVerschickt = nullptr;

    QPushButton* bNetzbild = nullptr;
    QPushButton* bZurueck = nullptr;
    QPushButton* bVor = nullptr;
    QAction* aZurueck = nullptr;   // Ctrl+Z
    QAction* aVor = nullptr;       // Ctrl+Y
    QAction* aSpeichern = nullptr; // Ctrl+S
    QAction* aLaden = nullptr;     // Ctrl+O
    platform::Help* FHilfe = nullptr; // F1, and "Hilfe" in the links list's menu
    // Made on the first "Netzbild" and kept, with its nodes' places, until
    // the window closes.
    TNetzbild* FNetzbild = nullptr;
    // Asks for a scenario file to save to or load from; empty when cancelled.
    std::function<QString(bool speichern)> FDateiWahl;

    // Event handlers. Called directly they let errors escape; the window's
    // own bindings show them and keep the window running.
    void FormCreate();
    void FormDestroy();
    void bNachbarnClick();
    void bDirekteRoutenClick();
    void bAltClick();
    void bInfoClick();
    void bTaktClick();
    void bRTLoeschenClick();
    void bSortierenClick();
    void bAlleLoeschenClick();
    void mRoutenExit();

    void bNetzbildClick();
    void bZurueckClick();
    void bVorClick();
    void SzenarioSpeichernClick();
    void SzenarioLadenClick();
    void SzenarioSpeichern(const QString& pfad);
    void SzenarioLaden(const QString& pfad);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TTabellen Tabellen() const;
    TZustand Zustand() const;
    void SetzeZustand(const TZustand& zustand);
    void ZusatzErstellen();
    void Schritt(const std::function<void()>& schritt);
    void Gewechselt(TWechsel wechsel, const TZustand& vorher, const TZustand& nachher);
    void VonHandGeaendert(platform::TMemo* memo);
    void KnoepfeAktualisieren();
    void NetzbildAktualisieren();

    std::unique_ptr<TVerlauf> FVerlauf;
    TKnotenArray<bool> FGeaenderteKnoten;
    QString FLetzteDatei;
    // Set while the program itself writes the fields, so that only what the
    // user types counts as a hand edit.
    bool FIntern = false;
};

extern TForm1* Form1;
