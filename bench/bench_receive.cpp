// Receiving into a full memo: a station sends to itself at 1000 bit/s while
// its receive memo already holds 1 KB and then 1 MB of text, and the cost of
// one append is timed at both sizes. The receiver has 1.5 bit times (1.5 ms
// here) between frames for the hand-over and the append, so an append whose
// cost grows with the memo would lose characters. Prints figures only.
//
// Run headless: QT_QPA_PLATFORM=offscreen ./build/bench/bench_receive

#include "platform/ansi.h"
#include "platform/memo.h"
#include "platform/thread.h"
#include "mTEmpfaenger.h"
#include "mTNetzHW.h"
#include "mTSender.h"
#include "uBitlauf.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <vector>

using platform::AnsiString;

namespace {

AnsiString filler(std::size_t bytes, bool lines)
{
    AnsiString text;
    text.reserve(bytes + 80);
    while (text.size() < bytes) {
        text += "Der schnelle braune Fuchs springt ueber den faulen Hund. 0123456";
        if (lines)
            text += "\r\n";
    }
    text.resize(bytes);
    return text;
}

// Characters of the sent text missing from the received one: the sent text's
// length less the longest common subsequence.
std::size_t lost(const AnsiString& sent, const AnsiString& received)
{
    std::vector<std::size_t> row(received.size() + 1, 0);
    for (char s : sent) {
        std::size_t diagonal = 0;
        for (std::size_t j = 1; j <= received.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = s == received[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = up;
        }
    }
    return sent.size() - row.back();
}

// Microseconds per append of a one-character piece to a memo that holds the text.
double microsPerAppend(const AnsiString& start, int appends)
{
    platform::TMemo memo;
    memo.resize(545, 89);
    memo.show();
    memo.SetText(start);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < appends; ++i) {
        HaengeAn(memo, i % 40 == 39 ? AnsiString("\r") : i % 40 == 0 && i > 0 ? AnsiString("\n") : AnsiString("x"));
        QCoreApplication::processEvents(); // the memo repaints as it would in the window
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0 / appends;
}

// The same, the old way: read the whole text, extend it, write it back.
double microsPerRewrite(const AnsiString& start, int appends)
{
    platform::TMemo memo;
    memo.resize(545, 89);
    memo.show();
    memo.SetText(start);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < appends; ++i) {
        memo.SetText(memo.Text() + "x");
        QCoreApplication::processEvents();
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0 / appends;
}

struct Received
{
    std::size_t lostChars;
    std::size_t damaged;
};

// One station sends the text to itself at 1000 bit/s into a memo preloaded
// with the filler.
Received sendToSelf(const AnsiString& preload, const AnsiString& text)
{
    TForm1 window;
    window.show();
    const int index = window.cbBaud->findText(QStringLiteral("1000"));
    window.cbBaud->setCurrentIndex(index);
    emit window.cbBaud->activated(index);
    // The receiver takes the new rate from its next frame on: a preamble
    // alone lets it finish the cycle it began at the old rate, which reads
    // for 22.5 of the old bit times (90 ms), longer than the preamble lasts.
    window.mSend->SetText("");
    window.bSende->click();
    platform::waitWhileServing([&] { return window.FSender == nullptr; }, 600000);
    platform::waitWhileServing([] { return false; }, 300);

    window.mEmpf->SetText(preload);
    window.mSend->SetText(text);
    window.bSende->click();
    platform::waitWhileServing([&] { return window.FSender == nullptr; }, 600000);
    platform::waitWhileServing([] { return false; }, 200); // the last frame's hand-over

    const AnsiString all = window.mEmpf->Text();
    const AnsiString tail = all.size() >= preload.size() ? all.substr(preload.size()) : AnsiString();
    Received result{};
    result.damaged = static_cast<std::size_t>(std::count(tail.begin(), tail.end(), '~'));
    AnsiString clean;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (tail[i] == '~')
            continue;
        clean += tail[i];
    }
    result.lostChars = lost(text, clean);
    return result;
}

// The same without the window: the core's receiver collects into a string,
// for telling the window's share of any loss from the line's and the machine's.
Received sendToSelfBare(const AnsiString& text)
{
    auto* net = new TNetzHW;
    net->Oeffne(1);
    AnsiString received;
    bool receiverEnded = false;
    bool senderEnded = false;
    auto* receiver = new TEmpfaenger;
    receiver->SetzeBaud(1000);
    receiver->SetzeEigeneAdresse(3);
    receiver->SetzeNetz(net);
    receiver->OnEmpfang = [&] { received += platform::memotext::beforeNul(receiver->HoleText()); };
    receiver->OnTerminate = [&] { receiverEnded = true; };
    receiver->Start();
    auto* sender = new TSender;
    sender->SetzeBaud(1000);
    sender->SetzeZiel(3);
    sender->SetzeQuelle(3);
    sender->SetzeNetz(net);
    sender->SetzeText(text);
    sender->OnTerminate = [&] { senderEnded = true; };
    sender->Start();
    platform::waitWhileServing([&] { return senderEnded; }, 600000);
    platform::waitWhileServing([] { return false; }, 200);
    receiver->Abort();
    if (platform::waitWhileServing([&] { return receiverEnded; }, 10000))
        delete net;

    Received result{};
    result.damaged = static_cast<std::size_t>(std::count(received.begin(), received.end(), '~'));
    AnsiString clean;
    for (char c : received) {
        if (c != '~')
            clean += c;
    }
    result.lostChars = lost(text, clean);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qputenv("BITLAUF_COM1", QStringLiteral("sim:bench-receive-%1").arg(QCoreApplication::applicationPid()).toUtf8());
    QApplication::setApplicationName(QStringLiteral("Bitlauf"));

    const AnsiString kilobyte = filler(1024, true);
    const AnsiString megabyte = filler(1024 * 1024, true);
    const AnsiString megabyteOneLine = filler(1024 * 1024, false);

    std::printf("time per append of one received piece (HaengeAn):\n");
    const double small = microsPerAppend(kilobyte, 2000);
    const double large = microsPerAppend(megabyte, 2000);
    const double oneLine = microsPerAppend(megabyteOneLine, 200);
    std::printf("  memo holding 1 KB:                 %9.1f us\n", small);
    std::printf("  memo holding 1 MB (lines of 64):   %9.1f us  (%.2f x the 1 KB figure)\n", large, large / small);
    std::printf("  memo holding 1 MB in one line:     %9.1f us\n", oneLine);
    std::printf("  for comparison, whole-text rewrite at 1 MB: %9.1f us\n", microsPerRewrite(megabyte, 20));
    std::printf("  budget between frames at 1000 bit/s: 1500 us (hand-over included)\n");

    const AnsiString text = filler(300, false);
    std::printf("sending %zu characters to itself at 1000 bit/s:\n", text.size());
    // Three runs each: on a busy machine the figures scatter widely.
    const auto runs = [&](const char* name, const auto& transfer) {
        std::printf("  %-46s", name);
        for (int run = 0; run < 3; ++run) {
            const Received r = transfer();
            std::printf("  %3zu lost %3zu damaged", r.lostChars, r.damaged);
        }
        std::printf("\n");
    };
    runs("no window, receiver collecting into a string:", [&] { return sendToSelfBare(text); });
    runs("window, memo holding 1 KB:", [&] { return sendToSelf(kilobyte, text); });
    runs("window, memo holding 1 MB:", [&] { return sendToSelf(megabyte, text); });
    station::entferneBus("bench-receive-" + std::to_string(QCoreApplication::applicationPid()));
    return 0;
}
