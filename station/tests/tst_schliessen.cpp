// Closing the station window while it is busy: sending, receiving the frames
// of another station and showing a collision. The window waits for every
// worker without serving input, frees nothing a worker still uses (the
// sanitizer builds see that) and leaves no worker running.

#include "platform/ansi.h"
#include "platform/dialogs.h"
#include "platform/memo.h"
#include "platform/thread.h"
#include "mTNetzHW.h"
#include "mTSender.h"
#include "station/tests/gegenstelle.h"
#include "uBitlauf.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

constexpr int kWarteMs = 60000;

QByteArray busName(const char* purpose)
{
    return QStringLiteral("sim:tst-schliessen-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QLatin1String(purpose))
        .toUtf8();
}

// The other station: sends one long text after another to address 3 until
// it is killed, so the window hears frames and collides with them.
int busyPeer(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const int rate = std::atoi(argv[2]);
    auto* net = new TNetzHW; // lives until the process is killed
    net->Oeffne(1);
    for (;;) {
        bool ended = false;
        auto* sender = new TSender;
        sender->SetzeBaud(rate);
        sender->SetzeZiel(3);
        sender->SetzeQuelle(5);
        sender->SetzeNetz(net);
        sender->SetzeText(platform::AnsiString(200, 'U'));
        sender->OnTerminate = [&] { ended = true; };
        sender->Start();
        platform::waitWhileServing([&] { return ended; }, -1);
    }
}

void choose(TForm1& w, const QString& rate)
{
    const int index = w.cbBaud->findText(rate);
    QVERIFY(index >= 0);
    w.cbBaud->setCurrentIndex(index);
    emit w.cbBaud->activated(index); // as a choice from the list
}

// Space pressed and released on a button, posted as a user's input would be.
void postSpace(QWidget* button)
{
    QCoreApplication::postEvent(button,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
    QCoreApplication::postEvent(button,
                                new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier));
}

} // namespace

class TestSchliessen : public QObject
{
    Q_OBJECT

    QStringList FMessages;

private slots:
    void init()
    {
        FMessages.clear();
        platform::setMessagePresenter(
            [this](platform::MessageKind, const QString& text) { FMessages.append(text); });
    }

    void cleanup()
    {
        QVERIFY(platform::waitWhileServing([] { return platform::TThread::RunningCount() == 0; },
                                           kWarteMs));
        platform::setMessagePresenter({});
        qunsetenv("BITLAUF_COM1");
        qunsetenv("BITLAUF_COM2");
        station::entferneBusse("tst-schliessen-" +
                               std::to_string(QCoreApplication::applicationPid()) + "-");
    }

    // A click that arrives while the window waits for its workers stays
    // unserved: on "Com2" it would reopen the port inside the destructor.
    void clickWhileClosingRunsNoHandler()
    {
        qputenv("BITLAUF_COM1", busName("click"));
        qputenv("BITLAUF_COM2", "/nonexistent/bitlauf-com2");
        auto w = std::make_unique<TForm1>();
        choose(*w, QStringLiteral("20"));

        // The posted keys do click: on the open window they reopen the port.
        postSpace(w->rbCom2);
        QCoreApplication::processEvents();
        QVERIFY(w->rbCom2->isChecked());
        QCOMPARE(FMessages.size(), 1);
        w->rbCom1->click();
        FMessages.clear();

        w->mSend->SetText("abcdef");
        w->bSende->click();
        QVERIFY(platform::waitWhileServing([&] { return w->FSendetGerade; }, kWarteMs));
        postSpace(w->rbCom2);
        w.reset();
        QVERIFY(!Form1);
        QCoreApplication::processEvents();
        QCOMPARE(FMessages, QStringList());
    }

    // A hundred times: the window is sending, its receiver hears another
    // station's frames and a collision is on display when it is closed.
    void closeWhileBusyHundredTimes()
    {
        qputenv("BITLAUF_COM1", busName("busy"));
        PeerProcess peer({"--stoerer", "1000"});
        QVERIFY(peer.Started());
        QRandomGenerator random(13);
        std::vector<double> millis;
        for (int round = 0; round < 100; ++round) {
            auto w = std::make_unique<TForm1>();
            choose(*w, QStringLiteral("1000"));
            w->mSend->SetText(platform::AnsiString(200, 'a'));
            w->bSende->click();
            QVERIFY(platform::waitWhileServing(
                [&] {
                    return w->FSendetGerade && w->lKollision->text() == QStringLiteral("Kollision");
                },
                kWarteMs));
            // A different moment of the frames each round.
            platform::waitWhileServing([] { return false; }, random.bounded(25));
            QVERIFY(w->FSendetGerade);

            const auto start = std::chrono::steady_clock::now();
            w.reset();
            millis.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
            QVERIFY(!Form1);
            QVERIFY2(platform::waitWhileServing(
                         [] { return platform::TThread::RunningCount() == 0; }, kWarteMs),
                     qPrintable(QStringLiteral("round %1").arg(round)));
        }
        QVERIFY(!peer.Ended()); // it was sending all along
        QCOMPARE(FMessages, QStringList());
        std::sort(millis.begin(), millis.end());
        qInfo("closing took %.1f ms at the median, %.1f ms at most", millis[millis.size() / 2],
              millis.back());
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "--stoerer")
        return busyPeer(argc, argv);
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "590000");
    QApplication app(argc, argv);
    TestSchliessen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_schliessen.moc"
