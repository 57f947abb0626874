#include "memo.h"

#include <QFocusEvent>
#include <QTextDocument>

namespace platform::memotext {
namespace {

constexpr std::string_view kBreak = "\r\n";

// Offset of the start of line index, or npos when there is no such line.
std::size_t lineStart(const AnsiString& text, int index)
{
    // Because the index is first checked against count, every find in the loop succeeds and pos
    // never comes from npos.
    if (index < 0 || index >= count(text))
        return AnsiString::npos;
    std::size_t pos = 0;
    // Steps over index breaks: in "a\r\nbc\r\nd", index 2 moves pos to 3 and then to 7.
    for (int i = 0; i < index; ++i)
        pos = text.find(kBreak, pos) + kBreak.size();
    return pos;
}

std::size_t lineEnd(const AnsiString& text, std::size_t start)
{
    const std::size_t end = text.find(kBreak, start);
    return end == AnsiString::npos ? text.size() : end;
}

constexpr char16_t kLoneCr = 0x240D; // symbol for carriage return
constexpr char16_t kLoneLf = 0x240A; // symbol for line feed

} // namespace

int count(const AnsiString& text)
{
    if (text.empty())
        return 0;
    int n = 0;
    // Counts the breaks and adds a line unless the text ends with one: "a\r\nb" gives 2,
    // "a\r\nb\r\n" gives 2, "\r\n" gives 1.
    for (std::size_t pos = text.find(kBreak); pos != AnsiString::npos;
         pos = text.find(kBreak, pos + kBreak.size()))
        ++n;
    const bool endsWithBreak = text.size() >= 2 && text.compare(text.size() - 2, 2, kBreak) == 0;
    return endsWithBreak ? n : n + 1;
}

std::vector<AnsiString> lines(const AnsiString& text)
{
    std::vector<AnsiString> result;
    // The empty rest after a final line break is no line.
    for (std::size_t start = 0; start < text.size();) {
        // Gives the same number of lines as count for the same text.
        const std::size_t end = lineEnd(text, start);
        result.push_back(text.substr(start, end - start));
        start = end + kBreak.size();
    }
    return result;
}

AnsiString line(const AnsiString& text, int index)
{
    const std::size_t start = lineStart(text, index);
    if (start == AnsiString::npos)
        return {};
    return text.substr(start, lineEnd(text, start) - start);
}

void put(AnsiString& text, int index, const AnsiString& newLine)
{
    const std::size_t start = lineStart(text, index);
    if (start == AnsiString::npos)
        return;
    // Only the line's characters are replaced and its break stays; a newLine that contains CR LF
    // adds lines.
    text.replace(start, lineEnd(text, start) - start, beforeNul(newLine));
}

void add(AnsiString& text, const AnsiString& newLine)
{
    const AnsiString clean = beforeNul(newLine);
    const bool endsWithBreak = text.size() >= 2 && text.compare(text.size() - 2, 2, kBreak) == 0;
    // An empty text or one ending in a break gets the line plus a break, so "" becomes "x\r\n";
    // otherwise the break goes first, so "a" becomes "a\r\nx", two lines.
    if (text.empty() || endsWithBreak) {
        text += clean;
        text += kBreak;
    } else {
        text += kBreak;
        text += clean;
    }
}

int indexOf(const AnsiString& text, const AnsiString& wanted)
{
    const int n = count(text);
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t end = lineEnd(text, start);
        // Matches only a whole line that is equal to wanted, not a prefix.
        if (text.compare(start, end - start, wanted) == 0)
            return i;
        start = end + kBreak.size();
    }
    return -1;
}

void remove(AnsiString& text, int index)
{
    const std::size_t start = lineStart(text, index);
    if (start == AnsiString::npos)
        return;
    std::size_t end = lineEnd(text, start);
    if (end < text.size())
        end += kBreak.size();
    text.erase(start, end - start);
}

AnsiString beforeNul(const AnsiString& text)
{
    // Everything from the first NUL on is dropped.
    const std::size_t nul = text.find('\0');
    return nul == AnsiString::npos ? text : text.substr(0, nul);
}

QString toDocument(const AnsiString& text)
{
    QString doc = fromAnsi(text);
    QString out;
    out.reserve(doc.size());
    for (qsizetype i = 0; i < doc.size(); ++i) {
        const QChar c = doc[i];
        // A CR LF pair becomes a single paragraph separator, which the editor shows as a line
        // break.
        if (c == u'\r' && i + 1 < doc.size() && doc[i + 1] == u'\n') {
            out += QChar(QChar::ParagraphSeparator);
            ++i;
        } else if (c == u'\r') {
            out += QChar(kLoneCr);
        } else if (c == u'\n') {
            out += QChar(kLoneLf);
        } else {
            out += c;
        }
    }
    return out;
}

AnsiString fromDocument(const QString& raw)
{
    QString text;
    text.reserve(raw.size());
    for (const QChar c : raw) {
        // A line separator also turns back into CR LF.
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            text += QStringLiteral("\r\n");
        else if (c == QChar(kLoneCr))
            text += u'\r';
        else if (c == QChar(kLoneLf))
            text += u'\n';
        else
            text += c;
    }
    return toAnsi(text);
}

} // namespace platform::memotext

namespace platform {

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    // Lines wrap at the widget's width, there are no scroll bars, and Tab moves the focus instead
    // of inserting a tab.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
}

int TMemo::Count() const
{
    return memotext::count(Text());
}

AnsiString TMemo::Get(int index) const
{
    return memotext::line(Text(), index);
}

void TMemo::Put(int index, const AnsiString& line)
{
    AnsiString text = Text();
    memotext::put(text, index, line);
    SetText(text);
}

void TMemo::Add(const AnsiString& line)
{
    AnsiString text = Text();
    memotext::add(text, line);
    SetText(text);
}

void TMemo::Clear()
{
    clear();
}

AnsiString TMemo::Text() const
{
    // toRawText keeps the paragraph separators and symbol characters as they stand, so
    // fromDocument can tell a line break from a lone CR or LF.
    return memotext::fromDocument(document()->toRawText());
}

void TMemo::SetText(const AnsiString& text)
{
    // Text after a NUL is never shown, the same cut as put and add make.
    setPlainText(memotext::toDocument(memotext::beforeNul(text)));
}

int TMemo::IndexOf(const AnsiString& line) const
{
    return memotext::indexOf(Text(), line);
}

void TMemo::Delete(int index)
{
    AnsiString text = Text();
    memotext::remove(text, index);
    SetText(text);
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Leaving the window or opening a menu keeps the focus in the memo.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit exited();
}

} // namespace platform
