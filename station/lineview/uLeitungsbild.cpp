/*
 * A window that shows a line over time: the constructor builds the toolbar, counters, timing
 * diagram, time scroll bar and frame list, and a timer calls Aktualisiere while the window shows.
 * Each Aktualisiere pulls what is new into the history, hands the change to the frame list, and
 * either moves the view to the present or leaves it where it was. Pausing, scrolling or a change
 * reported by the diagram goes through HalteBild, so the picture, the scroll bar and both save
 * actions read FStandbild's shown history, not the live one. A recording source makes the window
 * paused for good, never starts the timer, and adds a rate box that re-reads the recording.
 */
#include "uLeitungsbild.h"

#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "uRahmenliste.h"
#include "uUtil.h"
#include "uVcd.h"
#include "uZellenbild.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

// Builds without Qt Svg (Windows, where its source may not be at hand) save
// pictures as PNG only.
#if __has_include(<QSvgGenerator>)
#include <QSvgGenerator>
// This flag controls both the SVG branch of SpeichereBild and the SVG filter that
// BildSpeicherDialog offers.
#define NETZ_SVG 1
#else
#define NETZ_SVG 0
#endif

namespace station {
namespace {

// Redraws while the window shows: a little above 25 a second.
constexpr int kTaktMs = 33;
// The list follows every that many redraws.
constexpr int kListeJeTakte = 6;

// A recording's history holds all of it; a station's, the span it keeps.
std::unique_ptr<TLeitungsverlauf> neuerVerlauf(Leitungsquelle& quelle)
{
    // The constructor repeats this cast to set FAufnahme, so the history's kind and the window's
    // recording checks always agree.
    if (auto* aufnahme = dynamic_cast<Aufnahmequelle*>(&quelle))
        return aufnahme->NeuerVerlauf();
    return std::make_unique<TLeitungsverlauf>(quelle);
}

const QString kVcdFilter = QStringLiteral("VCD-Aufzeichnung (*.vcd)");

} // namespace

// The initialisers depend on declaration order: FVerlauf is built from *FQuelle and FStandbild
// from *FVerlauf, so FQuelle, FVerlauf, FAufnahme and FStandbild must stay declared in that order.
TLeitungsbild::TLeitungsbild(std::unique_ptr<Leitungsquelle> quelle, QWidget* parent)
    : QWidget(parent, Qt::Window), FQuelle(std::move(quelle)), FVerlauf(neuerVerlauf(*FQuelle)),
      FAufnahme(dynamic_cast<Aufnahmequelle*>(FQuelle.get())), FStandbild(*FVerlauf)
{
    setObjectName(QStringLiteral("Leitungsbild"));
    setWindowTitle(QStringLiteral("Bitlauf – Leitung"));
    resize(900, 560);

    bAnhalten = new QPushButton(QStringLiteral("Anhalten"), this);
    bAnhalten->setObjectName(QStringLiteral("bAnhalten"));
    bAnhalten->setCheckable(true);
    bSpeichern = new QPushButton(QStringLiteral("Bild speichern…"), this);
    bSpeichern->setObjectName(QStringLiteral("bSpeichern"));
    bAufzeichnungSpeichern = new QPushButton(QStringLiteral("Aufzeichnung speichern…"), this);
    bAufzeichnungSpeichern->setObjectName(QStringLiteral("bAufzeichnungSpeichern"));
    bAufzeichnungOeffnen = new QPushButton(QStringLiteral("Aufzeichnung öffnen…"), this);
    bAufzeichnungOeffnen->setObjectName(QStringLiteral("bAufzeichnungOeffnen"));
    // The counters start empty; ZeigeZaehler fills them on the first Aktualisiere, which showEvent
    // runs.
    auto zaehler = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        return label;
    };
    lRahmen = zaehler("lRahmen");
    lFuerDieseStation = zaehler("lFuerDieseStation");
    lBeschaedigt = zaehler("lBeschaedigt");
    lKollisionen = zaehler("lKollisionen");
    lVerworfen = zaehler("lVerworfen");
    // It stays hidden until ZeigeZaehler finds a network behind the history.
    lVerworfen->hide();

    pbDiagramm = new TLeitungsdiagramm(*FVerlauf, FAusschnitt, this);
    pbDiagramm->setObjectName(QStringLiteral("pbDiagramm"));
    sbZeit = new QScrollBar(Qt::Horizontal, this);
    sbZeit->setObjectName(QStringLiteral("sbZeit"));

