#pragma once
// The teacher's window on a shared line: every station at a glance, the
// line with its frames, and noise the teacher can put on it.
//
// It listens: it sends no frame, has no address and holds no slot. Its
// noise source claims one once noise is first put on the line (on a
// network bus the line's noise slot, NETZBUS.md); that slot gets no row, and
// the frames the noise hits are judged.

#include "uKlassenstand.h"
#include "uNetzprobe.h"
#include "uStoerung.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QSortFilterProxyModel;
class QTableView;
class TNetzHW;

namespace station {

class Bus;
class TLeitungsbild;

// The table's rows over the per-station counts, in the order heard.
class TStationstabelle : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TStationstabelle(const TKlassenstand& stand, QObject* parent = nullptr);

    // Brings the rows up to the counts now: only rows that changed are
    // drawn again.
    void Folge();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // What the "zuletzt gehört" column shows of an instant.
    std::function<QString(Zeit)> FUhrzeit;

private:
    const TKlassenstand& FStand;
    int FZeilen = 0;
    std::vector<Stationsstand> FGezeigt; // the rows as last shown
};

class TKlassenfenster : public QWidget
{
    Q_OBJECT
public:
    // ziel: "sim:NAME" (a virtual bus, "sim" the default one) or
    // "netz:NAME" (a network bus, "netz" the default line). A line that
    // cannot be opened leaves the window without one; Fehler() says why.
    explicit TKlassenfenster(const QString& ziel, QWidget* parent = nullptr);
    ~TKlassenfenster() override;

    QTableView* tvStationen;
    // The line, its frames and counters, with a lane per station under the
    // line.
    TLeitungsbild* FLeitung = nullptr;
    // The line picture's own: what it keeps as a VCD file, the line and
    // one signal per slot.
    QPushButton* bAufzeichnungSpeichern;
    QLabel* lKlasse; // the counters of the whole class
    QGroupBox* gbStoerung;
    QCheckBox* cbStoerung;
    QSpinBox* sbStoerungProMinute;
    QSpinBox* sbStoerungsLaenge;
    QPushButton* bJetztStoeren;
    QLabel* lErkannt;
    QLabel* lUebersehen;

    // Takes in what the line has new: the table, the counters, the noise
    // ahead of now. Runs on a timer.
    void Aktualisiere();
    void bJetztStoerenClick();

    const TKlassenstand& Stand() const { return FStand; }
    QSortFilterProxyModel* Sortierung() const { return FSortierung; }
    const QString& Fehler() const { return FFehler; }
    // The record's slot the noise drives; -1 before noise was first put on
    // the line (on a network bus: or heard from another class window).
    int Stoerplatz() const;
    // On a network bus: how many stations' writers the window's reader has
    // matched. It hears a station's frames only from then on, and each side
    // finds the other on its own; -1 on a virtual bus.
    int Schreiber() const;
    // What its network bus has dropped, by reason (Netzfehler); all 0
    // elsewhere.
    std::array<std::uint64_t, kNetzfehlerArten> Verworfen() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void TreibeStoerung(Zeit jetzt);
    bool HoleStoerquelle();
    // Drives the noise from von to bis; false (noise switched off, with a
    // message) when there is no room for it.
    bool TrageStoerungEin(Zeit von, Zeit bis);
    void KeinPlatzFuerStoerung();
    Stoerplan Plan() const;

    std::unique_ptr<Bus> FBus; // a virtual bus, listened to
    std::string FBusName;
    // The noise source's slot on the virtual bus, claimed when noise is
    // first put on the line: until then the window is no station at all.
    std::unique_ptr<Bus> FStoerer;
    std::unique_ptr<TNetzHW> FNetz; // a network bus
    TKlassenstand FStand;
    TStationstabelle* FTabelle;
    QSortFilterProxyModel* FSortierung;
    QTimer FTakt;
    QString FFehler;
    // The noise: stretches planned and not yet entered, up to FGeplantBis;
    // the last entered ends at FEingetragenBis.
    std::vector<Stoerpuls> FOffen;
    Zeit FGeplantBis = -1;
    Zeit FEingetragenBis = 0;
    static constexpr Zeit kNieGestoert = INT64_MIN / 2;
    Zeit FHerzschlag = kNieGestoert; // the last noise sample sent (a network bus)
    std::uint64_t FSaat = 1;         // the noise's, new for each window
    int FTakte = 0;
};

// Opens the class window on ziel (--klasse); null with a message when the
// line cannot be opened. It is freed when closed; with an owner (a station's
// window) it is a window of its own that goes with the owner.
TKlassenfenster* OeffneKlasse(const QString& ziel, QWidget* eigner = nullptr);

} // namespace station
