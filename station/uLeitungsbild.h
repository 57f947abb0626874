#pragma once
// The line window: the line's level over time as a timing diagram with every
// frame decoded in place, the receiver's reads, the sender's collisions, a
// list of the frames and counters. It draws what its source knows and
// nothing else.

#include "mTLeitungsverlauf.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPainter;
class QPushButton;
class QScrollBar;
class QTreeView;
class TNetzHW;

namespace station {

// A station's own source: the record of its line object (a virtual bus keeps
// one, a serial port none), its workers' logs, and its receiver's settings
// as einstellung gives them.
class Stationsquelle : public Leitungsquelle
{
public:
    Stationsquelle(TNetzHW& netz, std::shared_ptr<Mitschnitt> mitschnitt,
                   std::function<Einstellung()> einstellung);

    Zeit HoleVerlauf(Zeit seit, std::vector<Flanke>& aus) override;
    std::uint64_t HoleLesungen(std::uint64_t ab, std::vector<Empfangslesung>& aus) override;
    std::uint64_t HoleKollisionen(std::uint64_t ab, std::vector<Kollisionsmeldung>& aus) override;
    Einstellung HoleEinstellung() override { return FEinstellung(); }
    Zeit Jetzt() override;

private:
    TNetzHW& FNetz;
    std::shared_ptr<Mitschnitt> FMitschnitt;
    std::function<Einstellung()> FEinstellung;
};

// The stretch of time shown: spanne up to rechts.
struct Ausschnitt
{
    Zeit rechts = 0;
    Zeit spanne = 2 * TLeitungsverlauf::kSekunde;
    bool live = true; // the right edge follows the present
    Zeit links() const { return rechts - spanne; }
};

// Zooms by faktor (above 1: out) about the instant anker, within the spans
// allowed; a stretch that follows the present keeps its right edge there.
void Zoome(Ausschnitt& ausschnitt, double faktor, Zeit anker, Zeit kleinste, Zeit groesste);

// Draws the diagram of the stretch into the rectangle.
void ZeichneLeitung(QPainter& painter, const QRect& flaeche, const TLeitungsverlauf& verlauf,
                    const Ausschnitt& ausschnitt);

// The frame list's rows over the frames kept, newest last.
class TRahmenliste : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TRahmenliste(const TLeitungsverlauf& verlauf, QObject* parent = nullptr);

    // Notes an update of the history; until Folge the rows stay as they were.
    void Merke(const TLeitungsverlauf::Aenderung& aenderung);
    // Brings the rows up to the frames kept.
    void Folge();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const TLeitungsverlauf& FVerlauf;
    int FZeilen = 0;   // the rows the view knows of
    int FEntfernt = 0; // of those, the first ones the history has dropped since
};

class TLeitungsdiagramm : public QWidget
{
    Q_OBJECT
public:
    TLeitungsdiagramm(const TLeitungsverlauf& verlauf, Ausschnitt& ausschnitt, QWidget* parent);

    // Spans that zooming keeps to: down to a few bits, up to what is kept.
    Zeit FKleinsteSpanne = 4'000'000;
    Zeit FGroessteSpanne = 60 * TLeitungsverlauf::kSekunde;
    std::int64_t FBilder = 0;      // paint events served
    std::int64_t FZeichenzeit = 0; // ns spent drawing them

signals:
    // The user zoomed or moved the stretch.
    void Geaendert();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    const TLeitungsverlauf& FVerlauf;
    Ausschnitt& FAusschnitt;
    int FZiehX = 0;
    Zeit FZiehRechts = 0;
};

class TLeitungsbild : public QWidget
{
    Q_OBJECT
public:
    // The window reads from quelle as long as it lives.
    explicit TLeitungsbild(std::unique_ptr<Leitungsquelle> quelle, QWidget* parent = nullptr);
    ~TLeitungsbild() override;

    TLeitungsdiagramm* pbDiagramm;
    QScrollBar* sbZeit;
    QPushButton* bAnhalten;
    QPushButton* bSpeichern;
    QLabel* lRahmen;
    QLabel* lFuerDieseStation;
    QLabel* lBeschaedigt;
    QLabel* lKollisionen;
    QTreeView* lvRahmen;

    // Takes in what is new and redraws; runs on a timer while the window
    // shows. The list and the counters follow only with liste, so a fast
    // diagram does not lay out the list as often.
    void Aktualisiere(bool liste = true);
    // The diagram as it shows now, as PNG or SVG by the name's ending;
    // false when the file cannot be written.
    bool SpeichereBild(const QString& pfad) const;

    void bAnhaltenClick();
    void bSpeichernClick();
    void sbZeitScroll(int wert);

    const TLeitungsverlauf& Verlauf() const { return *FVerlauf; }
    const Ausschnitt& Sicht() const { return FAusschnitt; }
    // Redraws done and the time they took (ns), for the benchmark.
    std::int64_t Bilder() const;
    std::int64_t Zeichenzeit() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ZeigeZaehler();
    void FolgeGegenwart();
    void StelleRollbalken();

    std::unique_ptr<Leitungsquelle> FQuelle;
    std::unique_ptr<TLeitungsverlauf> FVerlauf;
    Ausschnitt FAusschnitt;
    TRahmenliste* FListe;
    QTimer FTakt;
    int FTakte = 0; // timer ticks so far
    Zeit FVerzug = 0; // how far the record's horizon lags the clock
    bool FStelltRollbalken = false;
};

} // namespace station