    FListe = new TRahmenliste(*FVerlauf, this);
    lvRahmen = new QTreeView(this);
    lvRahmen->setObjectName(QStringLiteral("lvRahmen"));
    lvRahmen->setModel(FListe);
    lvRahmen->setItemDelegate(new TZellenbild(lvRahmen));
    lvRahmen->setRootIsDecorated(false);
    lvRahmen->setUniformRowHeights(true);
    lvRahmen->setAlternatingRowColors(true);
    lvRahmen->setSelectionMode(QAbstractItemView::NoSelection);
    lvRahmen->header()->setStretchLastSection(true);
    // Widths in pixels for the first seven columns; the last section stretches to fill the view.
    const int breiten[] = {100, 40, 50, 100, 70, 110, 110};
    for (int i = 0; i < static_cast<int>(std::size(breiten)); ++i)
        lvRahmen->setColumnWidth(i, breiten[i]);

    auto* leiste = new QHBoxLayout;
    leiste->addWidget(bAnhalten);
    leiste->addWidget(bSpeichern);
    leiste->addWidget(bAufzeichnungSpeichern);
    leiste->addWidget(bAufzeichnungOeffnen);
    leiste->addSpacing(24);
    for (QLabel* label : {lRahmen, lFuerDieseStation, lBeschaedigt, lKollisionen, lVerworfen}) {
        leiste->addWidget(label);
        leiste->addSpacing(12);
    }
    leiste->addStretch(1);

    auto* bild = new QWidget(this);
    auto* bildLayout = new QVBoxLayout(bild);
    bildLayout->setContentsMargins(0, 0, 0, 0);
    bildLayout->setSpacing(0);
    bildLayout->addWidget(pbDiagramm, 1);
    bildLayout->addWidget(sbZeit);
    auto* teiler = new QSplitter(Qt::Vertical, this);
    teiler->setChildrenCollapsible(false);
    teiler->addWidget(bild);
    teiler->addWidget(lvRahmen);
    // Initial heights: 170 px for the picture with its scroll bar, 330 px for the list.
    teiler->setSizes({170, 330});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(leiste);
    layout->addWidget(teiler, 1);

    // Paused, the button says how to go on.
    connect(bAnhalten, &QPushButton::toggled, this, [this](bool angehalten) {
        bAnhalten->setText(angehalten ? QStringLiteral("Weiter") : QStringLiteral("Anhalten"));
    });
    // Only clicked runs the handler, so setChecked calls made by code (scrolling, the diagram's
    // changes, a recording) just relabel the button through toggled and never run bAnhaltenClick.
    connect(bAnhalten, &QPushButton::clicked, this,
            platform::handler(this, &TLeitungsbild::bAnhaltenClick));
    connect(bSpeichern, &QPushButton::clicked, this,
            platform::handler(this, &TLeitungsbild::bSpeichernClick));
    connect(bAufzeichnungSpeichern, &QPushButton::clicked, this,
            platform::handler(this, &TLeitungsbild::bAufzeichnungSpeichernClick));
    connect(bAufzeichnungOeffnen, &QPushButton::clicked, this,
            platform::handler(this, &TLeitungsbild::bAufzeichnungOeffnenClick));
    // StelleRollbalken sets the range and value itself; without this guard each of those calls
    // would run sbZeitScroll and pause the view.
    connect(sbZeit, &QScrollBar::valueChanged, this, [this](int wert) {
        if (!FStelltRollbalken)
            platform::guarded([&] { sbZeitScroll(wert); });
    });
    // After the diagram reports a change, the button is set from FAusschnitt.live first, so
    // HalteBild holds or releases the picture to match, and the scroll bar is then worked out from
    // that picture.
    connect(pbDiagramm, &TLeitungsdiagramm::Geaendert, this, [this] {
        bAnhalten->setChecked(!FAusschnitt.live);
        HalteBild();
        StelleRollbalken();
        pbDiagramm->update();
    });

