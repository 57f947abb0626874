#include "Scheinblick.h"

#include "FotoFenster.h"
#include "UebenFenster.h"
#include "uHilfe.h"
#include "uPruefung.h"
#ifdef NETZ_OCR
#include "uTexterkennung.h"
#endif
#ifdef NETZ_KAMERA
#include "KameraFenster.h"
#endif

#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/help.h"
#include "platform/zoom.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <functional>

namespace scheinblick {

using platform::AnsiString;
using platform::fromAnsi;
using platform::toAnsi;

TForm1* Form1 = nullptr;

namespace {

const QColor kRot(255, 0, 0);
const QColor kLimone(0, 255, 0);

// Label3 starts as many characters left of Label2 as the codes have digits
// more than the letters they replace, so that the digits of the two lines
// stand in the same columns: one for the first series, two for the Europa
// series (letters A to Z have two-digit codes).
constexpr int kLabel3Left = 165;
constexpr int kLabel3LeftEuropa = 154;
constexpr int kLabel3Top = 85;

// A label that sizes itself to its text and fills its whole rectangle with
// its background colour.
QLabel* makeLabel(QWidget* parent, const char* name, int left, int top, int width, int height,
                  const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setAutoFillBackground(true);
    label->setGeometry(left, top, width, height);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setAutoSizedText(QLabel* label, const AnsiString& text)
{
    label->setText(fromAnsi(text));
    if (!text.empty())
        label->resize(label->sizeHint());
}

AnsiString textOf(const QLineEdit* edit)
{
    return toAnsi(edit->text());
}

void setupEdit(QLineEdit* edit, const char* name, int left, int top, int width, int maxLength)
{
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, top, width, 21);
    edit->setMaxLength(maxLength);
}

// The letter field. A whole serial number pasted or dropped into it goes to
// FGanzeNummer, which spreads it over both fields; any other text, and
// everything typed, is taken as by any one-character field.
class TBuchstabenfeld : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

    // Takes the text and returns true when it is a whole serial number.
    std::function<bool(const QString&)> FGanzeNummer;
    platform::Help* FHilfe = nullptr;
    QList<QAction*> FEintraege; // the window's own entries, also in this menu

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Paste) && !isReadOnly() &&
            nimm(QGuiApplication::clipboard()->text())) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    // The middle button pastes the selection, where the system has one.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() &&
            !isReadOnly() && nimm(clipboard->text(QClipboard::Selection))) {
            event->accept();
            return;
        }
        QLineEdit::mouseReleaseEvent(event);
    }

    void dropEvent(QDropEvent* event) override
    {
        if (event->mimeData()->hasText() && !isReadOnly() && nimm(event->mimeData()->text())) {
            // Ends the drag's insertion cursor, as QLineEdit's own drop does.
            QDragLeaveEvent leave;
            QLineEdit::dragLeaveEvent(&leave);
            event->acceptProposedAction();
            return;
        }
        QLineEdit::dropEvent(event);
    }

    // The standard menu, whose "Paste" first offers the clipboard as a whole
    // number. Shown without waiting, as QLineEdit shows its own.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu* menu = createStandardContextMenu();
        if (QAction* einfuegen = einfuegenIn(menu)) {
            disconnect(einfuegen, &QAction::triggered, this, nullptr);
            connect(einfuegen, &QAction::triggered, this, [this] {
                if (!nimm(QGuiApplication::clipboard()->text()))
                    paste();
            });
        }
        menu->addSeparator();
        menu->addActions(FEintraege);
        if (platform::Zoom* zoom = platform::Zoom::of(this))
            zoom->AddTo(menu);
        if (FHilfe)
            FHilfe->AddTo(menu);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    // Newer Qt names the standard menu's paste action; older Qt is known by
    // the action's text, which is QLineEdit's own translation followed by
    // the shortcut.
    static QAction* einfuegenIn(const QMenu* menu)
    {
        const QString text = QCoreApplication::translate("QLineEdit", "&Paste");
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String("edit-paste") ||
                action->text().section(QLatin1Char('\t'), 0, 0) == text)
                return action;
        }
        return nullptr;
    }

    bool nimm(const QString& text) { return FGanzeNummer && FGanzeNummer(text); }
};

// The photo entries' tooltips when they cannot work in this build or on
// this machine; empty when they can.
QString fotoFehlt()
{
#ifdef NETZ_OCR
    return {};
#else
    return QStringLiteral("Diese Ausgabe von Scheinblick liest keine Fotos: sie ist ohne die "
                          "Texterkennung Tesseract gebaut.");
#endif
}

QString kameraFehlt()
{
    if (!fotoFehlt().isEmpty())
        return fotoFehlt();
#ifdef NETZ_KAMERA
    if (!kameraVorhanden())
        return QStringLiteral("Keine Kamera gefunden.");
    return {};
#else
    return QStringLiteral("Diese Ausgabe von Scheinblick kann keine Kamera benutzen: sie ist "
                          "ohne Qt Multimedia gebaut.");
#endif
}

