#include "sound.h"

#include "thread.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

namespace platform {
namespace {

// Touched on the main thread only.
TonePlayer& tonePlayer()
{
    static TonePlayer player;
    return player;
}

// Loud enough to be heard, with headroom for the output's own mixing.
constexpr double kLautstaerke = 0.5;

// Silence after which the output stream is paused, so an idle program keeps
// no audio stream running.
constexpr int kRuheMs = 2000;

// The samples in the output's format, every channel alike.
QByteArray encode(const std::vector<float>& samples, const QAudioFormat& format)
{
    const int channels = std::max(1, format.channelCount());
    const int bytes = format.bytesPerSample();
    QByteArray out(static_cast<qsizetype>(samples.size()) * channels * bytes, Qt::Uninitialized);
    char* p = out.data();
    for (const float s : samples) {
        for (int c = 0; c < channels; ++c) {
            switch (format.sampleFormat()) {
            case QAudioFormat::UInt8: {
                const auto v = static_cast<std::uint8_t>(std::lround(128.0 + s * 127.0));
                std::memcpy(p, &v, 1);
                break;
            }
            case QAudioFormat::Int16: {
                const auto v = static_cast<std::int16_t>(std::lround(s * 32767.0));
                std::memcpy(p, &v, 2);
                break;
            }
            case QAudioFormat::Int32: {
                const auto v = static_cast<std::int32_t>(std::lround(s * 2147483647.0));
                std::memcpy(p, &v, 4);
                break;
            }
            case QAudioFormat::Float:
                std::memcpy(p, &s, 4);
                break;
            default:
                std::memset(p, 0, static_cast<std::size_t>(bytes));
                break;
            }
            p += bytes;
        }
    }
    return out;
}

// Silence for the output's format (unsigned 8-bit silence is the middle).
void silence(char* data, qint64 size, const QAudioFormat& format)
{
    std::memset(data, format.sampleFormat() == QAudioFormat::UInt8 ? 0x80 : 0,
                static_cast<std::size_t>(size));
}

// Drops the messages that the calling thread gives while it lives; those of
// other threads pass on. Finding no sound system is no news worth a line.
class Verschwiegen
{
public:
    Verschwiegen()
    {
        sThread.store(std::this_thread::get_id());
        sVorher.store(qInstallMessageHandler(&Verschwiegen::handler));
    }
    ~Verschwiegen() { qInstallMessageHandler(sVorher.load()); }
    Verschwiegen(const Verschwiegen&) = delete;
    Verschwiegen& operator=(const Verschwiegen&) = delete;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Other threads may log meanwhile: both read atomically.
        const QtMessageHandler vorher = sVorher.load();
        if (std::this_thread::get_id() != sThread.load() && vorher != nullptr)
            vorher(type, context, text);
    }
    static inline std::atomic<std::thread::id> sThread;
    static inline std::atomic<QtMessageHandler> sVorher{nullptr};
};

// The sound output, opened at the first tone and kept for the program's run.
// Lives on the main thread.
class Tonausgabe : public QObject
{
public:
    explicit Tonausgabe(QObject* parent) : QObject(parent)
    {
        QAudioDevice device;
        {
            Verschwiegen still;
            device = QMediaDevices::defaultAudioOutput();
        }
        if (device.isNull())
            return; // no sound device: silent from now on
        QAudioFormat format;
        format.setSampleRate(48000);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        FQuelle = new ToneSource(format, this);
        FSenke = new QAudioSink(device, format, this);
        // A short buffer, so that the tone is heard close to the collision it
        // marks, but several of the output's 20 ms reads long: a buffer
        // shorter than two reads can stop it pulling before it plays at all.
        FSenke->setBufferSize(format.bytesForDuration(80000));
        FRuhe.setSingleShot(true);
        FRuhe.setInterval(kRuheMs);
        connect(&FRuhe, &QTimer::timeout, this, [this] {
            if (FSenke->state() == QAudio::ActiveState || FSenke->state() == QAudio::IdleState)
                FSenke->suspend();
        });
    }

    void spiele(unsigned frequency, unsigned ms)
    {
        if (FSenke == nullptr)
            return;
        FQuelle->request(frequency, ms);
        // Started once; an output that fails or is lost later stays silent.
        if (!FGestartet) {
            FGestartet = true;
            FSenke->start(FQuelle);
        } else if (FSenke->state() == QAudio::SuspendedState) {
            FSenke->resume();
        }
        FRuhe.start();
    }

private:
    ToneSource* FQuelle = nullptr;
    QAudioSink* FSenke = nullptr;
    QTimer FRuhe;
    bool FGestartet = false;
};

void spiele(unsigned frequency, unsigned ms)
{
    if (const TonePlayer& player = tonePlayer()) {
        player(frequency, ms);
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    // One output for the application's run; a new application gets a new one.
    static QPointer<Tonausgabe> ausgabe;
    if (ausgabe.isNull())
        ausgabe = new Tonausgabe(app);
    ausgabe->spiele(frequency, ms);
}

} // namespace

void Beep(unsigned frequency, unsigned ms)
{
    if (isMainThread()) {
        spiele(frequency, ms);
        return;
    }
    Queue([frequency, ms] { spiele(frequency, ms); });
    Sleep(static_cast<int>(ms));
}

void setTonePlayer(TonePlayer player)
{
    tonePlayer() = std::move(player);
}

std::vector<float> toneSamples(unsigned frequency, unsigned ms, int sampleRate)
{
    if (frequency == 0 || sampleRate <= 0 || 2.0 * frequency >= sampleRate)
        return {};
    const double periods =
        std::max<double>(kMinPeriods, std::ceil(frequency * static_cast<double>(ms) / 1000.0));
    const auto count = static_cast<std::size_t>(std::lround(periods * sampleRate / frequency));
    std::vector<float> samples(count);
    const double schritt = 2.0 * std::numbers::pi * frequency / sampleRate;
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(kLautstaerke * std::sin(schritt * static_cast<double>(i)));
    return samples;
}

ToneSource::ToneSource(const QAudioFormat& format, QObject* parent)
    : QIODevice(parent), FFormat(format)
{
    // Unbuffered: a read takes no more of the tone than it asks for.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void ToneSource::request(unsigned frequency, unsigned ms)
{
    if (playing())
        return;
    FTone = encode(toneSamples(frequency, ms, FFormat.sampleRate()), FFormat);
    FPosition = 0;
}

qint64 ToneSource::bytesAvailable() const
{
    // Never at an end: silence follows every tone.
    return std::max<qint64>(FFormat.bytesForDuration(100000), QIODevice::bytesAvailable());
}

qint64 ToneSource::readData(char* data, qint64 maxSize)
{
    const int frame = std::max(1, FFormat.bytesPerFrame());
    const qint64 size = maxSize - maxSize % frame;
    const qint64 tone = std::min<qint64>(size, FTone.size() - FPosition);
    if (tone > 0) {
        std::memcpy(data, FTone.constData() + FPosition, static_cast<std::size_t>(tone));
        FPosition += tone;
    }
    const qint64 rest = size - std::max<qint64>(tone, 0);
    if (rest > 0)
        silence(data + (size - rest), rest, FFormat);
    return size;
}

qint64 ToneSource::writeData(const char* /*data*/, qint64 /*maxSize*/)
{
    return -1;
}

} // namespace platform
