#include "uKlassenfenster.h"

#include "mTNetzHW.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/zoom.h"
#include "uAufzeichnung.h"
#include "uHilfe.h"
#include "uLeitungsbild.h"
#include "uLeitungsdiagramm.h"
#include "uStationsquelle.h"
#include "uZellenbild.h"

#include <QCheckBox>
#include <QColor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace station {

namespace {

// How far ahead of now the noise is planned, how far ahead a planned
// stretch is entered, and how far ahead of its click a pulse by hand
// begins. A stretch is entered a timer tick ahead, not more, so that
// switching the noise off leaves at most that much of the plan on the line,
// and a stretch is entered on time even on a network bus, whose readers
// must have it before they reach it, however the ticks fall.
constexpr int kTaktMs = 20;
constexpr Zeit kPlanVoraus = 100 * kMs;
constexpr Zeit kEintragVoraus = kTaktMs * kMs;
constexpr Zeit kJetztVoraus = 20 * kMs;
constexpr int kTabelleAlle = 5; // ticks between updates of the table
// On a network bus each station places the noise by its own mapping of the
// window's clock, which it learns from the noise samples alone. With one
// sample a pulse (two seconds apart at 30 a minute) the mapping's bound
// widens by the drift allowed over those seconds (0.4 ms), and the writer's
// first sample may arrive late (12 ms seen on the test network): a pulse
// then lay later at the stations than in the window's record, against the
// frame it hit, and hit another bit there or none (a bit is 4 ms at 250
// bit/s). While noise is on, a sample without changes goes out this often,
// and the first pulse comes this long after the noise is switched on.
constexpr Zeit kStoerHerzschlag = 50 * kMs;
// Once it has put noise on a network bus, the window stays the line's noise
// source while it is open, noise on or off: the stations let a source go that
// falls silent (a window killed), so it sends a sample this often.
constexpr Zeit kStoerDa = 1000 * kMs;
constexpr Zeit kStoerEinschwingen = 300 * kMs;

// A virtual bus's record as the window reads it. It has no receiver of its
// own: frames are read at the rate of the station heard last.
class Busquelle : public Leitungsquelle
{
public:
    Busquelle(Bus& bus, std::function<Zeit()> bitzeit) : FBus(bus), FBitzeit(std::move(bitzeit)) {}

    Zeit HoleVerlauf(Zeit seit, std::vector<Flanke>& aus) override
    {
        const Zeit horizont = FBus.Horizont();
        FBus.Verlauf(seit, horizont, aus);
        return horizont;
    }
    Zeit HoleVerlaufMitPlaetzen(Zeit seit, std::vector<Flanke>& aus,
                                std::vector<Platzflanke>& plaetze) override
    {
        const Zeit horizont = FBus.Horizont();
        FBus.Verlauf(seit, horizont, aus, &plaetze);
        return horizont;
    }
    std::uint64_t HoleLesungen(std::uint64_t ab, std::vector<Empfangslesung>&) override
    {
        return ab;
    }
    std::uint64_t HoleKollisionen(std::uint64_t ab, std::vector<Kollisionsmeldung>&) override
    {
        return ab;
    }
    Einstellung HoleEinstellung() override { return {FBitzeit(), 0, false}; }
    Zeit Jetzt() override { return jetzt(); }

private:
    Bus& FBus;
    std::function<Zeit()> FBitzeit;
};

// The bit time of the station heard last, else 1000 bit/s.
Zeit LetzteBitzeit(const TKlassenstand& stand)
{
    Zeit bitzeit = 0;
    Zeit zuletzt = -1;
    for (const Stationsstand& s : stand.Stationen()) {
        if (s.bitzeit > 0 && s.zuletzt >= zuletzt) {
            bitzeit = s.bitzeit;
            zuletzt = s.zuletzt;
        }
    }
    return bitzeit > 0 ? bitzeit : kMs;
}

enum Spalte
{
    kHerkunft,
    kQuelle,
    kGesendet,
    kHeil,
    kBeschaedigt,
    kKollisionen,
    kAnSie,
    kRate,
    kZuletzt,
    kSpalten
};

} // namespace

// ---------------------------------------------------------------------------

