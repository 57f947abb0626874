/*
 * Table-driven tests of the integer conversions. StrToInt accepts an optional run of spaces, an
 * optional sign and then decimal digits or hex after "$", "x" or "0x". Anything else, or a value
 * outside 32 bits, throws EConvertError with a message that quotes the text. tryParseInteger
 * checks bounds chosen by the caller and returns nothing instead of throwing. Further tests cover
 * the 64-bit limits, the English message and IntToStr.
 */
#include "platform/convert.h"

#include <QTest>

using namespace platform;

class TestConvert : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test function. Without it, the English language set by
    // englishMessageNamesWholeText would leak into later tests that expect German messages.
    void cleanup() { setMessageLanguage(MessageLanguage::German); }

    void int32_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("decimal") << QByteArray("123") << true << 123LL;
        QTest::newRow("leading zeros") << QByteArray("0012") << true << 12LL;
        // Only spaces may lead, and only before the sign: trailing blanks, a blank after the sign
        // and a tab all fail.
        QTest::newRow("leading blanks") << QByteArray("   7") << true << 7LL;
        QTest::newRow("plus") << QByteArray("+5") << true << 5LL;
        QTest::newRow("minus") << QByteArray("-2") << true << -2LL;
        QTest::newRow("blanks then sign") << QByteArray("  -9") << true << -9LL;
        QTest::newRow("dollar hex") << QByteArray("$1f") << true << 31LL;
        QTest::newRow("x hex") << QByteArray("xFF") << true << 255LL;
        QTest::newRow("0x hex") << QByteArray("0x10") << true << 16LL;
        // The sign comes before the hex prefix: "-$10" is -16.
        QTest::newRow("negative hex") << QByteArray("-$10") << true << -16LL;
        QTest::newRow("max") << QByteArray("2147483647") << true << 2147483647LL;
        QTest::newRow("min") << QByteArray("-2147483648") << true << -2147483648LL;
        // Hex is range-checked like decimal: $7FFFFFFF is 2147483647, but $80000000 is an error
        // rather than wrapping to a negative value.
        QTest::newRow("hex max") << QByteArray("$7FFFFFFF") << true << 2147483647LL;
        QTest::newRow("empty") << QByteArray("") << false << 0LL;
        QTest::newRow("blank only") << QByteArray(" ") << false << 0LL;
        QTest::newRow("trailing blank") << QByteArray("12 ") << false << 0LL;
        QTest::newRow("sign only") << QByteArray("-") << false << 0LL;
        QTest::newRow("blank after sign") << QByteArray("- 1") << false << 0LL;
        QTest::newRow("letter") << QByteArray("1a") << false << 0LL;
        QTest::newRow("dollar alone") << QByteArray("$") << false << 0LL;
        QTest::newRow("0x alone") << QByteArray("0x") << false << 0LL;
        QTest::newRow("bad hex digit") << QByteArray("$1g") << false << 0LL;
        // One past either 32-bit limit throws instead of wrapping.
        QTest::newRow("above max") << QByteArray("2147483648") << false << 0LL;
        QTest::newRow("below min") << QByteArray("-2147483649") << false << 0LL;
        QTest::newRow("hex above max") << QByteArray("$80000000") << false << 0LL;
        QTest::newRow("tab is no blank") << QByteArray("\t1") << false << 0LL;
    }

    void int32()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        const std::string s = text.toStdString();
        // A failing row must throw, and the message quotes the text unchanged, e.g. "'12 ' ist
        // kein gültiger Integerwert".
        if (ok) {
            QCOMPARE(StrToInt(s), value);
        } else {
            try {
                StrToInt(s);
                QFAIL("no conversion error");
            } catch (const EConvertError& e) {
                QCOMPARE(e.Message(), QStringLiteral("'%1' ist kein gültiger Integerwert")
                                          .arg(QString::fromLatin1(text)));
            }
        }
    }

    // The range is the caller's: it need not contain 0.
    void range_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("min");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("negative below 0") << QByteArray("-5") << 0LL << 100LL << false << 0LL;
        // "-0" parses to 0, so it fits a range that starts at 0.
        QTest::newRow("minus zero at 0") << QByteArray("-0") << 0LL << 100LL << true << 0LL;
        QTest::newRow("below a positive min") << QByteArray("5") << 10LL << 20LL << false << 0LL;
        QTest::newRow("positive min") << QByteArray("10") << 10LL << 20LL << true << 10LL;
        QTest::newRow("above max") << QByteArray("21") << 10LL << 20LL << false << 0LL;
        QTest::newRow("above a negative max") << QByteArray("5") << -20LL << -10LL << false << 0LL;
        // "-$A" is -10, exactly the negative max, so a signed hex value meets the upper bound
        // inclusively.
        QTest::newRow("negative max") << QByteArray("-$A") << -20LL << -10LL << true << -10LL;
        QTest::newRow("below a negative min")
            << QByteArray("-21") << -20LL << -10LL << false << 0LL;
        // INT64_MIN parses even though its magnitude is one above INT64_MAX.
        QTest::newRow("full range, most negative")
            << QByteArray("-9223372036854775808") << qint64(INT64_MIN) << qint64(INT64_MAX) << true
            << qint64(INT64_MIN);
    }

    void range()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, min);
        QFETCH(qint64, max);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        // Out-of-range or malformed input gives an empty optional here, not an exception.
        const std::optional<std::int64_t> got = tryParseInteger(text.toStdString(), min, max);
        QCOMPARE(got.has_value(), ok);
        if (ok)
            QCOMPARE(*got, value);
    }

    void int64Limits()
    {
        QCOMPARE(StrToInt64("9223372036854775807"), INT64_MAX);
        QCOMPARE(StrToInt64("-9223372036854775808"), INT64_MIN);
        QCOMPARE(StrToInt64("8812345678901"), 8812345678901LL);
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt64("9223372036854775808"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt64("-9223372036854775809"));
    }

    void englishMessageNamesWholeText()
    {
        setMessageLanguage(MessageLanguage::English);
        try {
            // The English message quotes the whole text, leading and inner blanks included.
            StrToInt64(" 88 1");
            QFAIL("no conversion error");
        } catch (const EConvertError& e) {
            QCOMPARE(e.Message(), QStringLiteral("' 88 1' is not a valid integer value"));
        }
    }

    void messageKeepsAnsiCharacters()
    {
        try {
            // The single byte 0xE4 appears in the message as 'ä', so the message reads the text as
            // Latin-1 rather than UTF-8.
            StrToInt("\xe4");
            QFAIL("no conversion error");
        } catch (const EConvertError& e) {
            QCOMPARE(e.Message(), QStringLiteral("'ä' ist kein gültiger Integerwert"));
        }
    }

    void intToStr()
    {
        QCOMPARE(IntToStr(0), std::string("0"));
        QCOMPARE(IntToStr(-42), std::string("-42"));
        // INT64_MIN cannot be negated within 64 bits, yet it prints in full.
        QCOMPARE(IntToStr(INT64_MIN), std::string("-9223372036854775808"));
    }
};

// The conversions need no application object, so the tests run without one.
QTEST_APPLESS_MAIN(TestConvert)
#include "tst_convert.moc"
