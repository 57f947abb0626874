/*
 * Shows a line's level over time with a frame list and counters, reading from a source it owns
 * through a history built on that source. A timer that runs only while the window shows pulls what
 * is new into the history, redraws the diagram and, every sixth tick, brings the list and the
 * counters along. The shown stretch, FAusschnitt, is held here and shared by reference with the
 * diagram widget, which emits Geaendert when the user changes it; the window then brings the pause
 * button and the time scroll bar into line with it. Scrolling pauses the following of the present,
 * unpausing resumes it, and saving draws the same stretch into a PNG or SVG file.
 */
#include "uLeitungsbild.h"

#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "uRahmenliste.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace station {
namespace {

// Redraws while the window shows: a little above 25 a second.
constexpr int kTaktMs = 33;
// The list follows every that many redraws.
constexpr int kListeJeTakte = 6;

} // namespace

// FVerlauf is built on *FQuelle in the initializer list, which works only because FQuelle is
// declared before FVerlauf in the class; swapping the two members would dereference an empty
// pointer.
TLeitungsbild::TLeitungsbild(std::unique_ptr<Leitungsquelle> quelle, QWidget* parent)
    : QWidget(parent, Qt::Window), FQuelle(std::move(quelle)),
      FVerlauf(std::make_unique<TLeitungsverlauf>(*FQuelle))
{
    setObjectName(QStringLiteral("Leitungsbild"));
    setWindowTitle(QStringLiteral("Bitlauf – Leitung"));
    resize(900, 560);

    bAnhalten = new QPushButton(QStringLiteral("Anhalten"), this);
    bAnhalten->setObjectName(QStringLiteral("bAnhalten"));
    bAnhalten->setCheckable(true);
    bSpeichern = new QPushButton(QStringLiteral("Bild speichern…"), this);
    bSpeichern->setObjectName(QStringLiteral("bSpeichern"));
    // The labels start empty; they get their text first through ZeigeZaehler, which the show event
    // reaches through Aktualisiere.
    auto zaehler = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        return label;
    };
    lRahmen = zaehler("lRahmen");
    lFuerDieseStation = zaehler("lFuerDieseStation");
    lBeschaedigt = zaehler("lBeschaedigt");
    lKollisionen = zaehler("lKollisionen");

    // The diagram holds FAusschnitt by reference, so a change the user makes there is what
    // Aktualisiere, StelleRollbalken and SpeichereBild read here.
    pbDiagramm = new TLeitungsdiagramm(*FVerlauf, FAusschnitt, this);
    pbDiagramm->setObjectName(QStringLiteral("pbDiagramm"));
    sbZeit = new QScrollBar(Qt::Horizontal, this);
    sbZeit->setObjectName(QStringLiteral("sbZeit"));

    FListe = new TRahmenliste(*FVerlauf, this);
    lvRahmen = new QTreeView(this);
    lvRahmen->setObjectName(QStringLiteral("lvRahmen"));
    lvRahmen->setModel(FListe);
    lvRahmen->setRootIsDecorated(false);
    lvRahmen->setUniformRowHeights(true);
    lvRahmen->setAlternatingRowColors(true);
    lvRahmen->setSelectionMode(QAbstractItemView::NoSelection);
    lvRahmen->header()->setStretchLastSection(true);
    // Seven widths, taken in the list model's column order.
    const int breiten[] = {100, 40, 50, 100, 70, 110, 110};
    for (int i = 0; i < static_cast<int>(std::size(breiten)); ++i)
        lvRahmen->setColumnWidth(i, breiten[i]);

    auto* leiste = new QHBoxLayout;
    leiste->addWidget(bAnhalten);
    leiste->addWidget(bSpeichern);
    leiste->addSpacing(24);
    for (QLabel* label : {lRahmen, lFuerDieseStation, lBeschaedigt, lKollisionen}) {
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
    // Start heights: 170 for the diagram with its scroll bar, 330 for the list.
    teiler->setSizes({170, 330});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(leiste);
    layout->addWidget(teiler, 1);

    // Paused, the button says how to go on.
    connect(bAnhalten, &QPushButton::toggled, this, [this](bool angehalten) {
        bAnhalten->setText(angehalten ? QStringLiteral("Weiter") : QStringLiteral("Anhalten"));
    });
    connect(bAnhalten, &QPushButton::clicked, this,
            platform::handler(this, &TLeitungsbild::bAnhaltenClick));
    connect(bSpeichern, &QPushButton::clicked, this,
            platform::handler(this, &TLeitungsbild::bSpeichernClick));
    // StelleRollbalken sets FStelltRollbalken while it moves the bar, so only the user's own
    // scrolling reaches sbZeitScroll; without the check every tick would pause the view.
    connect(sbZeit, &QScrollBar::valueChanged, this, [this](int wert) {
        if (!FStelltRollbalken)
            platform::guarded([&] { sbZeitScroll(wert); });
    });
    // setChecked emits toggled but not clicked, so the label follows without bAnhaltenClick
    // running again.
    connect(pbDiagramm, &TLeitungsdiagramm::Geaendert, this, [this] {
        bAnhalten->setChecked(!FAusschnitt.live);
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

    // Starts the right edge at the source's present, so anything drawn before the first tick is
    // not placed at time zero.
    FAusschnitt.rechts = FQuelle->Jetzt();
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
    FListe->Merke(aenderung);
    if (liste) {
        const QScrollBar* senkrecht = lvRahmen->verticalScrollBar();
        // Measured before Folge, since new rows raise the maximum; the list scrolls to its end
        // only when the user was already there.
        const bool amEnde = senkrecht->value() == senkrecht->maximum();
        const int vorher = FListe->rowCount();
        FListe->Folge();
        if (amEnde && FListe->rowCount() != vorher)
            lvRahmen->scrollToBottom();
        ZeigeZaehler();
    }

    const Zeit bitzeit = FQuelle->HoleEinstellung().bitzeit;
    // The smallest zoom span is four bit times, but never below kMs.
    pbDiagramm->FKleinsteSpanne = std::max<Zeit>(4 * bitzeit, kMs);
    if (FAusschnitt.live) {
        FolgeGegenwart();
        pbDiagramm->update();
    } else if (aenderung.hinzu > 0 || aenderung.entfernt > 0) {
        pbDiagramm->update(); // what is new may fall into the stretch shown
    }
    // Runs every tick because the history's start and horizon move even while the stretch stands
    // still.
    StelleRollbalken();
}

void TLeitungsbild::FolgeGegenwart()
{
    // The lag from the last call goes back in and the new one is kept, so each tick builds on the
    // one before.
    const Gegenwart g = station::FolgeGegenwart(FQuelle->Jetzt(), FVerlauf->Horizont(),
                                                FVerlauf->HatAufzeichnung(), FVerzug);
    FVerzug = g.verzug;
    FAusschnitt.rechts = g.rechts;
}

void TLeitungsbild::ZeigeZaehler()
{
    const Zaehler& z = FVerlauf->Zaehlerstand();
    auto zeige = [](QLabel* label, const QString& text) {
        // Setting only changed text spares the bar a relayout five times a second.
        if (label->text() != text)
            label->setText(text);
    };
    zeige(lRahmen, QStringLiteral("Rahmen: %1").arg(z.rahmen));
    zeige(lFuerDieseStation, QStringLiteral("für diese Station: %1").arg(z.fuerDieseStation));
    zeige(lBeschaedigt, QStringLiteral("beschädigt: %1").arg(z.beschaedigt));
    zeige(lKollisionen, QStringLiteral("Kollisionen: %1").arg(z.kollisionen));
}

void TLeitungsbild::StelleRollbalken()
{
    const Rollbalken r = Rollbereich(FAusschnitt, FVerlauf->Anfang(), FVerlauf->Horizont());
    // setRange and setValue can emit valueChanged; the flag keeps those signals from counting as
    // user scrolling.
    FStelltRollbalken = true;
    sbZeit->setRange(0, r.maximum);
    sbZeit->setPageStep(r.seite);
    sbZeit->setSingleStep(r.schritt);
    sbZeit->setValue(r.wert);
    FStelltRollbalken = false;
}

void TLeitungsbild::sbZeitScroll(int wert)
{
    // Any scrolling by the user stops following the present; checking the button also turns its
    // label to "Weiter".
    FAusschnitt.live = false;
    bAnhalten->setChecked(true);
    // The bar's value is turned back into a right edge from the history's start and the current
    // span.
    FAusschnitt.rechts = RechtsBeiRollwert(wert, FVerlauf->Anfang(), FAusschnitt.spanne);
    pbDiagramm->update();
}

void TLeitungsbild::bAnhaltenClick()
{
    // Checked means paused; unpausing moves to the present at once instead of waiting for the next
    // tick.
    FAusschnitt.live = !bAnhalten->isChecked();
    if (FAusschnitt.live)
        FolgeGegenwart();
    StelleRollbalken();
    pbDiagramm->update();
}

bool TLeitungsbild::SpeichereBild(const QString& pfad) const
{
    // The file gets the diagram's current on-screen size.
    const QRect flaeche(QPoint(0, 0), pbDiagramm->size());
    // Only a ".svg" ending, in any case, gives SVG; every other name is written as PNG, whatever
    // its ending.
    if (pfad.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(pfad);
        svg.setSize(flaeche.size());
        svg.setViewBox(flaeche);
        svg.setTitle(windowTitle());
        QPainter painter;
        if (!painter.begin(&svg))
            return false;
        ZeichneLeitung(painter, flaeche, *FVerlauf, FAusschnitt);
        return painter.end();
    }
    QImage bild(flaeche.size(), QImage::Format_RGB32);
    {
        QPainter painter(&bild);
        ZeichneLeitung(painter, flaeche, *FVerlauf, FAusschnitt);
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
    dialog->setNameFilters({png, svg});
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->selectFile(QStringLiteral("leitung.png"));
    QFileDialog* d = dialog.get();
    // The connection's context is the dialog itself, so the lambda with its raw pointer d goes
    // when the dialog does.
    QObject::connect(d, &QFileDialog::filterSelected, d, [d, svg](const QString& filter) {
        d->setDefaultSuffix(filter == svg ? QStringLiteral("svg") : QStringLiteral("png"));
    });
    return dialog;
}

void TLeitungsbild::bSpeichernClick()
{
    const std::unique_ptr<QFileDialog> dialog = BildSpeicherDialog(this);
    // Cancelling or choosing nothing saves nothing and reports nothing.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    const QString pfad = dialog->selectedFiles().constFirst();
    // A failed write becomes a platform::Exception naming the path.
    if (!SpeichereBild(pfad))
        throw platform::Exception(
            QStringLiteral("Das Bild konnte nicht gespeichert werden: %1").arg(pfad));
}

void TLeitungsbild::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // One full update, list included, before the timer starts, so the window opens complete
    // instead of after the first six ticks.
    Aktualisiere();
    FTakt.start();
}

void TLeitungsbild::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Stopping the timer while hidden means a hidden window reads nothing from its source.
    FTakt.stop();
}

bool TLeitungsbild::eventFilter(QObject* watched, QEvent* event)
{
    // The parent's close also closes this window; the event is still passed on, not swallowed.
    if (watched == parent() && event->type() == QEvent::Close)
        close();
    return QWidget::eventFilter(watched, event);
}

} // namespace station