TStationstabelle::TStationstabelle(const TKlassenstand& stand, QObject* parent)
    : QAbstractTableModel(parent), FStand(stand)
{}

void TStationstabelle::Folge()
{
    const int zeilen = static_cast<int>(FStand.Stationen().size());
    if (zeilen > FZeilen) {
        beginInsertRows({}, FZeilen, zeilen - 1);
        FZeilen = zeilen;
        endInsertRows();
    }
    // With a class on the line few rows change between two looks; redrawing
    // every cell each time was much of the window's cost.
    const auto gleich = [](const Stationsstand& a, const Stationsstand& b) {
        return a.herkunft == b.herkunft && a.quelle == b.quelle && a.gesendet == b.gesendet &&
               a.heil == b.heil && a.beschaedigt == b.beschaedigt &&
               a.kollisionen == b.kollisionen && a.anSie == b.anSie && a.bitzeit == b.bitzeit &&
               a.zuletzt == b.zuletzt && a.gegangen == b.gegangen && a.treibt == b.treibt;
    };
    FGezeigt.resize(static_cast<std::size_t>(FZeilen));
    for (int r = 0; r < FZeilen; ++r) {
        const Stationsstand& s = FStand.Stationen()[static_cast<std::size_t>(r)];
        Stationsstand& vorher = FGezeigt[static_cast<std::size_t>(r)];
        if (vorher.platz == s.platz && gleich(vorher, s))
            continue;
        vorher = s;
        emit dataChanged(index(r, 0), index(r, kSpalten - 1));
    }
}

int TStationstabelle::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FZeilen;
}

int TStationstabelle::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kSpalten;
}

QVariant TStationstabelle::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= FZeilen)
        return {};
    const Stationsstand& s = FStand.Stationen()[static_cast<std::size_t>(index.row())];
    if (role == Qt::BackgroundRole && s.treibt)
        return QColor(255, 214, 92); // it drives the line now
    if (role == Qt::ForegroundRole && s.gegangen)
        return QColor(Qt::gray);
    if (role == Qt::TextAlignmentRole && index.column() != kHerkunft)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case kHerkunft:
        // A virtual bus names no origin: its slot tells the stations apart.
        return s.herkunft.isEmpty() ? QStringLiteral("Platz %1").arg(s.platz) : s.herkunft;
    case kQuelle:
        return s.quelle < 0 ? QVariant(QString()) : QVariant(s.quelle);
    case kGesendet:
        return QVariant::fromValue<qlonglong>(s.gesendet);
    case kHeil:
        return QVariant::fromValue<qlonglong>(s.heil);
    case kBeschaedigt:
        return QVariant::fromValue<qlonglong>(s.beschaedigt);
    case kKollisionen:
        return QVariant::fromValue<qlonglong>(s.kollisionen);
    case kAnSie:
        return QVariant::fromValue<qlonglong>(s.anSie);
    case kRate:
        return s.bitzeit > 0 ? QVariant(RateAus(s.bitzeit)) : QVariant(QString());
    case kZuletzt:
        return s.zuletzt < 0 || !FUhrzeit ? QString() : FUhrzeit(s.zuletzt);
    default:
        return {};
    }
}

QVariant TStationstabelle::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && section == kBeschaedigt)
        return QStringLiteral("Rahmen, die anders ankamen, als die Station sie sandte: vom "
                              "Prüfcode erkannt (~) oder übersehen (ein falsches Zeichen)");
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case kHerkunft:
        return QStringLiteral("Herkunft");
    case kQuelle:
        return QStringLiteral("Quelladresse");
    case kGesendet:
        return QStringLiteral("gesendet");
    case kHeil:
        return QStringLiteral("heil");
    case kBeschaedigt:
        return QStringLiteral("beschädigt");
    case kKollisionen:
        return QStringLiteral("Kollisionen");
    case kAnSie:
        return QStringLiteral("an sie");
    case kRate:
        return QStringLiteral("Bit/s");
    case kZuletzt:
        return QStringLiteral("zuletzt gehört");
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------

