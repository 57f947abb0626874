#include "uBitlauf.h"

#include "mTEmpfaenger.h"
#include "mTNetzHW.h"
#include "mTSender.h"
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/form.h"
#include "platform/help.h"
#include "platform/sound.h"
#include "platform/zoom.h"
#include "uAnschlussMenue.h"
#include "uAufzeichnungsfenster.h"
#include "uHilfe.h"
#include "uLeitungsbild.h"
#include "uStationsquelle.h"
#include "uUtil.h"
#include "uVcd.h"
#include "uVerbindung.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <memory>

using platform::AnsiString;

TForm1* Form1 = nullptr;

namespace {

const QString kBoostFehler = QStringLiteral("Fehler beim Abschalten des PriorityBoost");

constexpr char16_t kEinzelnesCr = 0x240D; // how the memo shows a CR without its LF

// The setters of the sender and the receiver that take 8 bits get the low 8 bits.
std::uint8_t low8(std::int32_t value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

std::int32_t zahlIn(const QString& text)
{
    return platform::StrToInt(platform::toAnsi(text));
}

void boostAbschalten(platform::TThread& thread)
{
    if (!platform::SetThreadPriorityBoost(thread, true))
        platform::ShowMessage(kBoostFehler);
}

// The list's entries are 13 pixels high, at 100 %.
class TEintragsHoehe : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(),
                qRound(13 * platform::Zoom::factorFor(option.widget))};
    }
};

template <class W>
W* platziere(W* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* beschriftung(QWidget* parent, const char* name, int left, int top, int width, int height,
                     const QString& text, const QFont& font)
{
    auto* label = platziere(new QLabel(text, parent), name, left, top, width, height);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void faerbe(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

void HaengeAn(platform::TMemo& memo, const AnsiString& piece)
{
    const AnsiString text = platform::memotext::beforeNul(piece);
    if (text.empty())
        return; // the whole text would not change, so the control is not written

    QTextDocument* document = memo.document();
    const int hPos = memo.horizontalScrollBar()->value();
    const int vPos = memo.verticalScrollBar()->value();

    // Writing the whole text clears the undo history; turning it off here
    // does the same and keeps the history from growing with every frame.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();

    QString shown;
    std::string_view rest = text;
    // A CR at the end still waits for its LF: together they are one line break.
    const int last = document->characterCount() - 2; // the last count is the final block end
    if (rest.front() == '\n' && last >= 0 && document->characterAt(last) == QChar(kEinzelnesCr)) {
        cursor.deletePreviousChar();
        shown += QChar(QChar::ParagraphSeparator);
        rest.remove_prefix(1);
    }
    shown += platform::memotext::toDocument(AnsiString(rest));
    cursor.insertText(shown);

    cursor.endEditBlock();
    document->setUndoRedoEnabled(true);
    memo.horizontalScrollBar()->setValue(hPos);
    memo.verticalScrollBar()->setValue(vPos);
}

int ErsterEintragMit(const QStringList& entries, const QString& text)
{
    if (text.isEmpty())
        return -1;
    if (const qsizetype gleich = entries.indexOf(text); gleich >= 0)
        return static_cast<int>(gleich);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].startsWith(text, Qt::CaseInsensitive))
            return static_cast<int>(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // the completion is ours: first entry in list order
    // Qt chooses the entry equal to the text when the field loses the focus;
    // here only the list and a completion choose.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    setItemDelegate(new TEintragsHoehe(this));
    // Eight entries at a time, as the drop-down lists of the form's platform;
    // the list is as narrow as the box, so "1000" beside the scroll bar must
    // not turn into an ellipsis.
    setMaxVisibleItems(8);
    view()->setTextElideMode(Qt::ElideNone);
    // Keys reach the field through the box or, from QTest and the like, directly.
    installEventFilter(this);
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TComboBox::Vervollstaendige);
    connect(this, &QComboBox::activated, this, &TComboBox::Select);
}

bool TComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        FLoeschen = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                    key->matches(QKeySequence::Cut);
    } else if (event->type() == QEvent::KeyRelease) {
        FLoeschen = false;
    }
    return QComboBox::eventFilter(watched, event);
}

