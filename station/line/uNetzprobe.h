#pragma once
// The plain types that travel between the network unit and the checks,
// clock mapping and line record: one received sample and the reasons a
// sample is dropped. Nothing here knows about the network library.

#include "uAufzeichnung.h"

#include <cstdint>
#include <string>
#include <vector>

namespace station {

// An instant on the sender's clock, its level from then on.
struct Netzflanke
{
    Zeit zeit;
    bool pegel;
};

// One received sample, as the network unit hands it over.
struct Netzprobe
{
    std::uint64_t station = 0; // random id of the sending station instance, never 0
    std::uint32_t folge = 0;   // sequence number per station, counts up by one per sample
    Zeit gesendet = 0;         // sender's unslewed clock when the sample left
    std::int32_t baud = 0;     // sender's rate, bit/s (1..2000)
    std::string herkunft;      // host name (and address) of the sender, shown in the frame list
    std::vector<Netzflanke> flanken; // ascending instants; may be empty (heartbeat)
    // Noise only: the station whose unslewed clock the instants and
    // gesendet are on, so that every PC lays the noise where the class
    // window did against that station's frames; 0: the noise source's own.
    std::uint64_t anker = 0;
};

// Why a sample was dropped (Keiner: it was not). Station to Flut: the sample
// itself (uNetzpruefung.h); Fremd: its station id belongs to another writer,
// or its writer has another id; Voll: no slot is free for a station not
// heard yet (or too many writers are known); Spaet: it came so late that its
// changes would lie before the readers' horizon by more than it may be moved
// later; Zweitquelle: noise from a writer other than the line's noise source.
enum class Netzfehler
{
    Keiner,
    Station,
    Groesse,
    Zeit,
    Rate,
    Folge,
    Flut,
    Fremd,
    Voll,
    Spaet,
    Zweitquelle
};
constexpr int kNetzfehlerArten = 11;

} // namespace station