    FTakt.setInterval(kTaktMs);
    FTakt.setTimerType(Qt::PreciseTimer);
    connect(&FTakt, &QTimer::timeout, this, [this] {
        // The list and the counters some five times a second are enough to read.
        platform::guarded([this] { Aktualisiere(++FTakte % kListeJeTakte == 0); });
    });
    // Closing the station closes this window too.
    if (parent != nullptr)
        parent->installEventFilter(this);
    setAcceptDrops(true);

    // The view's right edge starts at the source's present, before the first Aktualisiere moves
    // it.
    FAusschnitt.rechts = FQuelle->Jetzt();
    if (FAufnahme != nullptr) {
        // A recording's rate, among the station's: the file's own first when
        // the list has none of the same bit time.
        lBaud = new QLabel(QStringLiteral("Baud"), this);
        lBaud->setObjectName(QStringLiteral("lBaud"));
        cbBaud = new QComboBox(this);
        cbBaud->setObjectName(QStringLiteral("cbBaud"));
        const Zeit eigene = FAufnahme->Daten().bitzeit;
        for (const std::int32_t baud : kRaten)
            cbBaud->addItem(QString::number(baud), QVariant::fromValue<qint64>(BitzeitNs(baud)));
        // findData compares the stored bit times, so a recording's rate is chosen only when some
        // offered rate has exactly its bit time.
        int index = cbBaud->findData(QVariant::fromValue<qint64>(eigene));
        if (index < 0) {
            // The file's rate goes first, worked out from its bit time: for example, 200000 ns
            // gives 1e9 / 200000 = 5000 baud.
            cbBaud->insertItem(0, QString::number(qRound64(1e9 / static_cast<double>(eigene))),
                               QVariant::fromValue<qint64>(eigene));
            index = 0;
        }
        cbBaud->setCurrentIndex(index);
        // Label at 0, box at 1 and 12 px of space at 2: the rate comes before the pause button.
        leiste->insertWidget(0, lBaud);
        leiste->insertWidget(1, cbBaud);
        leiste->insertSpacing(2, 12);
        // activated fires only on the user's choice, not on the setCurrentIndex above.
        connect(cbBaud, &QComboBox::activated, this,
                platform::handler(this, &TLeitungsbild::cbBaudSelect));
    }
}

TLeitungsbild::TLeitungsbild(std::unique_ptr<Aufnahmequelle> aufnahme, const QString& dateiname,
                             QWidget* parent)
    : TLeitungsbild(std::unique_ptr<Leitungsquelle>(std::move(aufnahme)), parent)
{
    // Runs after the delegated constructor has built the button, the diagram and the layout that
    // ZeigeAufnahme changes.
    ZeigeAufnahme(dateiname);
}

void TLeitungsbild::ZeigeAufnahme(const QString& dateiname)
{
    setObjectName(QStringLiteral("Aufzeichnungsbild"));
    setWindowTitle(QStringLiteral("Bitlauf – Aufzeichnung: %1").arg(dateiname));
    // Paused for good: a recording has no present to follow.
    bAnhalten->setChecked(true);
    // Disabling it keeps the user from switching the view to live.
    bAnhalten->setEnabled(false);
    FAusschnitt.live = false;
    const Aufnahme& a = FAufnahme->Daten();
    // The span covers the whole recording, kept within the diagram's limits, and the view starts
    // at the recording's first instant: von 0 and bis 5 ms gives a 5 ms span with its right edge
    // at 5 ms, if 5 ms lies within the limits.
    FAusschnitt.spanne =
        std::clamp(a.bis - a.von, pbDiagramm->FKleinsteSpanne, pbDiagramm->FGroessteSpanne);
    FAusschnitt.rechts = a.von + FAusschnitt.spanne;
    if (!a.ausgelassen.isEmpty()) {
        // Above the picture, for as long as the window shows the recording:
        // whoever looks at it should know that it is not all of the file.
        lAusgelassen = new QLabel(a.ausgelassen.join(QLatin1Char(' ')), this);
        lAusgelassen->setObjectName(QStringLiteral("lAusgelassen"));
        lAusgelassen->setWordWrap(true);
        lAusgelassen->setTextFormat(Qt::PlainText);
        lAusgelassen->setStyleSheet(
            QStringLiteral("QLabel { background: #fff4c2; color: black; padding: 4px; }"));
        // Index 0 is the toolbar layout, so index 1 puts the note between the toolbar and the
        // splitter.
        if (auto* spalte = qobject_cast<QVBoxLayout*>(layout()))
            spalte->insertWidget(1, lAusgelassen);
    }
}

