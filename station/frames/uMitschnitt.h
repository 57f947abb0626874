#pragma once
// What this station's own workers saw on the line, for the line picture: the
// receiver's reads of every frame and the sender's collisions. The workers
// write an entry per frame or collision; the picture fetches what is new.
// Each side holds the lock only to copy an entry, and the logs keep a bounded
// number of the newest entries, so a picture that never looks costs nothing
// but that memory.

#include "uRahmenleser.h"

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace station {

// One frame as the receiver read it.
struct Empfangslesung
{
    Zeit start = 0;                  // when it saw the level that it took for the start bit
    Zeit bitzeit = 0;                // T of that frame, in nanoseconds
    std::array<Zeit, 20> lesezeit{}; // when it read each bit
    std::array<bool, 20> pegel{};    // what each read gave
};

// A bit that the line carried other than the sender drove it.
struct Kollisionsmeldung
{
    Zeit zeit = 0;  // when the sender drove the bit
    Zeit dauer = 0; // how long it held it
    bool gesendet = false;
};

// A bounded log: entries are numbered from 0 on as they are written; the
// oldest give way once it holds kapazitaet.
template <class T> class Protokoll
{
public:
    explicit Protokoll(std::size_t kapazitaet) : FKapazitaet(kapazitaet) {}

    void Schreibe(const T& eintrag)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (FEintraege.size() == FKapazitaet)
            FEintraege.pop_front();
        FEintraege.push_back(eintrag);
        ++FNaechste;
    }

    // Appends the entries from number ab on that are still held; returns the
    // number of the next entry to be written.
    std::uint64_t Lies(std::uint64_t ab, std::vector<T>& aus) const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        const std::uint64_t erste = FNaechste - FEintraege.size();
        for (std::uint64_t n = std::max(ab, erste); n < FNaechste; ++n)
            aus.push_back(FEintraege[static_cast<std::size_t>(n - erste)]);
        return FNaechste;
    }

private:
    mutable std::mutex FMutex;
    std::deque<T> FEintraege;
    std::uint64_t FNaechste = 0;
    const std::size_t FKapazitaet;
};

// A station's logs, shared by its window and its workers.
struct Mitschnitt
{
    // Some 90 s of frames at 1000 bit/s, and of collisions in every other bit.
    Protokoll<Empfangslesung> empfang{4096};
    Protokoll<Kollisionsmeldung> kollisionen{65536};
};

} // namespace station
