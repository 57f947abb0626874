// The frame's check code and its decoding, against a reference that divides
// polynomials over GF(2) bit by bit: the receiver's gathering and check of
// any 20 line reads, the sender's layout of any character and addresses, and
// that a frame laid out by the one is read back whole by the other.

#include "pruefe.h"
#include "mTEmpfaenger.h"
#include "mTSender.h"
#include "uUtil.h"

#include <algorithm>
#include <iterator>

namespace {

// A frame as a number in wire order: bit 1 is its bit 19.
std::uint32_t alsZahl(const std::uint8_t (&bits)[20])
{
    std::uint32_t zahl = 0;
    for (const std::uint8_t b : bits)
        zahl = (zahl << 1) | (b != 0 ? 1u : 0u);
    return zahl;
}

// Whether a frame, read as a polynomial, is a multiple of the generator.
bool teilbar(std::uint32_t rahmen)
{
    for (int bit = 19; bit >= 4; --bit) {
        if ((rahmen >> bit) & 1u)
            rahmen ^= 0x13u << (bit - 4);
    }
    return rahmen == 0;
}

void lies(TEmpfaenger& empfaenger, const std::uint8_t (&bits)[20])
{
    for (int k = 1; k <= 20; ++k)
        empfaenger.SetzeBit(k, bits[k - 1]);
    empfaenger.SammleBits();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Eingabe eingabe(data, size);
    // Never started: their threads do not run.
    TEmpfaenger empfaenger;
    TSender sender;

    // Any 20 reads of the line; a byte that is not 0 is a 1.
    std::uint8_t gelesen[20];
    for (std::uint8_t& b : gelesen)
        b = eingabe.byte();
    lies(empfaenger, gelesen);
    const std::uint32_t rahmen = alsZahl(gelesen);
    PRUEFE(empfaenger.HoleZiel() == (rahmen >> 16));
    PRUEFE(empfaenger.HoleDaten() == ((rahmen >> 4) & 0xFF));
    PRUEFE(empfaenger.HolePruefcode() == (rahmen & 0xF));
    PRUEFE(empfaenger.PruefcodeStimmt() == (referenzCrc(rahmen >> 4) == (rahmen & 0xF)));
    PRUEFE(empfaenger.PruefcodeStimmt() == teilbar(rahmen));

    const auto pruefwert = eingabe.zahl<std::uint16_t>();
    PRUEFE(Crc4(pruefwert) == referenzCrc(pruefwert));

    // Any character from any addresses: only their low four bits travel.
    const std::uint8_t ziel = eingabe.byte();
    const std::uint8_t quelle = eingabe.byte();
    const std::uint8_t daten = eingabe.byte();
    sender.SetzeZiel(ziel);
    sender.SetzeQuelle(quelle);
    sender.SetzeDaten(daten);
    sender.BerechnePruefcode();
    sender.VerteileBits();
    std::uint8_t gesendet[20];
    for (int k = 1; k <= 20; ++k) {
        gesendet[k - 1] = sender.HoleBit(k);
        PRUEFE(gesendet[k - 1] <= 1);
    }
    const std::uint32_t erwartet =
        ((ziel & 0xFu) << 16) | ((quelle & 0xFu) << 12) | (daten << 4u) |
        referenzCrc(((ziel & 0xFu) << 12) | ((quelle & 0xFu) << 8) | daten);
    PRUEFE(alsZahl(gesendet) == erwartet);
    PRUEFE(sender.HolePruefcode() == (erwartet & 0xF));

    lies(empfaenger, gesendet);
    PRUEFE(empfaenger.PruefcodeStimmt());
    PRUEFE(empfaenger.HoleZiel() == (ziel & 0xF));
    PRUEFE(empfaenger.HoleDaten() == daten);

    // A flipped bit, or a burst of up to four, never passes the check.
    const int erstes = eingabe.byte() % 20;
    const int laenge = 1 + eingabe.byte() % 4;
    const std::uint8_t muster = eingabe.byte();
    if (erstes + laenge <= 20) {
        std::uint8_t gestoert[20];
        std::copy(std::begin(gesendet), std::end(gesendet), std::begin(gestoert));
        for (int i = 0; i < laenge; ++i) {
            const bool kippen = i == 0 || i == laenge - 1 || ((muster >> i) & 1u);
            if (kippen)
                gestoert[erstes + i] ^= 1u;
        }
        lies(empfaenger, gestoert);
        PRUEFE(!empfaenger.PruefcodeStimmt());
    }
    return 0;
}
