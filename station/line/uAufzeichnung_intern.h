#pragma once
// The layout of a virtual bus's shared memory, and what each system does for
// it: mapping the object, knowing a station's process, sleeping on a word in
// it. The record's logic (uAufzeichnung.cpp) and one system's side
// (uAufzeichnung_posix.cpp or uAufzeichnung_win.cpp, chosen by the build) meet
// here; nothing outside the line's room includes it.

#include "uAufzeichnung.h"

#include <cstdint>
#include <string>

namespace station {

constexpr int kSlots = 64;
// A power of two. Changes only are entered, so at 1000 bit/s a slot fills at
// most 1000 entries a second: eight seconds of record.
constexpr std::uint64_t kRing = 8192;
// Entries within this distance of being overwritten are not read.
constexpr std::uint64_t kRingRand = 256;
// The owner of a private record's slot that a remote station writes.
constexpr std::int32_t kFremd = -2;

// An entry: (instant << 1) | level.
struct SlotSpeicher
{
    std::int32_t pid; // owner; 0 free, -1 being claimed or freed, kFremd remote
    std::int32_t reserve;
    std::uint64_t startzeit; // owner process's start, to tell a reused id
    std::uint64_t kopf;      // entries written so far
    std::uint64_t ring[kRing];
};

// What the head of the object says of its layout. The creator writes the
// version, then the magic number; a station that finds other values joins
// no bus there.
constexpr std::uint32_t kMagie = 0x6E694C42; // "BLin"
constexpr std::uint32_t kVersion = 2;

struct BusSpeicher
{
    std::uint32_t magie;
    std::uint32_t version;
    std::uint32_t wechsel;  // bumped after every entry; idle readers sleep on it
    std::uint32_t wartende; // readers sleeping on wechsel
    std::uint32_t weck;     // bumped to cut every wait short
    std::uint32_t benutzt;  // 1 + the highest slot ever claimed
    std::uint32_t reserve;
    SlotSpeicher slot[kSlots];
#ifdef _WIN32
    // Sleepers on wechsel and on weck, of all processes: a wake releases the
    // word's named semaphore once for each (see wortSchlafe).
    std::uint32_t schlaefer[2];
#endif
};

// A new object gets this layout's head; an existing one must carry it (its
// creator may still be writing it). False for another layout.
bool kopfStimmt(BusSpeicher* s, bool neu);
// objekt, then "-" and the name with every character outside [A-Za-z0-9_-]
// written as %XX; objekt alone for the empty name.
std::string mitName(std::string objekt, const std::string& name);

// --- Each system's side ------------------------------------------------------

// This process as a station knows it: its id and its start, which together
// tell a reused id apart.
std::int32_t eigenePid();
std::uint64_t eigenerStart();
// Whether the process that owned a slot is gone (or a zombie, or its id now
// belongs to another process).
bool istTot(std::int32_t pid, std::uint64_t startzeit);
// Opens the named object, creating it for this user alone when there is
// none yet, and maps it once its creator has written its head. Returns 0, an
// error of the system, kBusFremd or kBusAnderesFormat.
int bildeAb(const std::string& objekt, BusSpeicher*& speicher);
void gibFrei(BusSpeicher* speicher);

} // namespace station