TLeitungsbild::~TLeitungsbild() = default;

std::int64_t TLeitungsbild::Bilder() const
{
    return pbDiagramm->FBilder;
}

std::int64_t TLeitungsbild::Zeichenzeit() const
{
    return pbDiagramm->FZeichenzeit;
}

void TLeitungsbild::Aktualisiere(bool liste)
{
    const TLeitungsverlauf::Aenderung aenderung = FVerlauf->Aktualisiere();
    // The list is told about every change, even on ticks when it does not follow.
    FListe->Merke(aenderung);
    if (liste) {
        const QScrollBar* senkrecht = lvRahmen->verticalScrollBar();
        // A list scrolled to its end stays at the end as rows come in; one scrolled elsewhere
        // keeps its place.
        const bool amEnde = senkrecht->value() == senkrecht->maximum();
        const int vorher = FListe->rowCount();
        FListe->Folge();
        if (amEnde && FListe->rowCount() != vorher)
            lvRahmen->scrollToBottom();
        ZeigeZaehler();
    }

    const Zeit bitzeit = FQuelle->HoleEinstellung().bitzeit;
    // The smallest zoom shows at least four bit times and never less than kMs: a bit time of 1 ms
    // gives 4 ms.
    pbDiagramm->FKleinsteSpanne = std::max<Zeit>(4 * bitzeit, kMs);
    if (FAusschnitt.live) {
        FolgeGegenwart();
        pbDiagramm->update();
    } else if (!FStandbild.Haelt() && (aenderung.hinzu > 0 || aenderung.entfernt > 0)) {
        pbDiagramm->update(); // what is new may fall into the stretch shown
    }
    StelleRollbalken();
}

void TLeitungsbild::FolgeGegenwart()
{
    // The lag returned here is kept in FVerzug and fed into the next call, so the view's right
    // edge is worked out from the lag of the call before.
    const Gegenwart g = station::FolgeGegenwart(FQuelle->Jetzt(), FVerlauf->Horizont(),
                                                FVerlauf->HatAufzeichnung(), FVerzug);
    FVerzug = g.verzug;
    FAusschnitt.rechts = g.rechts;
}

void TLeitungsbild::ZeigeZaehler()
{
    const Zaehler& z = FVerlauf->Zaehlerstand();
    // Sets a label's text only when it differs, so counters that stay the same cause no new layout
    // or repaint.
    auto zeige = [](QLabel* label, const QString& text) {
        if (label->text() != text)
            label->setText(text);
    };
    zeige(lRahmen, QStringLiteral("Rahmen: %1").arg(z.rahmen));
    zeige(lFuerDieseStation, QStringLiteral("für diese Station: %1").arg(z.fuerDieseStation));
    zeige(lBeschaedigt, QStringLiteral("beschädigt: %1").arg(z.beschaedigt));
    zeige(lKollisionen, QStringLiteral("Kollisionen: %1").arg(z.kollisionen));

    const bool netz = FVerlauf->HatNetz();
    // Shown exactly while the history has a network; its visibility is changed only when it
    // differs.
    if (lVerworfen->isVisibleTo(this) != netz)
        lVerworfen->setVisible(netz);
    if (!netz)
        return;
    const Netzstand& n = FVerlauf->Netz();
    zeige(lVerworfen, QStringLiteral("vom Netz verworfen: %1").arg(Verworfen(n)));
    QStringList gruende{
        QStringLiteral("Vom Netz verworfene Nachrichten seit dem Öffnen der Leitung:")};
    // One tooltip line per reason, from index 1 up to kNetzfehlerArten − 1; index 0 is not listed.
    for (int i = 1; i < kNetzfehlerArten; ++i)
        gruende.append(QStringLiteral("%1: %2")
                           .arg(NetzfehlerName(static_cast<Netzfehler>(i)))
                           .arg(n.verworfen[static_cast<std::size_t>(i)]));
    // Not dropped, but shifted: a frame that came late is entered whole a
    // little later than it was sent, which may make it meet another here.
    gruende.append(
        QStringLiteral("Zu spät angekommen und später eingetragen: %1").arg(n.verschoben));
    const QString tipp = gruende.join(QLatin1Char('\n'));
    if (lVerworfen->toolTip() != tipp)
        lVerworfen->setToolTip(tipp);
}

