/*
 * Tests the text layer that converts between Windows-1252 bytes and QString (fromAnsi, toAnsi,
 * AnsiUpperCase) and the line lists TStringMemo and the widget-backed TMemo. The memos split their
 * text only at CR LF pairs and stop it at the first code zero. Whether the text ends in a line
 * break after edits is checked case by case. TMemo needs the QApplication that QTEST_MAIN creates.
 */
#include "platform/ansi.h"
#include "platform/memo.h"

#include <QApplication>
#include <QTest>

using namespace platform;

class TestText : public QObject
{
    Q_OBJECT
private slots:
    // Each byte becomes one character. 0x80 and 0x9F map to U+20AC and U+0178, and an unassigned
    // code such as 0x81 passes through as U+0081, so toAnsi gives back all 256 bytes.
    void cp1252RoundTripsAllCodes()
    {
        std::string all;
        for (int c = 0; c < 256; ++c)
            all.push_back(static_cast<char>(c));
        const QString wide = fromAnsi(all);
        QCOMPARE(wide.size(), 256);
        QCOMPARE(wide[0x80], QChar(0x20AC));
        QCOMPARE(wide[0x9F], QChar(0x0178));
        QCOMPARE(wide[0x81], QChar(0x0081));
        QCOMPARE(wide[0xE4], QChar(0x00E4));
        QCOMPARE(toAnsi(wide), all);
    }

    void missingCharactersBecomeQuestionMarks()
    {
        // Each character that has no byte becomes one "?". A character outside the basic plane
        // counts as one, although it is a surrogate pair in the QString.
        QCOMPARE(toAnsi(QStringLiteral("a\u03A9b")), std::string("a?b"));
        QCOMPARE(toAnsi(QString::fromUtf8("\xF0\x9F\x98\x80")), std::string("?"));
    }

    // Besides ASCII and Latin-1 letters, the upper-case forms of 0x9A, 0x9C and 0x9E are 0x8A,
    // 0x8C and 0x8E, and 0xFF becomes 0x9F. ß, µ and ÷ have no upper-case byte and stay.
    void upperCase_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("upper");
        QTest::newRow("x") << int('x') << int('X');
        QTest::newRow("X stays") << int('X') << int('X');
        QTest::newRow("digit stays") << int('5') << int('5');
        QTest::newRow("ä") << 0xE4 << 0xC4;
        QTest::newRow("þ") << 0xFE << 0xDE;
        QTest::newRow("ÿ") << 0xFF << 0x9F;
        QTest::newRow("š") << 0x9A << 0x8A;
        QTest::newRow("œ") << 0x9C << 0x8C;
        QTest::newRow("ž") << 0x9E << 0x8E;
        QTest::newRow("ß stays") << 0xDF << 0xDF;
        QTest::newRow("µ stays") << 0xB5 << 0xB5;
        QTest::newRow("division sign stays") << 0xF7 << 0xF7;
    }

    void upperCase()
    {
        QFETCH(int, code);
        QFETCH(int, upper);
        const std::string in(1, static_cast<char>(code));
        // Casting to unsigned char makes bytes above 0x7F compare as 128–255 rather than as
        // negative values.
        QCOMPARE(static_cast<unsigned char>(AnsiUpperCase(in)[0]), upper);
    }

    void memoLines()
    {
        // A final CR LF does not start another line, so "BB1\r\n" counts one line, and Add then
        // writes "CB3\r\n" after it.
        TStringMemo memo("BB1\r\n");
        QCOMPARE(memo.Count(), 1);
        memo.Add("CB3");
        QCOMPARE(memo.Count(), 2);
        QCOMPARE(memo.Get(1), std::string("CB3"));
        QCOMPARE(memo.Text(), std::string("BB1\r\nCB3\r\n"));

        TStringMemo open("AB1\r\nBC2");
        QCOMPARE(open.Count(), 2);
        // On text without a final line break, Add puts CR LF before the new line and none after
        // it.
        open.Add("CD3");
        QCOMPARE(open.Text(), std::string("AB1\r\nBC2\r\nCD3"));
        open.Put(1, "XY9");
        QCOMPARE(open.Get(1), std::string("XY9"));
        QCOMPARE(open.IndexOf("CD3"), 2);
        // IndexOf matches whole lines only, so the prefix "CD" is not found.
        QCOMPARE(open.IndexOf("CD"), -1);
        open.Delete(2);
        QCOMPARE(open.Text(), std::string("AB1\r\nXY9\r\n"));
        QCOMPARE(open.Count(), 2);
        open.Delete(0);
        QCOMPARE(open.Text(), std::string("XY9\r\n"));

        TStringMemo blanks("AB1\r\n\r\nBC2\r\n");
        QCOMPARE(blanks.Count(), 3);
        // An empty line between two breaks counts as a line and can be found.
        QCOMPARE(blanks.IndexOf(""), 1);
        QCOMPARE(memotext::lines(blanks.Text()), (std::vector<std::string>{"AB1", "", "BC2"}));

        TStringMemo empty;
        QCOMPARE(empty.Count(), 0);
        // An index past the end gives an empty string.
        QCOMPARE(empty.Get(0), std::string());
        empty.Add("A");
        QCOMPARE(empty.Text(), std::string("A\r\n"));
    }

    void loneBreakCharactersStayInTheirLine()
    {
        // A lone CR or LF is kept as part of the line; only the CR LF pair splits, so this text
        // has two lines.
        TStringMemo memo(std::string("a\rb\nc\r\nd"));
        QCOMPARE(memo.Count(), 2);
        QCOMPARE(memo.Get(0), std::string("a\rb\nc"));
    }

    void textEndsAtCodeZero()
    {
        // Everything from the code zero on is dropped, both when constructing and in SetText.
        TStringMemo memo(std::string("ab\0cd", 5));
        QCOMPARE(memo.Text(), std::string("ab"));
        memo.SetText(std::string("\0x", 2));
        QCOMPARE(memo.Text(), std::string());
    }

    void widgetMemoKeepsTextExactly()
    {
        TMemo memo;
        std::string all;
        // Starts at 1 because a code zero would cut the text; bytes 1 to 255 survive the trip
        // through the widget.
        for (int c = 1; c < 256; ++c)
            all.push_back(static_cast<char>(c));
        all += "\r\nzweite\r\n";
        memo.SetText(all);
        QCOMPARE(memo.Text(), all);
        QCOMPARE(memo.Count(), 2);
        QCOMPARE(memo.Get(1), std::string("zweite"));
        memo.Add("dritte");
        memo.Delete(0);
        QCOMPARE(memo.Text(), std::string("zweite\r\ndritte\r\n"));
        memo.SetText(std::string("x\0y", 3));
        QCOMPARE(memo.Text(), std::string("x"));
        memo.Clear();
        QCOMPARE(memo.Count(), 0);
    }
};

QTEST_MAIN(TestText)
#include "tst_text.moc"