TKlassenfenster::TKlassenfenster(const QString& ziel, QWidget* parent)
    : QWidget(parent, Qt::Window), FTabelle(new TStationstabelle(FStand, this)),
      FSortierung(new QSortFilterProxyModel(this))
{
    setObjectName(QStringLiteral("Klassenfenster"));
    FSaat = QRandomGenerator::global()->generate64();
    const qsizetype doppelpunkt = ziel.indexOf(QLatin1Char(':'));
    const QString art = ziel.left(doppelpunkt);
    const QString name = doppelpunkt < 0 ? QString() : ziel.mid(doppelpunkt + 1);
    setWindowTitle(QStringLiteral("Bitlauf – Klasse: %1")
                       .arg(name.isEmpty() ? QStringLiteral("Standard") : name));
    resize(1000, 760);

    std::unique_ptr<Leitungsquelle> quelle;
    const bool netz = art == QLatin1String("netz");
    if (netz) {
        FNetz = std::make_unique<TNetzHW>();
        FNetz->OeffneNetz(name.toStdString(), /*hoerer=*/true);
        if (!FNetz->HatPort())
            FFehler = QStringLiteral("Der Netz-Bus „%1“ lässt sich nicht öffnen.").arg(name);
        quelle = std::make_unique<Stationsquelle>(*FNetz, std::make_shared<Mitschnitt>(), [this] {
            return Leitungsquelle::Einstellung{LetzteBitzeit(FStand), 0, false};
        });
    } else {
        FBusName = name.toStdString();
        const int fehler = Bus::Hoere(FBusName, FBus);
        if (fehler != 0) {
            FFehler = QStringLiteral("Der virtuelle Bus „%1“ lässt sich nicht öffnen (%2).")
                          .arg(name, fehler > 0 ? QString::fromLocal8Bit(std::strerror(fehler))
                                                : QString::number(fehler));
            FBus = Bus::Privat(kVerzug); // an empty line, so the window still shows
        }
        quelle = std::make_unique<Busquelle>(*FBus, [this] { return LetzteBitzeit(FStand); });
    }

    auto* haupt = new QVBoxLayout(this);
    auto* teiler = new QSplitter(Qt::Vertical, this);
    haupt->addWidget(teiler);

    auto* oben = new QWidget(teiler);
    auto* obenLayout = new QHBoxLayout(oben);
    obenLayout->setContentsMargins(0, 0, 0, 0);
    auto* links = new QVBoxLayout;
    obenLayout->addLayout(links, 1);

    tvStationen = new QTableView(oben);
    tvStationen->setObjectName(QStringLiteral("tvStationen"));
    FSortierung->setSourceModel(FTabelle);
    FSortierung->setSortRole(Qt::DisplayRole);
    tvStationen->setModel(FSortierung);
    tvStationen->setItemDelegate(new TZellenbild(tvStationen));
    tvStationen->setSortingEnabled(true);
    tvStationen->sortByColumn(-1, Qt::AscendingOrder); // in the order heard until sorted
    tvStationen->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvStationen->verticalHeader()->hide();
    tvStationen->horizontalHeader()->setStretchLastSection(true);
    links->addWidget(tvStationen);
    lKlasse = new QLabel(oben);
    lKlasse->setObjectName(QStringLiteral("lKlasse"));
    links->addWidget(lKlasse);

    gbStoerung = new QGroupBox(QStringLiteral("Störung"), oben);
    gbStoerung->setObjectName(QStringLiteral("gbStoerung"));
    auto* stoerung = new QVBoxLayout(gbStoerung);
    cbStoerung = new QCheckBox(QStringLiteral("Störung an"), gbStoerung);
    cbStoerung->setObjectName(QStringLiteral("cbStoerung"));
    stoerung->addWidget(cbStoerung);
    auto* zeileRate = new QHBoxLayout;
    zeileRate->addWidget(new QLabel(QStringLiteral("Pulse pro Minute:"), gbStoerung));
    sbStoerungProMinute = new QSpinBox(gbStoerung);
    sbStoerungProMinute->setObjectName(QStringLiteral("sbStoerungProMinute"));
    sbStoerungProMinute->setRange(1, kStoerungHoechstensProMinute);
    sbStoerungProMinute->setValue(30);
    zeileRate->addWidget(sbStoerungProMinute);
    stoerung->addLayout(zeileRate);
    auto* zeileLaenge = new QHBoxLayout;
    zeileLaenge->addWidget(new QLabel(QStringLiteral("Pulslänge (1/100 Bitzeit):"), gbStoerung));
    sbStoerungsLaenge = new QSpinBox(gbStoerung);
    sbStoerungsLaenge->setObjectName(QStringLiteral("sbStoerungsLaenge"));
    sbStoerungsLaenge->setRange(1, kStoerungHoechstensLaenge);
    sbStoerungsLaenge->setValue(50);
    zeileLaenge->addWidget(sbStoerungsLaenge);
    stoerung->addLayout(zeileLaenge);
    bJetztStoeren = new QPushButton(QStringLiteral("Jetzt stören"), gbStoerung);
    bJetztStoeren->setObjectName(QStringLiteral("bJetztStoeren"));
    stoerung->addWidget(bJetztStoeren);
    lErkannt = new QLabel(gbStoerung);
    lErkannt->setObjectName(QStringLiteral("lErkannt"));
    stoerung->addWidget(lErkannt);
    lUebersehen = new QLabel(gbStoerung);
    lUebersehen->setObjectName(QStringLiteral("lUebersehen"));
    stoerung->addWidget(lUebersehen);
    stoerung->addStretch(1);
    obenLayout->addWidget(gbStoerung);

    FLeitung = new TLeitungsbild(std::move(quelle), teiler);
    FLeitung->setWindowFlags(Qt::Widget);
    bAufzeichnungSpeichern = FLeitung->bAufzeichnungSpeichern;
    teiler->addWidget(oben);
    teiler->addWidget(FLeitung);
    teiler->setStretchFactor(0, 1);
    teiler->setStretchFactor(1, 2);
    FTabelle->FUhrzeit = [this](Zeit t) { return FLeitung->Verlauf().Uhrzeit(t); };
    // The picture's frames and counters are the table's: each station's
    // frames read at its own rate, as receivers at that rate got them.
    FLeitung->SetzeRahmenleser(&FStand);
    FLeitung->lRahmen->setToolTip(
        QStringLiteral("Rahmen aller Stationen, jeder mit der Baudrate seiner Station gelesen"));
    FLeitung->lBeschaedigt->setToolTip(
        QStringLiteral("Rahmen, die die Empfänger als beschädigt (~) lasen: der Prüfcode hat "
                       "den Fehler erkannt. Die Tabelle zählt unter „beschädigt“ auch Rahmen, "
                       "die falsch ankamen, ohne dass der Prüfcode es merkte (übersehen)."));
    FLeitung->lKollisionen->setToolTip(
        QStringLiteral("Rahmen, während derer eine andere Station die Leitung auch trieb; "
                       "bei zwei Stationen zählt jede ihren Rahmen"));
    lKlasse->setToolTip(QStringLiteral(
        "Summen der Tabelle. „beschädigt“: anders angekommen als gesendet, vom Prüfcode "
        "erkannt (~) oder übersehen (ein falsches Zeichen)."));

    connect(bJetztStoeren, &QPushButton::clicked, this, [this] { bJetztStoerenClick(); });
    connect(cbStoerung, &QCheckBox::toggled, this, [this] { TreibeStoerung(jetzt()); });

    Aktualisiere();
    FTakt.setInterval(kTaktMs);
    connect(&FTakt, &QTimer::timeout, this,
            [this] { platform::guarded([this] { Aktualisiere(); }); });
    FTakt.start();
}