void TLeitungsbild::StelleRollbalken()
{
    // It reads the shown history, so while paused the bar's range is that of the held picture.
    const TLeitungsverlauf& gezeigt = FStandbild.Gezeigt();
    const Rollbalken r = Rollbereich(FAusschnitt, gezeigt.Anfang(), gezeigt.Horizont());
    FStelltRollbalken = true;
    sbZeit->setRange(0, r.maximum);
    sbZeit->setPageStep(r.seite);
    sbZeit->setSingleStep(r.schritt);
    sbZeit->setValue(r.wert);
    FStelltRollbalken = false;
}

void TLeitungsbild::sbZeitScroll(int wert)
{
    // Scrolling always pauses: the button is checked (only its text changes), the picture is held,
    // and only then is the right edge set from the bar's value and the held history's start.
    FAusschnitt.live = false;
    bAnhalten->setChecked(true);
    HalteBild();
    FAusschnitt.rechts = RechtsBeiRollwert(wert, FStandbild.Gezeigt().Anfang(), FAusschnitt.spanne);
    pbDiagramm->update();
}

void TLeitungsbild::HalteBild()
{
    // Paused, the picture holds the history as it was at the pause, or it
    // would empty itself as the history forgets. A recording's history keeps
    // the whole file and is read anew at another rate: it is shown itself.
    FStandbild.Folge(!FAusschnitt.live && FAufnahme == nullptr);
    // The diagram is then pointed at whichever history FStandbild shows now, held or live.
    pbDiagramm->Zeige(FStandbild.Gezeigt());
}

void TLeitungsbild::bAnhaltenClick()
{
    // By the time clicked fires, the button's checked state is already the new one, so checked
    // means paused.
    FAusschnitt.live = !bAnhalten->isChecked();
    HalteBild();
    // Going live jumps the view straight to the present rather than waiting for the next tick.
    if (FAusschnitt.live)
        FolgeGegenwart();
    StelleRollbalken();
    pbDiagramm->update();
}

void TLeitungsbild::SetzeSpuren(std::vector<Spur> spuren)
{
    pbDiagramm->SetzeSpuren(std::move(spuren));
}

bool TLeitungsbild::SpeichereBild(const QString& pfad) const
{
    const std::vector<Spur>& spuren = pbDiagramm->Spuren();
    const QRect flaeche(0, 0, pbDiagramm->width(),
                        std::max(pbDiagramm->height(), DiagrammHoehe(spuren.size())));
    if (pfad.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
#if NETZ_SVG
        QSvgGenerator svg;
        svg.setFileName(pfad);
        svg.setSize(flaeche.size());
        svg.setViewBox(flaeche);
        svg.setTitle(windowTitle());
        QPainter painter;
        // A file that cannot be opened makes begin fail; end reports whether the writing
        // succeeded.
        if (!painter.begin(&svg))
            return false;
        ZeichneLeitung(painter, flaeche, FStandbild.Gezeigt(), FAusschnitt, spuren);
        return painter.end();
#else
        // Without Qt Svg, an .svg name gives false, and bSpeichernClick then raises its error.
        return false;
#endif
    }
    // Every name not ending in .svg gets PNG data, whatever its suffix.
    QImage bild(flaeche.size(), QImage::Format_RGB32);
    {
        // The painter lives in its own scope so that it has finished with the image before save
        // runs.
        QPainter painter(&bild);
        ZeichneLeitung(painter, flaeche, FStandbild.Gezeigt(), FAusschnitt, spuren);
    }
    return bild.save(pfad, "PNG");
}

std::unique_ptr<QFileDialog> BildSpeicherDialog(QWidget* parent)
{
    const QString png = QStringLiteral("PNG-Bild (*.png)");
    const QString svg = QStringLiteral("SVG-Bild (*.svg)");
    auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("Bild speichern"));
    // Qt's own dialog: it adds the default suffix before it asks about
    // overwriting, which a desktop's dialog need not do.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
#if NETZ_SVG
    dialog->setNameFilters({png, svg});
#else
    dialog->setNameFilters({png});
