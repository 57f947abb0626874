// Tones on Windows: the system's tone call, which holds its caller for the
// tone's length, as the blocking tone the programs expect does.
#include "sound.h"

#include "thread.h"

#include <windows.h>

#include <atomic>

namespace platform {
namespace {

// Touched on the main thread only.
TonePlayer& tonePlayer()
{
    static TonePlayer player;
    return player;
}

// Whether a test's player is set, for workers to look at.
std::atomic<bool> gPlayer{false};

void spiele(unsigned frequency, unsigned ms)
{
    if (const TonePlayer& player = tonePlayer())
        player(frequency, ms);
}

// The range the system's tone call accepts.
constexpr unsigned kTiefster = 37;
constexpr unsigned kHoechster = 32767;

} // namespace

void Beep(unsigned frequency, unsigned ms)
{
    if (gPlayer.load()) {
        if (isMainThread()) {
            spiele(frequency, ms);
            return;
        }
        Queue([frequency, ms] { spiele(frequency, ms); });
        Sleep(static_cast<int>(ms));
        return;
    }
    if (frequency < kTiefster || frequency > kHoechster) {
        // Silent, but as long as a tone would have been.
        if (!isMainThread())
            Sleep(static_cast<int>(ms));
        return;
    }
    ::Beep(frequency, ms);
}

void setTonePlayer(TonePlayer player)
{
    gPlayer.store(static_cast<bool>(player));
    tonePlayer() = std::move(player);
}

} // namespace platform