TKlassenfenster::~TKlassenfenster()
{
    FTakt.stop();
    // It reads the line, which goes next.
    delete std::exchange(FLeitung, nullptr);
}

int TKlassenfenster::Stoerplatz() const
{
    if (FStoerer)
        return FStoerer->Slot();
    Netzstand stand;
    return FNetz && FNetz->HoleNetzstand(stand) ? stand.stoerplatz : -1;
}

Stoerplan TKlassenfenster::Plan() const
{
    Stoerplan plan;
    plan.proMinute = sbStoerungProMinute->value();
    plan.laenge = sbStoerungsLaenge->value();
    plan.bitzeit = LetzteBitzeit(FStand);
    plan.saat = FSaat;
    return plan;
}

int TKlassenfenster::Schreiber() const
{
    Netzstand stand;
    return FNetz && FNetz->HoleNetzstand(stand) ? stand.schreiber : -1;
}

std::array<std::uint64_t, kNetzfehlerArten> TKlassenfenster::Verworfen() const
{
    Netzstand stand;
    if (FNetz && FNetz->HoleNetzstand(stand))
        return stand.verworfen;
    return {};
}

bool TKlassenfenster::HoleStoerquelle()
{
    if (FStoerer || (FNetz && FNetz->HatPort()))
        return true; // a network bus makes its noise source with the first noise
    if (!FBus || !FFehler.isEmpty())
        return false;
    if (Bus::Oeffne(FBusName, FStoerer) != 0) {
        FStoerer.reset();
        KeinPlatzFuerStoerung();
        return false;
    }
    FStand.SetzeStoerplatz(FStoerer->Slot());
    return true;
}

