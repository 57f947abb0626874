// Windows-1252 text and the memo's line semantics, on texts of any bytes:
// the round trips give back what went in, the line operations agree with one
// another and with the lines they were given.

#include "platform/ansi.h"
#include "platform/memo.h"
#include "pruefe.h"

#include <vector>

namespace {

using platform::AnsiString;
namespace memotext = platform::memotext;

const AnsiString kBruch = "\r\n";

bool endetMitBruch(const AnsiString& text)
{
    return text.size() >= 2 && text.compare(text.size() - 2, 2, kBruch) == 0;
}

void pruefeAnsi(const std::string& bytes)
{
    // Every one of the 256 codes has its character and comes back.
    const QString unicode = platform::fromAnsi(bytes);
    PRUEFE(unicode.size() == static_cast<qsizetype>(bytes.size()));
    PRUEFE(platform::toAnsi(unicode) == bytes);

    // Any UTF-16 text: what the code page lacks becomes '?', the rest stays.
    const QString beliebig(reinterpret_cast<const QChar*>(bytes.data()),
                           static_cast<qsizetype>(bytes.size() / 2));
    const AnsiString ansi = platform::toAnsi(beliebig);
    PRUEFE(ansi.size() <= static_cast<std::size_t>(beliebig.size()));
    PRUEFE(platform::toAnsi(platform::fromAnsi(ansi)) == ansi);

    const AnsiString gross = platform::AnsiUpperCase(bytes);
    PRUEFE(gross.size() == bytes.size());
    PRUEFE(platform::AnsiUpperCase(gross) == gross);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 'a' && c <= 'z')
            PRUEFE(gross[i] == static_cast<char>(c - 0x20));
        else if (c < 0x80)
            PRUEFE(gross[i] == bytes[i]);
    }
}

// The line reads agree with each other and rebuild the text.
void pruefeZeilen(const AnsiString& text)
{
    const std::vector<AnsiString> zeilen = memotext::lines(text);
    const int anzahl = memotext::count(text);
    PRUEFE(anzahl == static_cast<int>(zeilen.size()));
    AnsiString wieder;
    for (int i = 0; i < anzahl; ++i) {
        const AnsiString& zeile = zeilen[static_cast<std::size_t>(i)];
        PRUEFE(zeile.find(kBruch) == AnsiString::npos);
        // Each of these walks the text from its start: the first lines and
        // the last are enough, and keep a long text from taking long.
        if (i < 16 || i == anzahl - 1) {
            PRUEFE(memotext::line(text, i) == zeile);
            const int erste = memotext::indexOf(text, zeile);
            PRUEFE(erste >= 0 && erste <= i && zeilen[static_cast<std::size_t>(erste)] == zeile);
        }
        if (i > 0)
            wieder += kBruch;
        wieder += zeile;
    }
    if (endetMitBruch(text))
        wieder += kBruch;
    PRUEFE(wieder == text);
    PRUEFE(memotext::line(text, anzahl).empty());
    PRUEFE(memotext::line(text, -1).empty());
}

// One line operation on a memo's text, checked against the lines before it.
// A line given without CR LF in it stays one line.
void pruefeOperation(platform::TStringMemo& memo, Eingabe& eingabe)
{
    const AnsiString vorher = memo.Text();
    const std::vector<AnsiString> alt = memotext::lines(vorher);
    const int n = static_cast<int>(alt.size());
    const int art = eingabe.byte() % 4;
    const int index = static_cast<int>(eingabe.byte()) % (n + 2) - 1; // -1 to n
    const AnsiString zeile = eingabe.text();
    const AnsiString sauber = memotext::beforeNul(zeile); // what a memo keeps of it
    const bool einfach = sauber.find(kBruch) == AnsiString::npos;

    switch (art) {
    case 0:
        memo.Put(index, zeile);
        break;
    case 1:
        memo.Add(zeile);
        break;
    case 2:
        memo.Delete(index);
        break;
    default:
        memo.SetText(zeile);
        PRUEFE(memo.Text() == sauber);
        return;
    }
    const AnsiString nachher = memo.Text();
    const std::vector<AnsiString> neu = memotext::lines(nachher);
    PRUEFE(nachher.find('\0') == AnsiString::npos);
    const bool ausserhalb = index < 0 || index >= n;
    if (art != 1 && ausserhalb) {
        PRUEFE(nachher == vorher);
        return;
    }
    if (art == 2) {
        std::vector<AnsiString> erwartet = alt;
        erwartet.erase(erwartet.begin() + index);
        PRUEFE(neu == erwartet);
        return;
    }
    if (!einfach)
        return;
    std::vector<AnsiString> erwartet = alt;
    if (art == 0)
        erwartet[static_cast<std::size_t>(index)] = sauber;
    else
        erwartet.push_back(sauber);
    // An empty line last melts into the line break before it: "a" with an
    // empty line added reads "a\r\n", the same text as "a" with its break.
    if (!erwartet.empty() && erwartet.back().empty() && neu.size() + 1 == erwartet.size())
        erwartet.pop_back();
    PRUEFE(neu == erwartet);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    pruefeAnsi(bytes);

    // Between memo text and the text document: exact for every byte.
    PRUEFE(memotext::fromDocument(memotext::toDocument(bytes)) == bytes);

    const AnsiString text = memotext::beforeNul(bytes);
    PRUEFE(text.find('\0') == AnsiString::npos && bytes.compare(0, text.size(), text) == 0);
    pruefeZeilen(text);

    // The input again, as a starting text and a series of line operations.
    Eingabe eingabe(data, size);
    platform::TStringMemo memo(eingabe.text());
    for (int schritt = 0; schritt < 16 && !eingabe.leer(); ++schritt) {
        pruefeOperation(memo, eingabe);
        pruefeZeilen(memo.Text());
    }
    return 0;
}