void TComboBox::Vervollstaendige(const QString& typed)
{
    if (FLoeschen || lineEdit()->cursorPosition() != typed.size())
        return;
    QStringList entries;
    for (int i = 0; i < count(); ++i)
        entries.append(itemText(i));
    const int index = ErsterEintragMit(entries, typed);
    if (index < 0)
        return;
    const bool changed = index != currentIndex();
    if (changed)
        setCurrentIndex(index);
    // The completed part stays selected, so typing on replaces it.
    const QString& entry = entries[index];
    lineEdit()->setText(entry);
    lineEdit()->setSelection(static_cast<int>(entry.size()),
                             static_cast<int>(typed.size() - entry.size()));
    if (changed)
        emit Select();
}

// ---------------------------------------------------------------------------

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    // The global refers to the window before its creation handler runs.
    if (!Form1)
        Form1 = this;
    BaueFormular();
    FormCreate();
    VerbindeEreignisse();
    FHilfe = new platform::Help(this, station::BitlaufHilfe());
    new platform::Zoom(this, QStringLiteral("Bitlauf"));
}

TForm1::~TForm1()
{
    delete FLeitungsbild; // it reads the line object, which FormDestroy releases
    FLeitungsbild = nullptr;
    platform::guarded([this] { FormDestroy(); });
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::BaueFormular()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Bitlauf mit 20-Bit-Rahmen und Kollisionserkennung"));
    setFont(platform::windowFont());
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    // 18 pixels taller than the form for the connection line below the groups.
    platform::setOuterGeometry(this, 297, 134, 691, 399);

    const QFont arial = platform::pixelFont(QStringLiteral("Arial"), 11);
    const QFont arialFett = platform::pixelFont(QStringLiteral("Arial"), 13, true);

    gbEmpf =
        platziere(new QGroupBox(QStringLiteral("Empfaenger"), this), "gbEmpf", 8, 216, 665, 129);
    mEmpf = platziere(new platform::TMemo(gbEmpf), "mEmpf", 104, 24, 545, 89);
    bLoesche = platziere(new QPushButton(QStringLiteral("loesche Text"), gbEmpf), "bLoesche", 16,
                         24, 75, 25);
    cbAlles =
        platziere(new QCheckBox(QStringLiteral("alle Pakete"), gbEmpf), "cbAlles", 16, 72, 73, 17);
    cbAlles->setFont(arial);

    gbSend = platziere(new QGroupBox(QStringLiteral("Sender"), this), "gbSend", 8, 80, 665, 129);
    bSende =
        platziere(new QPushButton(QStringLiteral("sende Text"), gbSend), "bSende", 16, 24, 75, 25);
    lAktiv = beschriftung(gbSend, "lAktiv", 36, 51, 30, 16, QStringLiteral("aktiv"), arialFett);
    faerbe(lAktiv, Qt::blue);
    lKollision =
        beschriftung(gbSend, "lKollision", 27, 68, 55, 16, QStringLiteral("Kollision"), arialFett);
    faerbe(lKollision, Qt::red);
    bStop =
        platziere(new QPushButton(QStringLiteral("breche ab"), gbSend), "bStop", 16, 88, 75, 25);
    mSend = platziere(new platform::TMemo(gbSend), "mSend", 104, 24, 545, 89);
    mSend->SetText("We arrived here at nine o'clock this morning. All well. Thank \r\n"
                   "God, the cable is laid, and is in perfect working order.\r\n");

    gbSettings = platziere(new QGroupBox(QStringLiteral("Einstellungen"), this), "gbSettings", 8, 8,
                           665, 65);
    lBaud = beschriftung(gbSettings, "lBaud", 15, 27, 25, 14, QStringLiteral("Baud"), arial);
    cbBaud = platziere(new TComboBox(gbSettings), "cbBaud", 48, 24, 49, 21);
    for (const std::int32_t rate : kRaten)
        cbBaud->addItem(QString::number(rate));
    cbBaud->setCurrentIndex(cbBaud->findText(QStringLiteral("250")));
    rbCom1 =
        platziere(new QRadioButton(QStringLiteral("Com1"), gbSettings), "rbCom1", 116, 24, 49, 17);
    rbCom1->setChecked(true);
    rbCom2 =
        platziere(new QRadioButton(QStringLiteral("Com2"), gbSettings), "rbCom2", 168, 24, 57, 17);
    rbSim = platziere(new QRadioButton(QStringLiteral("Sim-Bus"), gbSettings), "rbSim", 232, 24, 70,
                      17);
    // Below the ports' captions: beside them the form has no room. Keyboard
    // users reach the same menu with the context-menu key on the port.
    const auto wahlKnopf = [this](const char* name, int left) {
        auto* knopf = platziere(new QToolButton(gbSettings), name, left, 43, 22, 15);
        knopf->setText(QStringLiteral("…"));
        knopf->setFocusPolicy(Qt::NoFocus);
        return knopf;
    };
    bCom1Wahl = wahlKnopf("bCom1Wahl", 132);
    bCom2Wahl = wahlKnopf("bCom2Wahl", 184);
    bLeitung = platziere(new QPushButton(QStringLiteral("Leitung…"), gbSettings), "bLeitung", 323,
                         22, 75, 25);
    lEAdr =
        beschriftung(gbSettings, "lEAdr", 420, 28, 77, 14, QStringLiteral("eigene Adresse"), arial);
    eEAdr = platziere(new QLineEdit(QStringLiteral("3"), gbSettings), "eEAdr", 501, 24, 25, 21);
    lZAdr =
        beschriftung(gbSettings, "lZAdr", 543, 28, 63, 14, QStringLiteral("Ziel-Adresse"), arial);

    // A child of the window, shown in front of the settings group.
    eZAdr = platziere(new QLineEdit(QStringLiteral("3"), this), "eZAdr", 624, 32, 25, 21);
    eZAdr->raise();

    lVerbindung = platziere(new QLabel(this), "lVerbindung", 12, 349, 661, 16);
    lVerbindung->setTextFormat(Qt::PlainText);

    // Group by group as the form orders them: receiver, sender, settings, then eZAdr.
    QWidget* order[] = {mEmpf,  bLoesche, cbAlles,  bSende, mSend,  bStop, rbCom1,
                        rbCom2, rbSim,    bLeitung, eEAdr,  cbBaud, eZAdr};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TForm1::VerbindeEreignisse()
{
    using platform::handler;
    connect(bSende, &QPushButton::clicked, this, handler(this, &TForm1::bSendeClick));
    connect(bStop, &QPushButton::clicked, this, handler(this, &TForm1::bStopClick));
    connect(bLoesche, &QPushButton::clicked, this, handler(this, &TForm1::bLoescheClick));
    connect(bLeitung, &QPushButton::clicked, this, handler(this, &TForm1::bLeitungClick));
    // The memos would take a dropped file as its name in text: a recording
    // goes to the window instead.
    setAcceptDrops(true);
    mEmpf->viewport()->installEventFilter(this);
    mSend->viewport()->installEventFilter(this);
    connect(cbBaud, &TComboBox::Select, this, handler(this, &TForm1::cbBaudSelect));
    connect(eEAdr, &QLineEdit::textChanged, this, handler(this, &TForm1::eEAdrChange));
    connect(eZAdr, &QLineEdit::textChanged, this, handler(this, &TForm1::eZAdrChange));
    connect(cbAlles, &QCheckBox::toggled, this, handler(this, &TForm1::cbAllesClick));
    // Only a change of selection reopens: the button that becomes selected reports it.
    const auto onSelected = [this](QRadioButton* button, void (TForm1::*method)()) {
        connect(button, &QRadioButton::toggled, this, [run = handler(this, method)](bool selected) {
            if (selected)
                run();
        });
    };
    onSelected(rbCom1, &TForm1::rbCom1Click);
    onSelected(rbCom2, &TForm1::rbCom2Click);
    onSelected(rbSim, &TForm1::rbSimClick);
    // A new choice for the current port applies at once, as if it were picked again.
    const auto onChoice = [this](int port, QRadioButton* button, QToolButton* more,
                                 void (TForm1::*method)()) {
        new TAnschlussWahl(port, button, more, [button, run = handler(this, method)] {
            if (button->isChecked())
                run();
        });
    };
    onChoice(1, rbCom1, bCom1Wahl, &TForm1::rbCom1Click);
    onChoice(2, rbCom2, bCom2Wahl, &TForm1::rbCom2Click);
}

void TForm1::StarteArbeiter(platform::TThread& worker)
{
    platform::TThread* const self = &worker;
    FArbeiter.insert(self);
    // Served on the main thread before the worker frees itself.
    worker.OnTerminate = [this, self] {
        FArbeiter.erase(self);
        if (self == FEmpfaenger)
            FEmpfaenger = nullptr;
        if (self == FSender)
            FSender = nullptr;
    };
    worker.Start();
}

// ---------------------------------------------------------------------------

void TForm1::FormCreate()
{
    platform::timeBeginPeriod(1);
    FNetz = new TNetzHW;
    FNetz->Oeffne(1);
    FEmpfaenger = new TEmpfaenger;
    boostAbschalten(*FEmpfaenger);
    FEmpfaenger->SetzeBaud(zahlIn(cbBaud->currentText()));
    FEmpfaenger->SetzeEigeneAdresse(low8(zahlIn(eEAdr->text())));
    FEmpfaenger->SetzeNetz(FNetz);
    FEmpfaenger->OnEmpfang = [this] { EmpfangAnzeigen(); };
    FMitschnitt = std::make_shared<station::Mitschnitt>();
    FEmpfaenger->SetzeMitschnitt(FMitschnitt);
    StarteArbeiter(*FEmpfaenger);
    FSendetGerade = false;
    lAktiv->clear();
    lKollision->clear();
    // Stations come and go, and a network may appear: looked at every second.
    FVerbindungsTakt = new QTimer(this);
    FVerbindungsTakt->setObjectName(QStringLiteral("tVerbindung"));
    connect(FVerbindungsTakt, &QTimer::timeout, this,
            [this] { platform::guarded([this] { AktualisiereVerbindung(); }); });
    FVerbindungsTakt->start(1000);
    AktualisiereVerbindung();
}

void TForm1::FormDestroy()
{
    if (FZerstoert)
        return;
    FZerstoert = true;
    FSchliesst = true; // no new senders or collision displays from here on
    if (FVerbindungsTakt != nullptr)
        FVerbindungsTakt->stop();

    // Every wait of a worker ends at the stop, so each one comes to its end
    // soon; until then it may still hand over a method bound to this window.
    for (platform::TThread* worker : FArbeiter)
        worker->Abort();
    // Their last hand-overs (and their OnTerminate) are served here, while
    // the controls they touch still exist; nothing else is, so no click can
    // reach a handler of the window that is being destroyed.
    platform::serveHandOversUntil([this] { return FArbeiter.empty(); });
    delete FNetz;
    FNetz = nullptr;
    platform::timeEndPeriod(1);
}

void TForm1::bSendeClick()
{
    if (FSchliesst)
        return; // events still served while the window closes start nothing
    // Freed here unless it starts, whichever conversion fails.
    auto sender = std::make_unique<TSender>();
    boostAbschalten(*sender);
    const QString baudText = cbBaud->currentText();
    const std::int32_t baud = zahlIn(baudText);
    std::int32_t schnellste = 1;
    for (int i = 0; i < cbBaud->count(); ++i)
        schnellste = std::max(schnellste, cbBaud->itemText(i).toInt());
    if (!RateSendbar(baud, schnellste))
        throw platform::Exception(QStringLiteral("'%1' ist keine gültige Baudrate").arg(baudText));
    sender->SetzeBaud(baud);
    sender->SetzeZiel(low8(zahlIn(eZAdr->text())));
    sender->SetzeQuelle(low8(zahlIn(eEAdr->text())));
    sender->SetzeNetz(FNetz);
    sender->SetzeText(mSend->Text());
    sender->OnStart = [this] { SendenBeginnt(); };
    sender->OnEnde = [this] { SendenEndet(); };
    sender->OnKollision = [this] { KollisionMelden(); };
    sender->SetzeMitschnitt(FMitschnitt);
    FSender = sender.release();
    StarteArbeiter(*FSender);
    // One sender at a time: a second press before the start report would start another.
    bSende->setEnabled(false);
}

void TForm1::bStopClick()
{
    if (FSendetGerade && FSender)
        FSender->Terminate();
}

void TForm1::bLoescheClick()
{
    mEmpf->Clear();
}

void TForm1::rbCom1Click()
{
    FNetz->Schliesse();
    FNetz->Oeffne(1);
    AktualisiereVerbindung();
}

void TForm1::rbCom2Click()
{
    FNetz->Schliesse();
    FNetz->Oeffne(2);
    AktualisiereVerbindung();
}

void TForm1::rbSimClick()
{
    FNetz->Schliesse();
    FNetz->OeffneBus("");
    AktualisiereVerbindung();
}

void TForm1::AktualisiereVerbindung()
{
    if (FNetz == nullptr || FSchliesst)
        return;
    const qint64 nun = QDateTime::currentMSecsSinceEpoch();
    if (FNetz->TrittNetzBei())
        FWiederImNetzBis = nun + 10000;
    station::TVerbindung v = FNetz->Verbindung();
    v.wiederImNetz = v.problem == station::Verbindungsproblem::Keins && nun < FWiederImNetzBis;
    const QString text = station::VerbindungsText(v);
    if (lVerbindung->text() != text)
        lVerbindung->setText(text);
}

void TForm1::bLeitungClick()
{
    if (FSchliesst)
        return;
    if (FLeitungsbild == nullptr) {
        auto einstellung = [this] {
            station::Leitungsquelle::Einstellung e;
            if (FEmpfaenger) {
                const std::int32_t baud = FEmpfaenger->HoleBaud();
                e.bitzeit = baud >= 1 ? BitzeitNs(baud) : 0;
                e.eigeneAdresse = FEmpfaenger->HoleEigeneAdresse();
            }
            e.alle = cbAlles->isChecked();
            return e;
        };
        FLeitungsbild = new station::TLeitungsbild(
            std::make_unique<station::Stationsquelle>(*FNetz, FMitschnitt, einstellung), this);
        platform::Zoom::follow(FLeitungsbild);
        station::OeffnetAufzeichnungen(*FLeitungsbild);
    }
    FLeitungsbild->show();
    FLeitungsbild->raise();
    FLeitungsbild->activateWindow();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!station::VcdAusAblage(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QString pfad = station::VcdAusAblage(event->mimeData());
    if (pfad.isEmpty())
        return;
    event->acceptProposedAction();
    platform::guarded([&] { station::OeffneAufzeichnung(pfad, this); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type art = event->type();
    if (art == QEvent::DragEnter || art == QEvent::DragMove || art == QEvent::Drop) {
        auto* ablage = static_cast<QDropEvent*>(event);
        if (!station::VcdAusAblage(ablage->mimeData()).isEmpty()) {
            if (art == QEvent::Drop)
                dropEvent(ablage);
            else
                ablage->acceptProposedAction();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::cbBaudSelect()
{
    const std::int32_t baud = zahlIn(cbBaud->currentText());
    if (FSendetGerade && FSender)
        FSender->SetzeBaud(baud);
    if (FEmpfaenger)
        FEmpfaenger->SetzeBaud(baud);
}

void TForm1::eEAdrChange()
{
    const std::uint8_t address = low8(zahlIn(eEAdr->text()));
    if (FSendetGerade && FSender)
        FSender->SetzeQuelle(address);
    if (FEmpfaenger)
        FEmpfaenger->SetzeEigeneAdresse(address);
}

void TForm1::eZAdrChange()
{
    if (FSendetGerade && FSender)
        FSender->SetzeZiel(low8(zahlIn(eZAdr->text())));
}

void TForm1::cbAllesClick()
{
    if (FEmpfaenger)
        FEmpfaenger->SetzeAlle(cbAlles->isChecked());
}

void TForm1::EmpfangAnzeigen()
{
    if (FEmpfaenger)
        HaengeAn(*mEmpf, FEmpfaenger->HoleText());
}

void TForm1::SendenBeginnt()
{
    FSendetGerade = true;
    bSende->setEnabled(false);
    lAktiv->setText(QStringLiteral("aktiv"));
}

void TForm1::SendenEndet()
{
    FSendetGerade = false;
    bSende->setEnabled(true);
    lAktiv->clear();
}

void TForm1::KollisionMelden()
{
    if (FSchliesst)
        return;
    auto* anzeige = new TKollisionsAnzeige;
    anzeige->SetFreeOnTerminate(true);
    StarteArbeiter(*anzeige);
}

// ---------------------------------------------------------------------------

TKollisionsAnzeige::TKollisionsAnzeige() : platform::TThread(true) {}

void TKollisionsAnzeige::ZeigeKollision()
{
    if (Form1)
        Form1->lKollision->setText(QStringLiteral("Kollision"));
}

void TKollisionsAnzeige::LoescheKollision()
{
    if (Form1)
        Form1->lKollision->clear();
}

void TKollisionsAnzeige::Execute()
{
    Synchronize([this] { ZeigeKollision(); });
    // 100 ms, cut short when the window closes.
    if (SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(100), false))
        platform::Beep(500, 1);
    Synchronize([this] { LoescheKollision(); });
}