void TKlassenfenster::KeinPlatzFuerStoerung()
{
    FOffen.clear();
    cbStoerung->setChecked(false);
    platform::ShowMessage(QStringLiteral("Auf dem Bus ist kein Platz für die Störung frei."));
}

bool TKlassenfenster::TrageStoerungEin(Zeit von, Zeit bis)
{
    if (FStoerer) {
        FStoerer->Setze(von, true);
        FStoerer->Setze(bis, false);
    } else if (!FNetz || !FNetz->Stoere(von, bis)) {
        KeinPlatzFuerStoerung();
        return false;
    }
    FEingetragenBis = bis;
    return true;
}

void TKlassenfenster::TreibeStoerung(Zeit nun)
{
    if ((!FBus && !FNetz) || !gbStoerung->isEnabled())
        return;
    if (FNetz && (cbStoerung->isChecked() || FHerzschlag > kNieGestoert) &&
        nun - FHerzschlag >= (cbStoerung->isChecked() ? kStoerHerzschlag : kStoerDa)) {
        FNetz->Stoerherzschlag();
        FHerzschlag = nun;
    }
    if (!cbStoerung->isChecked() && FOffen.empty()) {
        FGeplantBis = -1;
        return;
    }
    if (!HoleStoerquelle()) {
        FOffen.clear();
        return;
    }
    if (cbStoerung->isChecked()) {
        if (FGeplantBis < 0)
            FGeplantBis = nun + (FNetz ? kStoerEinschwingen : kJetztVoraus);
        const Zeit bis = nun + kPlanVoraus;
        if (bis > FGeplantBis) {
            for (const Stoerpuls& p : Stoerstrecken(Plan(), FGeplantBis, bis))
                FuegeEin(FOffen, p);
            FGeplantBis = bis;
        }
    } else {
        // What is planned and not on the line yet is taken back.
        FOffen.clear();
        FGeplantBis = -1;
    }
    // A stretch the readers may have passed already is left out rather
    // than entered into what they have read.
    const Zeit spaet = nun - spaetAb(FStoerer ? FStoerer->Verzug() : FNetz->Verzug());
    while (!FOffen.empty() && FOffen.front().von <= nun + kEintragVoraus) {
        const Stoerpuls p = FOffen.front();
        FOffen.erase(FOffen.begin());
        const Zeit von = std::max(p.von, FEingetragenBis + 1);
        if (p.bis <= von || von < spaet)
            continue;
        if (!TrageStoerungEin(von, p.bis))
            return;
        FHerzschlag = nun;
    }
}

void TKlassenfenster::bJetztStoerenClick()
{
    if ((!FBus && !FNetz) || !gbStoerung->isEnabled())
        return;
    const Zeit nun = jetzt();
    if (!HoleStoerquelle())
        return;
    // Entered at once, apart from the noise before it: a click is one
    // pulse, whatever the plan does meanwhile.
    const Stoerpuls p = PulsJetzt(Plan(), nun + kJetztVoraus, FEingetragenBis);
    if (TrageStoerungEin(p.von, p.bis))
        TreibeStoerung(nun);
}

