// Check code, frame layout and gathering, bit time.
#include "mTEmpfaenger.h"
#include "mTSender.h"
#include "uUtil.h"

#include <QTest>

#include <stdexcept>

namespace {

// The 20 frame bits as a string of 0 and 1, bit 1 first.
QString bitsVon(const TSender& sender)
{
    QString s;
    // HoleBit counts from 1, so frame bit 1 becomes the string's first character. Any value other
    // than 0 is written as 1.
    for (int k = 1; k <= 20; ++k)
        s += sender.HoleBit(k) != 0 ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// Lays out a frame with the sender and reads it with the receiver.
struct Rahmen
{
    // One byte per frame bit, with bit k at index k - 1. stimmt hands each byte to the receiver
    // exactly as stored, and kippe toggles only its lowest bit.
    std::array<std::uint8_t, 20> bits{};

    Rahmen(std::uint8_t ziel, std::uint8_t quelle, std::uint8_t daten)
    {
        TSender sender;
        sender.SetzeZiel(ziel);
        sender.SetzeQuelle(quelle);
        sender.SetzeDaten(daten);
        // The check code is computed before VerteileBits lays out the bits, so the laid-out bits
        // carry the code for these fields. frameForWFrom3To3 shows the code reads 7 before this
        // call and 15 after it for 3 to 3 "W".
        sender.BerechnePruefcode();
        sender.VerteileBits();
        for (int k = 1; k <= 20; ++k)
            bits[static_cast<std::size_t>(k - 1)] = sender.HoleBit(k);
    }

    // Each call fills a fresh receiver, so a copy of a Rahmen can be flipped and checked without
    // state carried over from earlier checks.
    bool stimmt() const
    {
        TEmpfaenger empfaenger;
        for (int k = 1; k <= 20; ++k)
            empfaenger.SetzeBit(k, bits[static_cast<std::size_t>(k - 1)]);
        empfaenger.SammleBits();
        return empfaenger.PruefcodeStimmt();
    }

    // k counts from 1, like HoleBit and SetzeBit. XOR with 1 turns a stored 0 into 1 and a 1 into
    // 0.
    void kippe(int k) { bits[static_cast<std::size_t>(k - 1)] ^= 1u; }
};

} // namespace

class TestRahmen : public QObject
{
    Q_OBJECT
private slots:
    void crc_data()
    {
        // The input packs the target into the top four bits, the source into the next four and the
        // data byte below them: 7 to 1 with "A" is 0x1741.
        QTest::addColumn<int>("eingabe");
        QTest::addColumn<int>("code");
        QTest::newRow("0 to 0, data 0") << 0x0000 << 0;
        QTest::newRow("3 to 3, A") << 0x3341 << 0;
        QTest::newRow("3 to 3, W") << 0x3357 << 15;
        QTest::newRow("3 to 3, blank") << 0x3320 << 14;
        QTest::newRow("7 to 1, A") << 0x1741 << 13;
        QTest::newRow("7 to 15, a") << 0xF761 << 8;
        QTest::newRow("all ones") << 0xFFFF << 3;
    }
    void crc()
    {
        QFETCH(int, eingabe);
        QFETCH(int, code);
        QCOMPARE(int(Crc4(static_cast<std::uint16_t>(eingabe))), code);
    }

    // Read as a polynomial, every correct frame is divisible by x^4 + x + 1.
    void crcIsTheRemainderOfTheGenerator()
    {
        for (unsigned v = 0; v <= 0xFFFF; ++v) {
            // The 16 input bits are followed by their four-bit code, giving 20 bits. The loop then
            // does long division over GF(2), from bit 19 down to bit 4, by 0x13 (binary 10011, x^4
            // + x + 1) shifted under each set bit. The four bits left over must be zero.
            unsigned r = (v << 4) | Crc4(static_cast<std::uint16_t>(v));
            for (int bit = 19; bit >= 4; --bit)
                if ((r >> bit) & 1u)
                    r ^= 0x13u << (bit - 4);
            QVERIFY2(r == 0, qPrintable(QString::number(v, 16)));
        }
    }

