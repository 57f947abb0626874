#pragma once
// Short tones through the sound system.
//
// The sound output is opened once, on the main thread, at the first tone, and
// fed from a generated buffer. Without a sound device tones are silent and
// nothing is reported. On Windows the system's tone call plays them instead
// (sound_win.cpp), and there is no sample output.

#include <cstdint>
#include <functional>
#include <vector>

#ifndef _WIN32
#include <QAudioFormat>
#include <QIODevice>
#endif

namespace platform {

// A short tone. Called on a worker, the worker is held up for ms like the
// blocking tone it stands for while the tone is played on the main thread.
void Beep(unsigned frequency, unsigned ms);

// Replaces the sound system, for tests: the player receives every tone asked
// for, on the main thread. An empty player restores the sound system.
using TonePlayer = std::function<void(unsigned frequency, unsigned ms)>;
void setTonePlayer(TonePlayer player);

#ifndef _WIN32

// One tone as mono samples from -1 to 1: a sine of the frequency in whole
// periods, as long as asked but at least kMinPeriods periods, so that even a
// tone of 1 ms is heard as a pitch and not as a bare crack. Empty when the
// frequency is 0 or not below half the sample rate.
inline constexpr int kMinPeriods = 5;
std::vector<float> toneSamples(unsigned frequency, unsigned ms, int sampleRate);

// What a sound output reads: the tone last asked for, then silence, without
// end. A request while a tone still plays is dropped, so a burst of requests
// is a burst of short tones and never a queue that plays on after it.
class ToneSource : public QIODevice
{
public:
    explicit ToneSource(const QAudioFormat& format, QObject* parent = nullptr);

    // Starts the tone with the next read, unless one is still being read.
    void request(unsigned frequency, unsigned ms);
    // True while part of a tone is still to be read.
    bool playing() const { return FPosition < FTone.size(); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QAudioFormat FFormat;
    QByteArray FTone;        // in FFormat
    qsizetype FPosition = 0; // next byte of FTone to read
};

#endif

} // namespace platform
