// Short tones: the samples, the source that never queues, and the way a tone
// takes to its player.
#include "platform/sound.h"
#include "platform/thread.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

using namespace platform;

namespace {

#ifndef _WIN32
QAudioFormat mono16(int rate)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Samples of a 16-bit mono read.
std::vector<std::int16_t> lies(ToneSource& source, qint64 bytes)
{
    QByteArray raw = source.read(bytes);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(raw.size() / 2));
    std::memcpy(samples.data(), raw.constData(), samples.size() * 2);
    return samples;
}

qsizetype laut(const std::vector<std::int16_t>& samples)
{
    return std::count_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
}
#endif

QStringList gMeldungen;

void fange(QtMsgType, const QMessageLogContext&, const QString& text)
{
    gMeldungen.append(text);
}

} // namespace

class TestSound : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { setTonePlayer({}); }

    // The samples and the source exist where tones go through a sample
    // output; Windows plays them with its tone call.
#ifndef _WIN32

    void samples_data()
    {
        QTest::addColumn<unsigned>("frequency");
        QTest::addColumn<unsigned>("ms");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("periods");
        QTest::newRow("1 ms is still five periods") << 500u << 1u << 48000 << 5;
        QTest::newRow("as long as asked") << 500u << 100u << 48000 << 50;
        QTest::newRow("rounded up to whole periods") << 440u << 20u << 44100 << 9;
        QTest::newRow("no frequency") << 0u << 10u << 48000 << 0;
        QTest::newRow("at half the rate") << 24000u << 10u << 48000 << 0;
    }

    void samples()
    {
        QFETCH(unsigned, frequency);
        QFETCH(unsigned, ms);
        QFETCH(int, rate);
        QFETCH(int, periods);
        const std::vector<float> s = toneSamples(frequency, ms, rate);
        if (periods == 0) {
            QVERIFY(s.empty());
            return;
        }
        QCOMPARE(static_cast<double>(s.size()), std::round(periods * double(rate) / frequency));
        QCOMPARE(s.front(), 0.0f);
        const float peak = *std::max_element(s.begin(), s.end());
        QVERIFY(peak > 0.45f && peak <= 0.5f);
        // A sine of that many periods crosses zero upwards once a period.
        int upwards = 0;
        for (std::size_t i = 1; i < s.size(); ++i)
            upwards += s[i - 1] < 0 && s[i] >= 0 ? 1 : 0;
        QCOMPARE(upwards, periods - 1); // the last period's end is the next tone's start
    }

    // A burst of requests gives one tone per tone length, never a queue: what
    // was asked for while a tone played is gone when it ends.
    void aBurstDoesNotQueue()
    {
        ToneSource source(mono16(48000));
        const qint64 tone = 480 * 2;           // 5 periods of 500 Hz
        QCOMPARE(laut(lies(source, 4800)), 0); // silence before any request

        source.request(500, 1);
        QVERIFY(source.playing());
        auto first = lies(source, 200);
        for (int i = 0; i < 20; ++i)
            source.request(500, 1);
        auto rest = lies(source, 48000);
        first.insert(first.end(), rest.begin(), rest.end());
        QCOMPARE(first.size(), std::size_t(24100)); // silence follows without end
        QVERIFY(!source.playing());
        const auto letzter =
            std::find_if(first.rbegin(), first.rend(), [](std::int16_t s) { return s != 0; });
        QVERIFY(static_cast<qint64>(first.rend() - letzter) <= tone / 2);
        QVERIFY(laut(first) > 400);

        source.request(500, 1); // after the tone: a tone again
        QVERIFY(laut(lies(source, tone)) > 400);
    }

#endif

    // Every tone reaches the player on the main thread, from the main thread
    // and from a worker alike.
    void tonesReachThePlayerOnTheMainThread()
    {
        std::vector<std::pair<unsigned, unsigned>> gehoert;
        const auto main = std::this_thread::get_id();
        setTonePlayer([&](unsigned f, unsigned ms) {
            QCOMPARE(std::this_thread::get_id(), main);
            gehoert.emplace_back(f, ms);
        });
        Beep(500, 1);
        std::thread worker([] { Beep(700, 2); });
        worker.join();
        QVERIFY(waitWhileServing([&] { return gehoert.size() == 2; }, 10000));
        QCOMPARE(gehoert, (std::vector<std::pair<unsigned, unsigned>>{{500, 1}, {700, 2}}));
    }

    // Without a sound system (the test points the client at none) a tone is
    // silent and says nothing, the first one that looks for a device included.
    void noSoundDeviceIsSilent()
    {
        gMeldungen.clear();
        const QtMessageHandler vorher = qInstallMessageHandler(&fange);
        Beep(500, 1);
        Beep(500, 1);
        QCoreApplication::processEvents();
        qInstallMessageHandler(vorher);
        QCOMPARE(gMeldungen, QStringList());
    }
};

int main(int argc, char** argv)
{
    // No sound system for this process, whatever the machine has.
    qputenv("PULSE_SERVER", "unix:/nonexistent/bitlauf-test");
    QApplication app(argc, argv);
    TestSound test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sound.moc"