    void frameForWFrom3To3()
    {
        TSender sender;
        // A fresh sender reports 7 before any field is set. The value only becomes the frame's
        // code after BerechnePruefcode.
        QCOMPARE(int(sender.HolePruefcode()), 7);
        sender.SetzeZiel(3);
        sender.SetzeQuelle(3);
        sender.SetzeDaten('W');
        sender.BerechnePruefcode();
        sender.VerteileBits();
        QCOMPARE(int(sender.HolePruefcode()), 15);
        // Read MSB first, the string is 0011 for target 3, 0011 for source 3, 0101 0111 for 'W'
        // (0x57) and 1111 for code 15.
        QCOMPARE(bitsVon(sender), QStringLiteral("00110011010101111111"));
    }

    // Addresses above 15 go out as their low four bits with a matching code.
    void addressesAbove15AreReducedBeforeTheCheckCode_data()
    {
        QTest::addColumn<int>("ziel");
        QTest::addColumn<int>("quelle");
        QTest::newRow("target 19") << 19 << 3;
        QTest::newRow("source 35") << 3 << 35;
        QTest::newRow("both 255") << 255 << 255;
    }
    void addressesAbove15AreReducedBeforeTheCheckCode()
    {
        QFETCH(int, ziel);
        QFETCH(int, quelle);
        Rahmen gross(static_cast<std::uint8_t>(ziel), static_cast<std::uint8_t>(quelle), 'W');
        Rahmen klein(static_cast<std::uint8_t>(ziel & 15), static_cast<std::uint8_t>(quelle & 15),
                     'W');
        // The frame with large addresses must match, bit for bit, the one built from their low
        // four bits. It must also pass the receiver's check.
        QCOMPARE(gross.bits, klein.bits);
        QVERIFY(gross.stimmt());
    }

    void everyFrameRoundTrips()
    {
        // The steps sample targets 0, 5, 10 and 15, and sources 0, 3, 6, 9, 12 and 15, each with
        // all 256 data bytes. Only target and data are read back.
        for (int ziel = 0; ziel < 16; ziel += 5) {
            for (int quelle = 0; quelle < 16; quelle += 3) {
                for (int daten = 0; daten < 256; ++daten) {
                    Rahmen r(static_cast<std::uint8_t>(ziel), static_cast<std::uint8_t>(quelle),
                             static_cast<std::uint8_t>(daten));
                    TEmpfaenger e;
                    for (int k = 1; k <= 20; ++k)
                        e.SetzeBit(k, r.bits[static_cast<std::size_t>(k - 1)]);
                    e.SammleBits();
                    QVERIFY(e.PruefcodeStimmt());
                    QCOMPARE(int(e.HoleZiel()), ziel);
                    QCOMPARE(int(e.HoleDaten()), daten);
                }
            }
        }
    }

    // Every single flipped bit and every burst of up to four bits (first and
    // last flipped, any pattern between) is caught.
    void singleBitErrorsAndShortBurstsAreCaught()
    {
        for (int daten = 0; daten < 256; ++daten) {
            const Rahmen gut(3, 7, static_cast<std::uint8_t>(daten));
            for (int laenge = 1; laenge <= 4; ++laenge) {
                // muster counts the patterns of the inner bits, which are the laenge - 2 bits
                // between the first and the last. Lengths 1 and 2 have none, so there is 1
                // pattern. Length 3 has 2 patterns and length 4 has 4.
                const int muster = laenge <= 2 ? 1 : 1 << (laenge - 2);
                for (int start = 1; start + laenge - 1 <= 20; ++start) {
                    for (int innen = 0; innen < muster; ++innen) {
                        Rahmen r = gut;
                        // The first bit is always flipped, and the last bit too when laenge > 1.
                        // Inner bit i follows bit i of innen: laenge 4 with innen 2 flips start,
                        // start + 2 and start + 3.
                        r.kippe(start);
                        if (laenge > 1)
                            r.kippe(start + laenge - 1);
                        for (int i = 0; i < laenge - 2; ++i)
                            if ((innen >> i) & 1)
                                r.kippe(start + 1 + i);
                        QVERIFY2(!r.stimmt(), qPrintable(QStringLiteral("data %1 burst %2 at %3")
                                                             .arg(daten)
                                                             .arg(laenge)
                                                             .arg(start)));
                    }
                }
            }
        }
    }

    // The generator divides x^15 + 1: two flips 15 places apart go unseen.
    void flipsFifteenApartPass_data()
    {
        QTest::addColumn<int>("erstes");
        for (int k = 1; k <= 5; ++k)
            QTest::addRow("bits %d and %d", k, k + 15) << k;
    }
    void flipsFifteenApartPass()
    {
        QFETCH(int, erstes);
        Rahmen r(3, 3, 'W');
        r.kippe(erstes);
        // Flipping bits k and k + 15 adds x^15 + 1 shifted, which is a multiple of the generator,
        // so the remainder is unchanged. k stops at 5 so that k + 15 stays within bit 20.
        r.kippe(erstes + 15);
        QVERIFY(r.stimmt());
    }

