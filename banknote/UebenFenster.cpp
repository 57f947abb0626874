/*
 * Runs practice tasks on serial numbers: FUebung supplies a task and its steps, and the window
 * builds one row per step with a question, an entry field and a hint. Entering a step or asking
 * for its solution goes through FUebung. zeigeStand then enables only the current step's field and
 * updates the score line. The share of valid numbers and the series choice are read from QSettings
 * at construction and written back on each change. The worksheet button draws tasks from the same
 * generator and prints them or saves them as PDF.
 */
#include "UebenFenster.h"

#include "uArbeitsblatt.h"

#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/zoom.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>

#ifdef NETZ_DRUCKEN
#include <QPrintDialog>
#include <QPrinter>
#endif

namespace scheinblick {

namespace {

const QString kSchluesselGueltig = QStringLiteral("Ueben/AnteilGueltig");
const QString kSchluesselSerie = QStringLiteral("Ueben/Serie");

QSettings einstellungen()
{
    return QSettings(QStringLiteral("Netzlehre"), QStringLiteral("Scheinblick"));
}

// Maps the series combo box's index in the order of its items: 1 is the first series, 2 the Europa
// series, and 0 or any other value, such as an out-of-range stored one, both series.
Serienwahl serienwahlVon(int index)
{
    return index == 1 ? Serienwahl::Erste : index == 2 ? Serienwahl::Europa : Serienwahl::Beide;
}

void faerbe(QLabel* label, const QColor& farbe)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, farbe);
    label->setPalette(palette);
}

} // namespace

