#pragma once
// The line window: the line's level over time as a timing diagram with every
// frame decoded in place, the receiver's reads, the sender's collisions, a
// list of the frames and counters. It draws what its source knows and
// nothing else.

#include "mTLeitungsverlauf.h"
#include "uAusschnitt.h"
#include "uLeitungsdiagramm.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QTreeView;

class QFileDialog;

namespace station {

class Aufnahmequelle;

// The dialog that asks where to save the picture: PNG or SVG, with the
// suffix of the chosen kind added by the dialog itself, so that its question
// before overwriting is about the file that will be written.
std::unique_ptr<QFileDialog> BildSpeicherDialog(QWidget* parent);

class TRahmenliste;

class TLeitungsbild : public QWidget
{
    Q_OBJECT
public:
    // The window reads from quelle as long as it lives.
    explicit TLeitungsbild(std::unique_ptr<Leitungsquelle> quelle, QWidget* parent = nullptr);
    // A recording from the file named dateiname: paused, at a rate that the
    // window lets the user change, and nothing of it reaches a line.
    TLeitungsbild(std::unique_ptr<Aufnahmequelle> aufnahme, const QString& dateiname,
                  QWidget* parent = nullptr);
    ~TLeitungsbild() override;

    TLeitungsdiagramm* pbDiagramm;
    QScrollBar* sbZeit;
    QPushButton* bAnhalten;
    QPushButton* bSpeichern;
    QPushButton* bAufzeichnungSpeichern;
    QPushButton* bAufzeichnungOeffnen;
    // A recording's rate; only in a recording's window, else null.
    QLabel* lBaud = nullptr;
    QComboBox* cbBaud = nullptr;
    // What reading the recording left out to stay within its bounds; only
    // in a recording's window, and only when something was left out.
    QLabel* lAusgelassen = nullptr;
    QLabel* lRahmen;
    QLabel* lFuerDieseStation;
    QLabel* lBeschaedigt;
    QLabel* lKollisionen;
    // The samples a network bus dropped, by reason in its tooltip; hidden
    // on any other line.
    QLabel* lVerworfen;
    QTreeView* lvRahmen;

    // Takes in what is new and redraws; runs on a timer while the window
    // shows. The list and the counters follow only with liste, so a fast
    // diagram does not lay out the list as often.
    void Aktualisiere(bool liste = true);
    // Reads the frames with leser instead of off the line at the source's
    // rate (TLeitungsverlauf::SetzeRahmenleser); leser outlives the window.
    void SetzeRahmenleser(Rahmenleser* leser) { FVerlauf->SetzeRahmenleser(leser); }
    // Lanes under the line, one per station slot (a class's line); none by
    // default. They are drawn and saved with the diagram.
    void SetzeSpuren(std::vector<Spur> spuren);
    // The diagram as it shows now, as PNG or SVG by the name's ending, the
    // lanes at their full height at least;
    // false when the file cannot be written.
    bool SpeichereBild(const QString& pfad) const;
    // What the history holds, or the stretch shown while paused (from what
    // the picture holds), as a VCD file; false when the file cannot be
    // written.
    bool SpeichereAufzeichnung(const QString& pfad) const;
    bool IstAufzeichnung() const { return FAufnahme != nullptr; }

    void bAnhaltenClick();
    void bSpeichernClick();
    void bAufzeichnungSpeichernClick();
    void bAufzeichnungOeffnenClick();
    void cbBaudSelect();
    void sbZeitScroll(int wert);

    // The history, which the list and the counters show; what the picture
    // shows, the same or, while paused, the history as it was at the pause.
    const TLeitungsverlauf& Verlauf() const { return *FVerlauf; }
    const TLeitungsverlauf& Gezeigt() const { return FStandbild.Gezeigt(); }
    const Ausschnitt& Sicht() const { return FAusschnitt; }
    // Redraws done and the time they took (ns), for the benchmark.
    std::int64_t Bilder() const;
    std::int64_t Zeichenzeit() const;

signals:
    // A recording chosen ("Aufzeichnung öffnen…") or dropped here; whoever
    // made this window opens it (OeffneAufzeichnung), so that this unit needs
    // nothing of the recording windows.
    void AufzeichnungGewaehlt(const QString& pfad);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ZeigeZaehler();
    void FolgeGegenwart();
    void StelleRollbalken();
    void HalteBild();
    void ZeigeAufnahme(const QString& dateiname);

    std::unique_ptr<Leitungsquelle> FQuelle;
    std::unique_ptr<TLeitungsverlauf> FVerlauf;
    Aufnahmequelle* FAufnahme = nullptr; // the source, when it is a recording
    TStandbild FStandbild;               // what the picture and the scroll bar read
    Ausschnitt FAusschnitt;
    TRahmenliste* FListe;
    QTimer FTakt;
    int FTakte = 0;   // timer ticks so far
    Zeit FVerzug = 0; // how far the record's horizon lags the clock
    bool FStelltRollbalken = false;
};

} // namespace station
