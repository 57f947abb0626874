// The station window, driven headless through its controls. Every window runs
// on a virtual bus of its own, so tests and other programs do not hear each
// other. Waits keep the event loop turning: the workers' hand-overs must be served.

#include "platform/ansi.h"
#include "platform/dialogs.h"
#include "platform/memo.h"
#include "platform/thread.h"
#include "mTEmpfaenger.h"
#include "mTNetzHW.h"
#include "mTSender.h"
#include "station/tests/gegenstelle.h"
#include "uBitlauf.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using platform::AnsiString;
using platform::fromAnsi;

namespace {

// Generous: the sanitizer builds and a busy machine slow everything down.
constexpr int kWarteMs = 60000;

// Slow enough that a busy machine (or a sanitizer) keeps within the
// receiver's 1.5 bit times between frames: 50 ms a bit.
const QString kRate = QStringLiteral("20");

QString busName(const char* purpose)
{
    static int counter = 0;
    return QStringLiteral("sim:tst-bitlauf-%1-%2-%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QLatin1String(purpose))
        .arg(++counter);
}

// What a control shows as its caption or text.
QString shownText(QObject* control)
{
    if (auto* memo = qobject_cast<platform::TMemo*>(control))
        return fromAnsi(memo->Text());
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(control))
        return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* box = qobject_cast<QComboBox*>(control))
        return box->currentText();
    return QStringLiteral("<unknown kind>");
}

// The other station for the test across processes: opens port 1 (the bus named
// in BITLAUF_COM1) with the core classes, sends its text to the window and
// prints what reaches its own address.
int peerStation(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const int ownAddress = std::atoi(argv[2]);
    const int target = std::atoi(argv[3]);
    const AnsiString toSend = argv[4];
    const std::size_t expected = argc > 5 ? std::strlen(argv[5]) : 0;

    auto* net = new TNetzHW;
    net->Oeffne(1);
    AnsiString received;
    bool receiverEnded = false;
    auto* receiver = new TEmpfaenger;
    receiver->SetzeBaud(20);
    receiver->SetzeEigeneAdresse(static_cast<std::uint8_t>(ownAddress));
    receiver->SetzeNetz(net);
    receiver->OnEmpfang = [&] { received += platform::memotext::beforeNul(receiver->HoleText()); };
    receiver->OnTerminate = [&] { receiverEnded = true; };
    receiver->Start();

    bool sent = false;
    auto* sender = new TSender;
    sender->SetzeBaud(20);
    sender->SetzeZiel(static_cast<std::uint8_t>(target));
    sender->SetzeQuelle(static_cast<std::uint8_t>(ownAddress));
    sender->SetzeNetz(net);
    sender->SetzeText(toSend);
    sender->OnTerminate = [&] { sent = true; };
    sender->Start();
    std::printf("gesendet:%d\n",
                platform::waitWhileServing([&] { return sent; }, kWarteMs) ? 1 : 0);
    std::fflush(stdout);

    platform::waitWhileServing([&] { return received.size() >= expected; }, kWarteMs);
    std::printf("empfangen:%s\n", received.c_str());
    std::fflush(stdout);
    receiver->Terminate();
    if (platform::waitWhileServing([&] { return receiverEnded; }, kWarteMs))
        delete net;
    return 0;
}

} // namespace

class TestBitlauf : public QObject
{
    Q_OBJECT

    std::unique_ptr<TForm1> FWindow;
    QStringList FMessages;

    // A fresh window on a bus of its own, with message boxes captured. It is
    // not shown: painting would start Qt's image threads, whose hand-offs
    // ThreadSanitizer cannot see through the uninstrumented Qt.
    TForm1& openWindow(const QString& bus)
    {
        qputenv("BITLAUF_COM1", bus.toUtf8());
        FWindow = std::make_unique<TForm1>();
        return *FWindow;
    }

    static void choose(TForm1& w, const QString& rate)
    {
        const int index = w.cbBaud->findText(rate);
        QVERIFY(index >= 0);
        w.cbBaud->setCurrentIndex(index);
        emit w.cbBaud->activated(index); // as a choice from the list
    }