// The generator starts from the stored share of valid numbers (50 when none is stored), the stored
// series index (0, both series) and the seed the caller passes.
TUebenFenster::TUebenFenster(QWidget* parent, std::uint32_t startwert)
    : QWidget(parent, Qt::Window),
      FUebung(Aufgabengeber(einstellungen().value(kSchluesselGueltig, 50).toInt(),
                            serienwahlVon(einstellungen().value(kSchluesselSerie, 0).toInt()),
                            startwert))
{
    setObjectName(QStringLiteral("UebenFenster"));
    setWindowTitle(QStringLiteral("Scheinblick – Üben"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* spalte = new QVBoxLayout(this);

    auto* einstellung = new QHBoxLayout;
    einstellung->addWidget(new QLabel(QStringLiteral("Gültige Nummern:"), this));
    sbGueltig = new QSpinBox(this);
    sbGueltig->setObjectName(QStringLiteral("sbGueltig"));
    sbGueltig->setRange(0, 100);
    sbGueltig->setSingleStep(10);
    sbGueltig->setSuffix(QStringLiteral(" %"));
    sbGueltig->setValue(FUebung.geber().prozentGueltig());
    einstellung->addWidget(sbGueltig);
    einstellung->addSpacing(12);
    einstellung->addWidget(new QLabel(QStringLiteral("Serie:"), this));
    cbSerie = new QComboBox(this);
    cbSerie->setObjectName(QStringLiteral("cbSerie"));
    cbSerie->addItems(
        {QStringLiteral("beide"), QStringLiteral("erste Serie"), QStringLiteral("Europa-Serie")});
    // Both controls get their values before their signals are connected below, so building the
    // window neither calls einstellungGeaendert nor writes the settings.
    cbSerie->setCurrentIndex(einstellungen().value(kSchluesselSerie, 0).toInt());
    einstellung->addWidget(cbSerie);
    einstellung->addStretch();
    spalte->addLayout(einstellung);

    lAufgabe = new QLabel(this);
    lAufgabe->setObjectName(QStringLiteral("lAufgabe"));
    QFont gross(QStringLiteral("Courier New"));
    gross.setStyleHint(QFont::TypeWriter);
    gross.setPixelSize(24);
    gross.setBold(true);
    lAufgabe->setFont(gross);
    lAufgabe->setTextInteractionFlags(Qt::TextSelectableByMouse);
    spalte->addWidget(lAufgabe);

    FSchritte = new QGridLayout;
    // Column 2, the hints, takes all spare width; the questions and the entry fields, at most 110
    // pixels wide, keep their natural size.
    FSchritte->setColumnStretch(2, 1);
    spalte->addLayout(FSchritte);

    auto* knoepfe = new QHBoxLayout;
    bLoesung = new QPushButton(QStringLiteral("&Lösung zeigen"), this);
    bLoesung->setObjectName(QStringLiteral("bLoesung"));
    bNaechste = new QPushButton(QStringLiteral("&Nächste Aufgabe"), this);
    bNaechste->setObjectName(QStringLiteral("bNaechste"));
    bNaechste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    bArbeitsblatt = new QPushButton(QStringLiteral("Arbeitsblatt &drucken…"), this);
    bArbeitsblatt->setObjectName(QStringLiteral("bArbeitsblatt"));
    bArbeitsblatt->setShortcut(QKeySequence::Print);
    for (QPushButton* b : {bLoesung, bNaechste, bArbeitsblatt}) {
        b->setAutoDefault(false);
        knoepfe->addWidget(b);
    }
    knoepfe->addStretch();
    spalte->addLayout(knoepfe);
    spalte->addStretch();

    lPunkte = new QLabel(this);
    lPunkte->setObjectName(QStringLiteral("lPunkte"));
    spalte->addWidget(lPunkte);

    connect(bLoesung, &QPushButton::clicked, this,
            platform::handler(this, &TUebenFenster::LoesungZeigen));
    connect(bNaechste, &QPushButton::clicked, this,
            platform::handler(this, &TUebenFenster::NaechsteAufgabe));
    connect(bArbeitsblatt, &QPushButton::clicked, this,
            platform::handler(this, &TUebenFenster::ArbeitsblattDrucken));
    connect(sbGueltig, &QSpinBox::valueChanged, this, [this] { einstellungGeaendert(); });
    connect(cbSerie, &QComboBox::currentIndexChanged, this, [this] { einstellungGeaendert(); });

    zeigeAufgabe();
    resize(640, 380);
    platform::Zoom::follow(this);
}

// Called for a change in either control; it passes both current values to the generator together
// and stores both keys.
void TUebenFenster::einstellungGeaendert()
{
    FUebung.geber().einstellen(sbGueltig->value(), serienwahlVon(cbSerie->currentIndex()));
    QSettings s = einstellungen();
    s.setValue(kSchluesselGueltig, sbGueltig->value());
    s.setValue(kSchluesselSerie, cbSerie->currentIndex());
}

void TUebenFenster::zeigeAufgabe()
{
    // The previous task's rows are deleted once control returns to the event loop; the lists are
    // then emptied so that index i of all three is again step i and grid row i.
    for (auto* w : lFrage)
        w->deleteLater();
    for (auto* w : eSchritt)
        w->deleteLater();
    for (auto* w : lHinweis)
        w->deleteLater();
    lFrage.clear();
    eSchritt.clear();
    lHinweis.clear();

    lAufgabe->setText(QString::fromLatin1(FUebung.aufgabe().seriennummer()));
    const auto& schritte = FUebung.schritte();
    for (std::size_t i = 0; i < schritte.size(); ++i) {
        const QString index = QStringLiteral("[%1]").arg(i);
        auto* frage = new QLabel(schritte[i].frage + QLatin1Char(':'), this);
        frage->setObjectName(QStringLiteral("lFrage") + index);
        auto* eingabe = new QLineEdit(this);
        eingabe->setObjectName(QStringLiteral("eSchritt") + index);
        eingabe->setMaximumWidth(110);
        auto* hinweis = new QLabel(this);
        hinweis->setObjectName(QStringLiteral("lHinweis") + index);
        hinweis->setWordWrap(true);
        const int zeile = int(i);
        FSchritte->addWidget(frage, zeile, 0);
        FSchritte->addWidget(eingabe, zeile, 1);
        FSchritte->addWidget(hinweis, zeile, 2);
        // Every row's field calls the same slot, which goes by FUebung.schritt() and not by the
        // sender; zeigeStand leaves only that step's field enabled.
        connect(eingabe, &QLineEdit::returnPressed, this,
                platform::handler(this, &TUebenFenster::SchrittEingegeben));
        lFrage.push_back(frage);
        eSchritt.push_back(eingabe);
        lHinweis.push_back(hinweis);
    }
    zeigeStand();
}

// Only the step now to enter takes input; the others are done or to come.
void TUebenFenster::zeigeStand()
{
    for (std::size_t i = 0; i < eSchritt.size(); ++i)
        eSchritt[i]->setEnabled(i == FUebung.schritt());
    bLoesung->setEnabled(!FUebung.fertig());
    // While the task is not finished, FUebung.schritt() must be a valid row index, since the field
    // at that index is focused.
    if (FUebung.fertig())
        bNaechste->setFocus();
    else
        eSchritt[FUebung.schritt()]->setFocus();
    lPunkte->setText(punktezeile(FUebung.punkte()));
}

void TUebenFenster::SchrittEingegeben()
{
    const std::size_t i = FUebung.schritt();
    // After the last step the index lies past the rows, and Return does nothing.
    if (i >= eSchritt.size())
        return;
    const Bewertung b = FUebung.eingeben(eSchritt[i]->text());
    switch (b.ergebnis) {
    case Bewertung::Richtig:
        lHinweis[i]->setText(QStringLiteral("✓ richtig"));
        faerbe(lHinweis[i], QColor(0, 128, 0));
        break;
    case Bewertung::Falsch:
        lHinweis[i]->setText(QStringLiteral("✗ ") + b.hinweis);
        faerbe(lHinweis[i], QColor(200, 0, 0));
        // A wrong answer is selected so that typing replaces it.
        eSchritt[i]->selectAll();
        break;
    case Bewertung::Unlesbar:
        lHinweis[i]->setText(b.hinweis);
        // An answer that cannot be read is shown in the normal text colour, neither right nor
        // wrong.
        faerbe(lHinweis[i], palette().color(QPalette::WindowText));
        break;
    }
    zeigeStand();
}

void TUebenFenster::LoesungZeigen()
{
    // The index is taken before loesungZeigen, so the solution and its note land in the row that
    // was asked even if FUebung moves on to the next step.
    const std::size_t i = FUebung.schritt();
    if (FUebung.fertig())
        return;
    const QString loesung = FUebung.loesungZeigen();
    eSchritt[i]->setText(loesung);
    lHinweis[i]->setText(QStringLiteral("Lösung gezeigt"));
    faerbe(lHinweis[i], QColor(0, 0, 160));
    zeigeStand();
}

void TUebenFenster::NaechsteAufgabe()
{
    // FUebung moves to a new task first; zeigeAufgabe then replaces all rows with those of its
    // steps.
    FUebung.naechsteAufgabe();
    zeigeAufgabe();
}

void TUebenFenster::ArbeitsblattDrucken()
{
    bool ok = false;
    // Default 10, at least 1, at most kArbeitsblattHoechstens; cancelling returns before any task
    // is drawn.
    const int anzahl = QInputDialog::getInt(this, QStringLiteral("Arbeitsblatt"),
                                            QStringLiteral("Wie viele Seriennummern?"), 10, 1,
                                            kArbeitsblattHoechstens, 1, &ok);
    if (!ok)
        return;
    std::vector<Aufgabe> aufgaben;
    // The tasks are drawn before the print or save dialog, so cancelling that dialog still
    // advances FUebung's generator.
    for (int i = 0; i < anzahl; ++i)
        aufgaben.push_back(FUebung.geber().naechste());
#ifdef NETZ_DRUCKEN
    // Qt's print dialog also offers to print into a PDF file.
    QPrinter drucker(QPrinter::HighResolution);
    // A4 with 15 mm margins on every side, at high resolution; zeichneArbeitsblatt draws only when
    // the dialog is accepted.
    drucker.setDocName(QStringLiteral("Scheinblick – Arbeitsblatt"));
    drucker.setPageSize(QPageSize(QPageSize::A4));
    drucker.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QPrintDialog dialog(&drucker, this);
    dialog.setWindowTitle(QStringLiteral("Arbeitsblatt drucken"));
    if (dialog.exec() == QDialog::Accepted)
        zeichneArbeitsblatt(drucker, aufgaben);
#else
    // Without printing support the sheet is saved as PDF, proposed as arbeitsblatt.pdf in the
    // documents folder; an empty path means the dialog was cancelled.
    const QString pfad = QFileDialog::getSaveFileName(
        this, QStringLiteral("Arbeitsblatt als PDF speichern"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
            QStringLiteral("/arbeitsblatt.pdf"),
        QStringLiteral("PDF (*.pdf)"));
    // A failed write ends the action with a platform::Exception naming the path.
    if (!pfad.isEmpty() && !speichereArbeitsblatt(pfad, aufgaben))
        throw platform::Exception(
            QStringLiteral("Das Arbeitsblatt lässt sich nicht nach „%1“ schreiben").arg(pfad));
#endif
}

} // namespace scheinblick