QAction* eintrag(QWidget* fenster, const char* name, const QString& text, const QKeySequence& taste,
                 const QString& fehlt)
{
    auto* a = new QAction(text, fenster);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(taste);
    a->setShortcutContext(Qt::WindowShortcut);
    if (!fehlt.isEmpty()) {
        a->setEnabled(false);
        a->setToolTip(fehlt);
    }
    fenster->addAction(a);
    return a;
}

bool istBilddatei(const QString& pfad)
{
    return QImageReader::supportedImageFormats().contains(
        QFileInfo(pfad).suffix().toLower().toLatin1());
}

QString bilddateiIn(const QMimeData* daten)
{
    if (!daten->hasUrls() || daten->urls().size() != 1 || !daten->urls().first().isLocalFile())
        return {};
    const QString pfad = daten->urls().first().toLocalFile();
    return istBilddatei(pfad) ? pfad : QString();
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    // This program's run-time messages are the English ones.
    platform::setMessageLanguage(platform::MessageLanguage::English);

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Scheinblick-Prüfer"));
    setFont(platform::windowFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    platform::setOuterGeometry(this, 391, 205, 502, 237);

    QFont ergebnis(QStringLiteral("Courier New"));
    ergebnis.setPixelSize(19);
    ergebnis.setStyleHint(QFont::TypeWriter);

    Label1 = makeLabel(this, "Label1", 8, 24, 158, 13, font());
    setAutoSizedText(Label1, "Bitte die Seriennummer eingeben:");
    Label2 = makeLabel(this, "Label2", 176, 56, 11, 21, ergebnis);
    Label3 = makeLabel(this, "Label3", kLabel3Left, kLabel3Top, 11, 21, ergebnis);
    Label4 = makeLabel(this, "Label4", 64, 128, 11, 21, ergebnis);
    Label5 = makeLabel(this, "Label5", 64, 176, 11, 21, ergebnis);

    auto* buchstabenfeld = new TBuchstabenfeld(this);
    Edit1 = buchstabenfeld;
    setupEdit(Edit1, "Edit1", 168, 16, 25, 1);
    Edit2 = new QLineEdit(this);
    setupEdit(Edit2, "Edit2", 200, 16, 81, 11);

    Button1 = new QPushButton(QStringLiteral("Prüfen"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(288, 16, 75, 25);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);

    // Where the note comes from, in the free space right of the button: its
    // first line level with the prompt, longer names wrapping below it.
    Label6 = makeLabel(this, "Label6", 371, 24, 115, 78, font());
    Label6->setWordWrap(true);
    Label6->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6})
        label->setBackgroundRole(QPalette::Button);

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Button1);
    Edit1->setFocus();

    buchstabenfeld->FGanzeNummer = [this](const QString& text) {
        const auto teile = teileSeriennummer(toAnsi(text));
        if (!teile)
            return false;
        Edit1->setText(fromAnsi(teile->buchstabe));
        Edit2->setText(fromAnsi(teile->nummer));
        // As if the whole number had been typed: on in the number field.
        Edit2->setFocus();
        return true;
    };
    connect(Button1, &QPushButton::clicked, this, platform::handler(this, &TForm1::Button1Click));
    FHilfe = new platform::Help(this, ScheinblickHilfe());
    buchstabenfeld->FHilfe = FHilfe;

    aUeben =
        eintrag(this, "aUeben", QStringLiteral("Üben…"), QKeySequence(Qt::CTRL | Qt::Key_U), {});
    aFoto = eintrag(this, "aFoto", QStringLiteral("Foto öffnen…"), QKeySequence::Open, fotoFehlt());
    aKamera = eintrag(this, "aKamera", QStringLiteral("Kamera…"), {}, kameraFehlt());
    buchstabenfeld->FEintraege = {aUeben, aFoto, aKamera};
    connect(aUeben, &QAction::triggered, this, platform::handler(this, &TForm1::UebenClick));
    connect(aFoto, &QAction::triggered, this, platform::handler(this, &TForm1::FotoClick));
    connect(aKamera, &QAction::triggered, this, platform::handler(this, &TForm1::KameraClick));
    setAcceptDrops(aFoto->isEnabled());

    auto* zoom = new platform::Zoom(this, QStringLiteral("Scheinblick"));
    // The lines sized to their text at another step are exactly their text's
    // size again at 100 %.
    connect(zoom, &platform::Zoom::changed, this, [this](qreal factor) {
        for (QLabel* label : {Label1, Label2, Label3, Label4, Label5})
            if (factor == 1 && !label->text().isEmpty())
                label->resize(label->sizeHint());
    });
}

TForm1::~TForm1() = default;

void TForm1::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    menu->addActions({aUeben, aFoto, aKamera});
    if (platform::Zoom* zoom = platform::Zoom::of(this))
        zoom->AddTo(menu);
    FHilfe->AddTo(menu);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!bilddateiIn(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QString pfad = bilddateiIn(event->mimeData());
    if (pfad.isEmpty())
        return;
    event->acceptProposedAction();
    platform::guarded([&] { oeffneFoto(pfad); });
}