#endif
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->selectFile(QStringLiteral("leitung.png"));
    QFileDialog* d = dialog.get();
    // The dialog is the connection's context object, so the connection ends with it; picking the
    // SVG filter switches the suffix it adds.
    QObject::connect(d, &QFileDialog::filterSelected, d, [d, svg](const QString& filter) {
        d->setDefaultSuffix(filter == svg ? QStringLiteral("svg") : QStringLiteral("png"));
    });
    return dialog;
}

void TLeitungsbild::bSpeichernClick()
{
    const std::unique_ptr<QFileDialog> dialog = BildSpeicherDialog(this);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    const QString pfad = dialog->selectedFiles().constFirst();
    if (!SpeichereBild(pfad))
        throw platform::Exception(
            QStringLiteral("Das Bild konnte nicht gespeichert werden: %1").arg(pfad));
}

bool TLeitungsbild::SpeichereAufzeichnung(const QString& pfad) const
{
    const TLeitungsverlauf& gezeigt = FStandbild.Gezeigt();
    // Live, the whole shown history is written; paused, only the stretch between the view's left
    // and right edges.
    const Aufnahme aufnahme = FAusschnitt.live
                                  ? NimmAuf(gezeigt, gezeigt.Anfang(), gezeigt.Horizont())
                                  : NimmAuf(gezeigt, FAusschnitt.links(), FAusschnitt.rechts);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any old file as it was.
    QSaveFile datei(pfad);
    if (!datei.open(QIODevice::WriteOnly))
        return false;
    datei.write(SchreibeVcd(aufnahme));
    return datei.commit();
}

void TLeitungsbild::bAufzeichnungSpeichernClick()
{
    if (!FStandbild.Gezeigt().HatAufzeichnung())
        throw platform::Exception(QStringLiteral(
            "Diese Leitung wird nicht aufgezeichnet: nur der virtuelle Bus hält die Pegel fest"));
    // The dialog adds the suffix, so it asks about overwriting the file that
    // is then written; its own widgets do so on every platform.
    QFileDialog dialog(this, QStringLiteral("Aufzeichnung speichern"), QString(), kVcdFilter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("vcd"));
    dialog.selectFile(QStringLiteral("aufzeichnung.vcd"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString pfad = dialog.selectedFiles().constFirst();
    if (!SpeichereAufzeichnung(pfad))
        throw platform::Exception(
            QStringLiteral("Die Aufzeichnung konnte nicht gespeichert werden: %1").arg(pfad));
}

void TLeitungsbild::bAufzeichnungOeffnenClick()
{
    const QString pfad =
        QFileDialog::getOpenFileName(this, QStringLiteral("Aufzeichnung öffnen"), QString(),
                                     kVcdFilter + QStringLiteral(";;Alle Dateien (*)"));
    // An empty path means the dialog was cancelled.
    if (!pfad.isEmpty())
        emit AufzeichnungGewaehlt(pfad);
}

void TLeitungsbild::cbBaudSelect()
{
    // The order matters: set the new bit time, read the history anew at it, empty the list, then
    // Aktualisiere fills the list and counters again before the redraw.
    FAufnahme->SetzeBitzeit(cbBaud->currentData().value<qint64>());
    FVerlauf->LiesNeu();
    FListe->Neu();
    Aktualisiere();
    pbDiagramm->update();
}

void TLeitungsbild::dragEnterEvent(QDragEnterEvent* event)
{
    // Only a drag that yields a VCD path is accepted; any other drag is refused here.
    if (!VcdAusAblage(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TLeitungsbild::dropEvent(QDropEvent* event)
{
    const QString pfad = VcdAusAblage(event->mimeData());
    if (pfad.isEmpty())
        return;
    event->acceptProposedAction();
    emit AufzeichnungGewaehlt(pfad);
}

void TLeitungsbild::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Brings the picture, list and counters up to date before the first tick, and before the first
    // paint for a recording.
    Aktualisiere();
    // A recording is read whole at once; nothing new comes.
    if (FAufnahme == nullptr)
        FTakt.start();
}

void TLeitungsbild::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden window stops pulling from its source; showEvent starts the timer again.
    FTakt.stop();
}

bool TLeitungsbild::eventFilter(QObject* watched, QEvent* event)
{
    // Closes this window when the parent closes; the event still goes on to the base class.
    if (watched == parent() && event->type() == QEvent::Close)
        close();
    return QWidget::eventFilter(watched, event);
}

} // namespace station