    void anyNonZeroByteIsAOne()
    {
        TEmpfaenger e;
        // Non-zero bytes read as ones. Bits 1 to 4 (0, 0, 2, 255) give target 0011 = 3, and bits 9
        // to 16 (0, 128, 0, 0, 0, 0, 0, 7) give data 0100 0001 = 0x41. Bits 17 to 20 are all zero,
        // giving code 0.
        const std::uint8_t bytes[20] = {0, 0, 2, 255, 0, 0, 9, 1, 0, 128,
                                        0, 0, 0, 0,   0, 7, 0, 0, 0, 0};
        for (int k = 1; k <= 20; ++k)
            e.SetzeBit(k, bytes[k - 1]);
        e.SammleBits();
        QCOMPARE(int(e.HoleZiel()), 3);
        QCOMPARE(int(e.HoleDaten()), 0x41);
        QCOMPARE(int(e.HolePruefcode()), 0);
    }

    void preambleReadsAsACorrectFrameOfZeros()
    {
        TEmpfaenger e;
        // With no bit set, the receiver gathers a frame of zeros. 0 to 0 with data 0 has check
        // code 0 (see crc_data), so the check passes.
        e.SammleBits();
        QVERIFY(e.PruefcodeStimmt());
    }

    void lineHeldOnReadsAsADamagedFrame()
    {
        TEmpfaenger e;
        for (int k = 1; k <= 20; ++k)
            e.SetzeBit(k, 1);
        e.SammleBits();
        // Every field reads all ones, so the code read is 15, but crc_data expects 3 for 0xFFFF.
        QCOMPARE(int(e.HoleDaten()), 255);
        QVERIFY(!e.PruefcodeStimmt());
    }

    void bitzeit_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("ms");
        // The rows expect 1000 / baud rounded to the nearest millisecond, with exact halves going
        // down. 16 bit/s gives 62, 80 gives 12, 400 gives 2 and 2000 gives 0, while 1999 gives 1.
        const int liste[][2] = {{1000, 1}, {500, 2},  {333, 3},  {250, 4},  {200, 5},
                                {167, 6},  {125, 8},  {100, 10}, {63, 16},  {50, 20},
                                {20, 50},  {10, 100}, {16, 62},  {80, 12},  {400, 2},
                                {2000, 0}, {1999, 1}, {5000, 0}, {1, 1000}, {3, 333}};
        for (const auto& z : liste)
            QTest::addRow("%d bit/s", z[0]) << z[0] << z[1];
    }
    void bitzeit()
    {
        QFETCH(int, baud);
        QFETCH(int, ms);
        QCOMPARE(Bitzeit(baud), ms);
    }

    // Typed rates: only those whose bits last as long as the fastest listed
    // rate's (1000 bit/s: 1 ms) or longer.
    void rateSendbar_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<bool>("sendbar");
        // With 1000 bit/s as the fastest rate, a rate is sendable when Bitzeit gives at least 1
        // ms. So 1999 is sendable and 2000 is not. 0, -5 and INT32_MAX are refused as well.
        const int liste[][2] = {{1000, 1}, {1999, 1}, {2000, 0}, {5000, 0},     {1, 1},
                                {0, 0},    {-5, 0},   {10, 1},   {INT32_MAX, 0}};
        for (const auto& z : liste)
            QTest::addRow("%d bit/s", z[0]) << z[0] << (z[1] != 0);
    }
    void rateSendbar()
    {
        QFETCH(int, baud);
        QFETCH(bool, sendbar);
        QCOMPARE(RateSendbar(baud, 1000), sendbar);
    }

    void bitzeitRefusesRatesBelowOne()
    {
        // Rates below 1 have no bit time, so Bitzeit throws std::domain_error rather than
        // returning a value.
        QVERIFY_THROWS_EXCEPTION(std::domain_error, Bitzeit(0));
        QVERIFY_THROWS_EXCEPTION(std::domain_error, Bitzeit(-250));
    }
};

QTEST_APPLESS_MAIN(TestRahmen)
#include "tst_rahmen.moc"