void TForm1::UebenClick()
{
    if (!FUeben)
        FUeben = new TUebenFenster(this, QRandomGenerator::global()->generate());
    FUeben->show();
    FUeben->raise();
    FUeben->activateWindow();
}

void TForm1::FotoClick()
{
    if (!aFoto->isEnabled())
        return;
    const QStringList muster{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                             QStringLiteral("*.png"), QStringLiteral("*.webp"),
                             QStringLiteral("*.bmp")};
    // The pictures folder where there is one; the dialog refuses any file
    // while it stands in a folder that does not exist.
    QString ordner = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!QFileInfo(ordner).isDir())
        ordner = QDir::homePath();
    const QString pfad = QFileDialog::getOpenFileName(
        this, QStringLiteral("Foto öffnen"), ordner,
        QStringLiteral("Fotos (%1);;Alle Dateien (*)").arg(muster.join(QLatin1Char(' '))));
    if (!pfad.isEmpty())
        oeffneFoto(pfad);
}

void TForm1::KameraClick()
{
#ifdef NETZ_KAMERA
    if (!aKamera->isEnabled())
        return;
    auto* kamera = new TKameraFenster(this);
    connect(kamera, &TKameraFenster::bildGenommen, this, [this](const QImage& bild) {
        platform::guarded([&] { liesBild(bild, QStringLiteral("dem Kamerabild")); });
    });
    kamera->show();
#endif
}

void TForm1::oeffneFoto(const QString& pfad)
{
    QImageReader leser(pfad);
    leser.setAutoTransform(true); // a phone's photo as it was held
    const QImage bild = leser.read();
    if (bild.isNull())
        throw platform::Exception(QStringLiteral("Das Foto „%1“ lässt sich nicht lesen: %2")
                                      .arg(QDir::toNativeSeparators(pfad), leser.errorString()));
    liesBild(bild, QFileInfo(pfad).fileName());
}

void TForm1::liesBild(const QImage& bild, const QString& woher)
{
#ifdef NETZ_OCR
    if (!FTexterkennung)
        FTexterkennung = std::make_unique<Texterkennung>();
    if (!FTexterkennung->bereit())
        throw platform::Exception(FTexterkennung->fehler());
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<Lesung> lesung = FTexterkennung->lies(bild);
    QGuiApplication::restoreOverrideCursor();
    if (!lesung) {
        platform::ShowMessage(
            QStringLiteral("Auf %1 wurde keine Seriennummer gefunden.").arg(woher));
        return;
    }
    zeigeLesung(bild, *lesung, woher);
#else
    (void)bild;
    throw platform::Exception(fotoFehlt() + QStringLiteral(" (") + woher + QLatin1Char(')'));
#endif
}

void TForm1::zeigeLesung(const QImage& bild, const Lesung& lesung, const QString& woher)
{
    if (!FFoto)
        FFoto = new TFotoFenster(this);
    FFoto->zeige(bild, lesung, woher);
    FFoto->show();
    FFoto->raise();
    Edit1->setText(fromAnsi(lesung.felder.buchstabe));
    Edit2->setText(fromAnsi(lesung.felder.nummer));
    Edit2->setFocus();
    if (lesung.sicher()) {
        Button1Click();
        return;
    }
    // A number in doubt gets no verdict, nor keeps the last one: the photo
    // window names the characters to compare before "Prüfen".
    for (QLabel* label : {Label2, Label3, Label4, Label5, Label6})
        label->clear();
    Label5->setBackgroundRole(QPalette::Button);
}

void TForm1::Button1Click()
{
    const Pruefung p = pruefeSeriennummer(textOf(Edit1), textOf(Edit2));
    Edit1->setText(fromAnsi(p.buchstabe));
    if (p.nummer != textOf(Edit2))
        Edit2->setText(fromAnsi(p.nummer));
    setAutoSizedText(Label2, p.zeile2);

    if (p.fehler == Fehler::BuchstabeFehlt) {
        Label6->clear();
        throw platform::Exception(p.fehlermeldung);
    }
    Label3->move(platform::Zoom::scaled(
        Label3, QPoint(p.serie == Serie::Europa ? kLabel3LeftEuropa : kLabel3Left, kLabel3Top)));
    setAutoSizedText(Label3, p.zeile3);

    if (p.fehler == Fehler::KeineGanzzahl) {
        Label6->clear();
        throw platform::EConvertError(p.fehlermeldung);
    }
    setAutoSizedText(Label4, p.zeile4);
    setAutoSizedText(Label5, p.zeile5);
    QPalette palette = Label5->palette();
    palette.setColor(QPalette::Window, p.gueltig ? kLimone : kRot);
    Label5->setPalette(palette);
    Label5->setBackgroundRole(QPalette::Window);
    Label6->setText(fromAnsi(p.herkunft));
}

} // namespace scheinblick