void TKlassenfenster::Aktualisiere()
{
    TreibeStoerung(jetzt());
    if (++FTakte % kTabelleAlle != 1)
        return;
    // On a virtual bus who holds each slot tells which stations left; a
    // network bus's record names them itself.
    const bool bus = FBus && FFehler.isEmpty();
    const std::map<int, std::uint64_t> besitzer =
        bus ? FBus->Besitzer() : std::map<int, std::uint64_t>{};
    if (bus)
        FStand.SetzeBesitzer(besitzer);
    // The line picture updates itself while it shows, and the counts with
    // it: they read its frames.
    // On a network bus the noise's slot is known once it drove noise or
    // noise was heard.
    const int stoerplatz = Stoerplatz();
    FStand.SetzeStoerplatz(stoerplatz);
    if (!FLeitung->isVisible())
        FLeitung->Aktualisiere();
    FTabelle->Folge();
    FLeitung->SetzeSpuren(SpurenDerKlasse(FStand.Stationen(), stoerplatz));

    std::int64_t gesendet = 0, heil = 0, beschaedigt = 0, uebersehen = 0, kollisionen = 0;
    int da = 0;
    for (const Stationsstand& s : FStand.Stationen()) {
        gesendet += s.gesendet;
        heil += s.heil;
        beschaedigt += s.beschaedigt;
        uebersehen += s.uebersehen;
        kollisionen += s.kollisionen;
        if (!s.gegangen)
            ++da;
    }
    // Stations on the line now, those that have not sent yet too; the
    // window's own noise source and its own slot on a network bus's record
    // (which, listening, no other station sees) are none; a network bus
    // counts no noise slot.
    if (bus)
        da = static_cast<int>(besitzer.size()) - (FStoerer ? 1 : 0);
    else if (FNetz && FNetz->HatPort())
        da = std::max(0, FNetz->Stationen() - 1);
    // The line picture's "beschädigt" are the frames marked "~"; those the
    // check code missed are damaged too, and said so here.
    lKlasse->setText(
        QStringLiteral(
            "Stationen: %1   gesendet: %2   heil: %3   beschädigt: %4%5   Kollisionen: %6")
            .arg(da)
            .arg(gesendet)
            .arg(heil)
            .arg(beschaedigt)
            .arg(uebersehen > 0 ? QStringLiteral(" (davon übersehen: %1)").arg(uebersehen)
                                : QString())
            .arg(kollisionen));
    const Stoerbilanz& b = FStand.Stoerung();
    lErkannt->setText(QStringLiteral("vom Prüfcode erkannt: %1").arg(b.erkannt));
    lUebersehen->setText(QStringLiteral("übersehen: %1").arg(b.uebersehen));
}

void TKlassenfenster::keyPressEvent(QKeyEvent* event)
{
    // F11 for the projector; Escape leaves full screen too, as one expects.
    if (event->key() == Qt::Key_F11 && event->modifiers() == Qt::NoModifier) {
        setWindowState(windowState() ^ Qt::WindowFullScreen);
        return;
    }
    if (event->key() == Qt::Key_Escape && (windowState() & Qt::WindowFullScreen)) {
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        return;
    }
    QWidget::keyPressEvent(event);
}

TKlassenfenster* OeffneKlasse(const QString& ziel, QWidget* eigner)
{
    if (!ziel.startsWith(QLatin1String("sim")) && !ziel.startsWith(QLatin1String("netz"))) {
        platform::ShowMessage(QStringLiteral(
            "--klasse braucht sim:NAME (virtueller Bus) oder netz:NAME (Netz-Bus)."));
        return nullptr;
    }
    auto* fenster = new TKlassenfenster(ziel);
    if (eigner != nullptr)
        fenster->setParent(eigner, Qt::Window);
    fenster->setAttribute(Qt::WA_DeleteOnClose);
    if (!fenster->Fehler().isEmpty()) {
        platform::ShowMessage(fenster->Fehler());
        delete fenster;
        return nullptr;
    }
    new platform::Zoom(fenster, QStringLiteral("Bitlauf"));
    // Opened alone it is the program's only window, and F1 its own help;
    // a station's window brings the program's help with it.
    if (eigner == nullptr)
        new platform::Help(fenster, BitlaufHilfe());
    fenster->show();
    return fenster;
}

} // namespace station