    // The receiver computes its bit time before it waits for a start bit, so
    // a new rate applies from its next frame on: the first preamble at the
    // new rate may be read at the old one, as a damaged frame. An empty text
    // (a preamble alone) lets every receiver on the bus take the new rate;
    // then the memos are emptied.
    static void settle(std::initializer_list<TForm1*> windows, const QString& rate)
    {
        for (TForm1* w : windows)
            choose(*w, rate);
        TForm1& first = **windows.begin();
        send(first, "");
        QVERIFY(platform::waitWhileServing([&] { return first.FSender == nullptr; }, kWarteMs));
        for (TForm1* w : windows)
            w->bLoesche->click();
    }

    static void send(TForm1& w, const AnsiString& text)
    {
        w.mSend->SetText(text);
        w.bSende->click();
    }

    static QByteArray received(const TForm1& w)
    {
        return QByteArray::fromStdString(w.mEmpf->Text());
    }

    static bool idle(const TForm1& w)
    {
        return !w.FSendetGerade && w.bSende->isEnabled() && w.lAktiv->text().isEmpty();
    }

private slots:
    void init()
    {
        FMessages.clear();
        platform::setMessagePresenter(
            [this](platform::MessageKind, const QString& text) { FMessages.append(text); });
    }

    void cleanup()
    {
        FWindow.reset(); // FormDestroy ends every worker
        QTRY_COMPARE_WITH_TIMEOUT(platform::TThread::RunningCount(), 0, kWarteMs);
        QVERIFY(!Form1);
        platform::setMessagePresenter({});
        qunsetenv("BITLAUF_COM1");
        qunsetenv("BITLAUF_COM2");
        station::entferneBusse("tst-bitlauf-" + std::to_string(QCoreApplication::applicationPid()) +
                               "-");
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        const QString form = QStringLiteral("Form1");
        const QString settings = QStringLiteral("gbSettings");
        const QString sendGroup = QStringLiteral("gbSend");
        const QString receiveGroup = QStringLiteral("gbEmpf");
        QTest::newRow("gbEmpf") << "gbEmpf" << form << QRect(8, 216, 665, 129) << "Empfaenger";
        QTest::newRow("gbSend") << "gbSend" << form << QRect(8, 80, 665, 129) << "Sender";
        QTest::newRow("gbSettings")
            << "gbSettings" << form << QRect(8, 8, 665, 65) << "Einstellungen";
        QTest::newRow("eZAdr") << "eZAdr" << form << QRect(624, 32, 25, 21) << "3";
        QTest::newRow("lBaud") << "lBaud" << settings << QRect(15, 27, 25, 14) << "Baud";
        QTest::newRow("cbBaud") << "cbBaud" << settings << QRect(48, 24, 49, 21) << "250";
        QTest::newRow("rbCom1") << "rbCom1" << settings << QRect(116, 24, 49, 17) << "Com1";
        QTest::newRow("rbCom2") << "rbCom2" << settings << QRect(168, 24, 57, 17) << "Com2";
        QTest::newRow("rbSim") << "rbSim" << settings << QRect(232, 24, 70, 17) << "Sim-Bus";
        QTest::newRow("lEAdr") << "lEAdr" << settings << QRect(420, 28, 77, 14) << "eigene Adresse";
        QTest::newRow("eEAdr") << "eEAdr" << settings << QRect(501, 24, 25, 21) << "3";
        QTest::newRow("lZAdr") << "lZAdr" << settings << QRect(543, 28, 63, 14) << "Ziel-Adresse";
        QTest::newRow("bSende") << "bSende" << sendGroup << QRect(16, 24, 75, 25) << "sende Text";
        QTest::newRow("lAktiv") << "lAktiv" << sendGroup << QRect(36, 51, 30, 16) << "";
        QTest::newRow("lKollision") << "lKollision" << sendGroup << QRect(27, 68, 55, 16) << "";
        QTest::newRow("bStop") << "bStop" << sendGroup << QRect(16, 88, 75, 25) << "breche ab";
        QTest::newRow("mSend")
            << "mSend" << sendGroup << QRect(104, 24, 545, 89)
            << "We arrived here at nine o'clock this morning. All well. Thank \r\n"
               "God, the cable is laid, and is in perfect working order.\r\n";
        QTest::newRow("mEmpf") << "mEmpf" << receiveGroup << QRect(104, 24, 545, 89) << "";
        QTest::newRow("bLoesche") << "bLoesche" << receiveGroup << QRect(16, 24, 75, 25)
                                  << "loesche Text";
        QTest::newRow("cbAlles") << "cbAlles" << receiveGroup << QRect(16, 72, 73, 17)
                                 << "alle Pakete";
    }

    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        TForm1& w = openWindow(busName("layout"));
        auto* control = w.findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(control->geometry(), place);
        QCOMPARE(shownText(control), text);
    }

    // What the table above cannot say: the window, the settings that are not
    // captions, the emphasised labels, the stacking and the keyboard order.
    void windowAndControls()
    {
        TForm1& w = openWindow(busName("window"));
        QCOMPARE(w.windowTitle(),
                 QStringLiteral("Bitlauf mit 20-Bit-Rahmen und Kollisionserkennung"));
        QCOMPARE(w.font().pixelSize(), 11);
        QCOMPARE(w.font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(w.pos(), QPoint(297, 134));

        QStringList entries;
        for (int i = 0; i < w.cbBaud->count(); ++i)
            entries.append(w.cbBaud->itemText(i));
        QCOMPARE(entries, QString("1000 500 333 250 200 167 125 100 63 50 20 10").split(u' '));
        QVERIFY(w.cbBaud->isEditable());
        QVERIFY(w.rbCom1->isChecked());
        QVERIFY(!w.rbCom2->isChecked() && !w.rbSim->isChecked());
        QVERIFY(!w.cbAlles->isChecked());
        QVERIFY(!w.mSend->isReadOnly() && !w.mEmpf->isReadOnly());
        QCOMPARE(w.mSend->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(w.mEmpf->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

        for (auto [label, colour] :
             {std::pair{w.lAktiv, QColor(Qt::blue)}, std::pair{w.lKollision, QColor(Qt::red)}}) {
            QCOMPARE(label->font().family(), QStringLiteral("Arial"));
            QCOMPARE(label->font().pixelSize(), 13);
            QVERIFY(label->font().bold());
            QCOMPARE(label->palette().color(QPalette::WindowText), colour);
        }
        for (QLabel* label : {w.lBaud, w.lEAdr, w.lZAdr})
            QCOMPARE(label->font().family(), QStringLiteral("Arial"));

        // eZAdr lies over the settings group and is shown in front of it.
        QVERIFY(w.gbSettings->geometry().contains(w.eZAdr->geometry()));
        QVERIFY(w.children().indexOf(w.eZAdr) > w.children().indexOf(w.gbSettings));

        const QList<QWidget*> expected = {w.mEmpf, w.bLoesche, w.cbAlles, w.bSende,
                                          w.mSend, w.bStop,    w.rbCom1,  w.rbCom2,
                                          w.rbSim, w.eEAdr,    w.cbBaud,  w.eZAdr};
        QList<QWidget*> chain;
        QWidget* next = w.mEmpf;
        do {
            if (expected.contains(next) && !chain.contains(next))
                chain.append(next);
            next = next->nextInFocusChain();
        } while (next != w.mEmpf);
        QCOMPARE(chain, expected);
    }

    // The defaults (own address 3, target 3) receive what they send, byte for
    // byte, while "aktiv" shows and the button stays disabled.
    void receivesWhatItSends_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("line break") << QByteArray("ab\r\n");
        QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc");
        QTest::newRow("codes above 127") << QByteArray("\xFC\x80\xFF");
    }

    void receivesWhatItSends()
    {
        QFETCH(QByteArray, text);
        TForm1& w = openWindow(busName("echo"));
        settle({&w}, kRate);
        send(w, text.toStdString());
        QVERIFY(!w.bSende->isEnabled()); // already in the click: no second sender
        QTRY_COMPARE_WITH_TIMEOUT(w.lAktiv->text(), QStringLiteral("aktiv"), kWarteMs);
        QVERIFY(w.FSendetGerade);
        QVERIFY(!w.bSende->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(idle(w), kWarteMs);
        // The last frame's hand-over may come just after the end report.
        QTRY_COMPARE_WITH_TIMEOUT(received(w), text, kWarteMs);
        QVERIFY(FMessages.isEmpty());

        w.bLoescheClick();
        QCOMPARE(w.mEmpf->Text(), AnsiString());
    }

    // "alle Pakete" shows the preamble's frame, the character with code 0: it
    // leaves the memo as it was.
    void pieceWithCodeZeroChangesNothing()
    {
        TForm1& w = openWindow(busName("nul"));
        settle({&w}, kRate);
        w.cbAlles->click();
        QVERIFY(w.cbAlles->isChecked());
        w.mEmpf->SetText("x");
        send(w, "A");
        QTRY_VERIFY_WITH_TIMEOUT(idle(w), kWarteMs);
        QTRY_COMPARE_WITH_TIMEOUT(received(w), QByteArray("xA"), kWarteMs);
    }

    void stopRequest()
    {
        TForm1& w = openWindow(busName("stop"));
        settle({&w}, kRate);
        w.bStop->click(); // nothing runs: nothing happens
        QVERIFY(idle(w));

        const AnsiString text = "abcdefgh";
        send(w, text);
        QTRY_VERIFY_WITH_TIMEOUT(!w.mEmpf->Text().empty(), kWarteMs);
        w.bStop->click();
        QVERIFY(w.FSendetGerade); // only asked: the end report brings it back
        QTRY_VERIFY_WITH_TIMEOUT(idle(w), kWarteMs);
        QTRY_VERIFY_WITH_TIMEOUT(w.FSender == nullptr, kWarteMs);
        const AnsiString got = w.mEmpf->Text();
        QVERIFY2(got.size() < text.size() && text.compare(0, got.size(), got) == 0, got.c_str());
    }

    // The memo reads as if its whole text had been read, extended and written
    // back for every piece: compared after every piece with a memo that does that.
    void appendingEqualsRewritingTheWholeText_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::newRow("CR then LF") << QByteArrayList{"a", "\r", "\n", "b"};
        QTest::newRow("CR with mark then LF") << QByteArrayList{"\r~", "\n"};
        QTest::newRow("CR then LF with mark") << QByteArrayList{"\r", "\n~", "\r", "\r", "\n"};
        QTest::newRow("LF alone") << QByteArrayList{"\n", "a", "\n"};
        QTest::newRow("code 0 inside") << QByteArrayList{"a", QByteArray("a\0b", 3), "c"};
        QTest::newRow("code 0 first") << QByteArrayList{"\r", QByteArray("\0", 1), "\n"};
        QTest::newRow("empty") << QByteArrayList{"", "x", ""};
        QTest::newRow("high codes") << QByteArrayList{"\x80", "\xFF~", "\x9F"};

        const QByteArrayList alphabet = {
            "a",  "\r", "\n", "\r~", "\n~", "~", "\xFC", QByteArray("\0", 1), QByteArray("\0~", 2),
            "\t", " "};
        QRandomGenerator random(20);
        QByteArrayList mixed;
        for (int i = 0; i < 400; ++i)
            mixed.append(alphabet[random.bounded(static_cast<int>(alphabet.size()))]);
        QTest::newRow("random pieces") << mixed;
    }

    void appendingEqualsRewritingTheWholeText()
    {
        QFETCH(QByteArrayList, pieces);
        for (const AnsiString start : {"", "old\r\n", "old\r"}) {
            platform::TMemo memo;
            platform::TMemo model;
            memo.SetText(start);
            model.SetText(start);
            for (const QByteArray& piece : pieces) {
                HaengeAn(memo, piece.toStdString());
                model.SetText(model.Text() + piece.toStdString());
                QCOMPARE(memo.Text(), model.Text());
                QCOMPARE(memo.document()->toRawText(), model.document()->toRawText());
                QCOMPARE(memo.document()->blockCount(), model.document()->blockCount());
            }
        }
    }

    // Typing into the emptied box completes to the first entry that begins
    // with the text, unless the text is an entry itself; a completion that
    // changes the entry chooses it, which the receiver's rate shows. Deleting
    // completes nothing, and leaving the field chooses nothing.
    void rateCompletion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("receiverRate");
        QTest::newRow("5 gives 500") << "5" << 0 << "500" << 500;
        QTest::newRow("50 is 50") << "50" << 0 << "50" << 50;
        QTest::newRow("1 gives 1000") << "1" << 0 << "1000" << 1000;
        QTest::newRow("10 is 10") << "10" << 0 << "10" << 10;
        QTest::newRow("20 is 20") << "20" << 0 << "20" << 20;
        QTest::newRow("100 is 100") << "100" << 0 << "100" << 100;
        QTest::newRow("1000 is 1000") << "1000" << 0 << "1000" << 1000;
        QTest::newRow("6 gives 63") << "6" << 0 << "63" << 63;
        QTest::newRow("no entry begins with 7") << "7" << 0 << "7" << 250;
        QTest::newRow("completion typed back") << "5" << 1 << "5" << 500;
        QTest::newRow("2 keeps 250") << "2" << 0 << "250" << 250;
    }

    void rateCompletion()
    {
        QFETCH(QString, typed);
        QFETCH(int, backspaces);
        QFETCH(QString, shown);
        QFETCH(int, receiverRate);
        TForm1& w = openWindow(busName("complete"));
        w.cbBaud->setFocus();
        w.cbBaud->lineEdit()->clear();
        QTest::keyClicks(w.cbBaud, typed);
        for (int i = 0; i < backspaces; ++i)
            QTest::keyClick(w.cbBaud, Qt::Key_Backspace);
        QCOMPARE(w.cbBaud->currentText(), shown);
        emit w.cbBaud->lineEdit()->editingFinished();
        QCOMPARE(w.cbBaud->currentText(), shown);
        QVERIFY(w.FEmpfaenger);
        QCOMPARE(w.FEmpfaenger->HoleBaud(), receiverRate);
        QVERIFY(FMessages.isEmpty());
    }

    // A rate no entry begins with reaches the sender only.
    void typedRateReachesOnlyTheSender()
    {
        TForm1& w = openWindow(busName("typed"));
        w.cbBaud->lineEdit()->clear();
        QTest::keyClicks(w.cbBaud, "40");
        QCOMPARE(w.cbBaud->currentText(), QStringLiteral("40"));
        send(w, "");
        QVERIFY(FMessages.isEmpty());
        QVERIFY(w.FSender);
        QCOMPARE(w.FSender->HoleBaud(), 40);
        QCOMPARE(w.FEmpfaenger->HoleBaud(), 250);
        QTRY_VERIFY_WITH_TIMEOUT(w.FSender == nullptr, kWarteMs);
    }

    // A failing conversion shows its message and starts nothing; what comes
    // before it in the handler stays done.
    void sendRefusesBadNumbers_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("message");
        QTest::newRow("rate") << "x"
                              << "y"
                              << "z"
                              << "'x' ist kein gültiger Integerwert.";
        QTest::newRow("rate empty") << ""
                                    << "3"
                                    << "3"
                                    << "'' ist kein gültiger Integerwert.";
        QTest::newRow("target before own") << "100"
                                           << "y"
                                           << "z"
                                           << "'y' ist kein gültiger Integerwert.";
        QTest::newRow("own") << "100"
                             << "3"
                             << "3 "
                             << "'3 ' ist kein gültiger Integerwert.";
        QTest::newRow("rate 0") << "0"
                                << "y"
                                << "3"
                                << "'0' ist keine gültige Baudrate.";
        QTest::newRow("rate negative") << "-5"
                                       << "3"
                                       << "3"
                                       << "'-5' ist keine gültige Baudrate.";
        // Bits shorter than at the fastest listed rate (1000): a bit time of 0.
        QTest::newRow("rate 5000") << "5000"
                                   << "3"
                                   << "3"
                                   << "'5000' ist keine gültige Baudrate.";
        QTest::newRow("rate 2000") << "2000"
                                   << "3"
                                   << "3"
                                   << "'2000' ist keine gültige Baudrate.";
    }

    void sendRefusesBadNumbers()
    {
        QFETCH(QString, rate);
        QFETCH(QString, target);
        QFETCH(QString, own);
        QFETCH(QString, message);
        TForm1& w = openWindow(busName("refuse"));
        w.cbBaud->setEditText(rate);
        w.eZAdr->setText(target);
        w.eEAdr->setText(own);
        FMessages.clear();
        const int running = platform::TThread::RunningCount();
        w.bSende->click();
        QCOMPARE(FMessages, QStringList{message});
        QCOMPARE(w.FSender, nullptr);
        QVERIFY(idle(w));
        QCOMPARE(platform::TThread::RunningCount(), running);
    }

    // eEAdrChange runs on every change; a failure keeps the previous address;
    // the receiver gets the low 8 bits.
    void ownAddress_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("failures");
        QTest::newRow("typed anew") << QStringList{"", "1", "12"} << 12 << 1;
        QTest::newRow("low 8 bits") << QStringList{"260"} << 4 << 0;
        QTest::newRow("hexadecimal") << QStringList{"$F"} << 15 << 0;
        QTest::newRow("blank after") << QStringList{"7", "7 "} << 7 << 1;
        QTest::newRow("negative") << QStringList{"-1"} << 255 << 0;
    }

    void ownAddress()
    {
        QFETCH(QStringList, texts);
        QFETCH(int, address);
        QFETCH(int, failures);
        TForm1& w = openWindow(busName("address"));
        for (const QString& text : texts)
            w.eEAdr->setText(text);
        QCOMPARE(w.FEmpfaenger->HoleEigeneAdresse(), address);
        QCOMPARE(FMessages.size(), failures);
        for (const QString& m : std::as_const(FMessages))
            QVERIFY2(m.endsWith(QStringLiteral("' ist kein gültiger Integerwert.")), qPrintable(m));
    }

    // While a sender runs, the settings reach it too; the target address is
    // converted only then.
    void liveSettingsReachTheRunningSender()
    {
        TForm1& w = openWindow(busName("live"));
        choose(w, kRate);
        w.eZAdr->setText(QStringLiteral("x")); // idle: not converted
        QVERIFY(FMessages.isEmpty());
        w.eZAdr->setText(QStringLiteral("3"));
        send(w, "abcdef");
        QTRY_VERIFY_WITH_TIMEOUT(w.FSendetGerade, kWarteMs);
        w.eZAdr->setText(QStringLiteral("x"));
        QCOMPARE(FMessages.size(), 1);
        QCOMPARE(w.FSender->HoleZiel(), 3); // kept after the failure
        w.eZAdr->setText(QStringLiteral("265"));
        QCOMPARE(w.FSender->HoleZiel(), 9);
        w.eEAdr->setText(QStringLiteral("5"));
        QCOMPARE(w.FSender->HoleQuelle(), 5);
        choose(w, QStringLiteral("50"));
        QCOMPARE(w.FSender->HoleBaud(), 50);
        QCOMPARE(w.FEmpfaenger->HoleBaud(), 50);
        w.bStop->click();
        QTRY_VERIFY_WITH_TIMEOUT(idle(w), kWarteMs);
    }

    // Only a change of selection closes and reopens the port: each failed
    // open shows one message.
    void portReopensOnlyOnChange()
    {
        qputenv("BITLAUF_COM2", "/nonexistent/bitlauf-com2");
        openWindow(QStringLiteral("/nonexistent/bitlauf-com1"));
        TForm1& w = *FWindow;
        QCOMPARE(FMessages.size(), 1);
        QVERIFY2(FMessages[0].startsWith(QStringLiteral("Fehler: ")), qPrintable(FMessages[0]));
        w.rbCom1->click();
        QCOMPARE(FMessages.size(), 1);
        w.rbCom2->click();
        QCOMPARE(FMessages.size(), 2);
        w.rbCom2->click();
        QCOMPARE(FMessages.size(), 2);
        w.rbCom1->click();
        QCOMPARE(FMessages.size(), 3);
        // The user's default bus: removed again unless it was there before.
#ifdef _WIN32
        // A named mapping goes with its last handle; nothing to remove.
        const bool gab = true;
#else
        const bool gab =
            QFileInfo::exists(QString::fromStdString("/dev/shm" + station::busObjektName("")));
#endif
        w.rbSim->click();
        QVERIFY(w.rbSim->isChecked());
        QCOMPARE(FMessages.size(), 3);
        if (!gab)
            station::entferneBus("");
    }

    // Each report starts a display of its own; each sets the label and
    // empties it about 100 ms later.
    void collisionDisplays()
    {
        TForm1& w = openWindow(busName("displays"));
        const int running = platform::TThread::RunningCount();
        w.KollisionMelden();
        w.KollisionMelden();
        w.KollisionMelden();
        QTRY_COMPARE_WITH_TIMEOUT(w.lKollision->text(), QStringLiteral("Kollision"), kWarteMs);
        QTRY_COMPARE_WITH_TIMEOUT(platform::TThread::RunningCount(), running, kWarteMs);
        QCOMPARE(w.lKollision->text(), QString());
    }

    // Two stations on one bus sending at once collide; the display shows on
    // the program's window, Form1.
    void twoSendersCollide()
    {
        const QString bus = busName("collide");
        TForm1& first = openWindow(bus);
        TForm1 second;
        QCOMPARE(Form1, &first);
        settle({&first, &second}, kRate);
        second.mSend->SetText("B");
        first.mSend->SetText("A");
        second.bSende->click();
        first.bSende->click();
        // The label is set and emptied again within about 100 ms: look at every turn.
        bool seen = false;
        QVERIFY(platform::waitWhileServing(
            [&] {
                seen = seen || first.lKollision->text() == QStringLiteral("Kollision");
                return seen && idle(first) && idle(second);
            },
            kWarteMs));
        QTRY_COMPARE_WITH_TIMEOUT(first.lKollision->text(), QString(), kWarteMs);
        QCOMPARE(second.lKollision->text(), QString());
    }

    // Closing the window while workers are busy ends them all and releases
    // the line; the sanitizer builds see any use after it is freed.
    void closingWhileBusy_data()
    {
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("displays");
        QTest::addColumn<bool>("receiverInFrame");
        QTest::newRow("sender running") << true << false << false;
        QTest::newRow("collision displays live") << false << true << false;
        QTest::newRow("receiver inside a frame") << false << false << true;
        QTest::newRow("all at once") << true << true << true;
    }

    void closingWhileBusy()
    {
        QFETCH(bool, sending);
        QFETCH(bool, displays);
        QFETCH(bool, receiverInFrame);
        const QString bus = busName("close");
        TForm1& w = openWindow(bus);
        choose(w, QStringLiteral("10"));
        std::unique_ptr<TForm1> other;
        if (receiverInFrame) {
            // Another station keeps the line busy with slow frames.
            other = std::make_unique<TForm1>();
            choose(*other, QStringLiteral("10"));
            send(*other, "xyz");
            QTRY_VERIFY_WITH_TIMEOUT(other->FSendetGerade, kWarteMs);
        }
        if (sending) {
            send(w, "abcdefgh");
            QTRY_VERIFY_WITH_TIMEOUT(w.FSendetGerade, kWarteMs);
        }
        if (displays) {
            w.KollisionMelden();
            w.KollisionMelden();
        }
        FWindow.reset();
        QVERIFY(!Form1);
        other.reset();
        QTRY_COMPARE_WITH_TIMEOUT(platform::TThread::RunningCount(), 0, kWarteMs);
    }

    // Another process on the same bus sends to the window and receives from it.
    void talksToAnotherProcess()
    {
        const QString bus = busName("process");
        TForm1& w = openWindow(bus);
        settle({&w}, kRate);
        // BITLAUF_COM1 names the bus for the peer too.
        PeerProcess peer({"--gegenstelle", "5", "3", "Hi\r\n", "OK"});
        QVERIFY(peer.Started());
        QTRY_COMPARE_WITH_TIMEOUT(received(w), QByteArray("Hi\r\n"), kWarteMs);

        w.eZAdr->setText(QStringLiteral("5"));
        send(w, "OK");
        QVERIFY(platform::waitWhileServing([&] { return peer.Ended(); }, kWarteMs));
        QCOMPARE(peer.Output(), QByteArray("gesendet:1\nempfangen:OK\n"));
        QCOMPARE(received(w), QByteArray("Hi\r\n")); // not addressed to 3
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "--gegenstelle")
        return peerStation(argc, argv);
    // A table of slow transfers may outlast Qt Test's 5 minutes per function
    // on a busy machine; CTest's limit still holds for the whole run.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "590000");
    QApplication app(argc, argv);
    TestBitlauf test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bitlauf.moc"
