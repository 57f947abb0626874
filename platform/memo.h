#pragma once
// Multi-line text with the line semantics of the programs' memos:
// - the text is its lines joined by CR LF; a final line break adds no line;
// - only CR LF breaks a line; a lone CR or LF is a character of its line;
// - a text set into a memo ends at the first character with code 0.
// TStrings is the set of line operations the programs' logic uses, so the
// same logic runs on a plain TStringMemo in tests and on a TMemo in a window.

#include "ansi.h"

#include <QPlainTextEdit>
#include <vector>

namespace platform {

class TStrings
{
public:
    virtual ~TStrings() = default;
    virtual int Count() const = 0;
    // Out-of-range reads give the empty text; out-of-range writes and deletes do nothing.
    virtual AnsiString Get(int index) const = 0;
    virtual void Put(int index, const AnsiString& line) = 0;
    virtual void Add(const AnsiString& line) = 0;
    virtual void Clear() = 0;
    virtual AnsiString Text() const = 0;
    virtual void SetText(const AnsiString& text) = 0;
    // Index of the first line equal to the text, or -1.
    virtual int IndexOf(const AnsiString& line) const = 0;
    virtual void Delete(int index) = 0;
};

// The memo semantics on a string, shared by both kinds of memo.
namespace memotext {
int count(const AnsiString& text);
// All lines at once, for callers that walk a whole memo.
std::vector<AnsiString> lines(const AnsiString& text);
AnsiString line(const AnsiString& text, int index);
void put(AnsiString& text, int index, const AnsiString& line);
void add(AnsiString& text, const AnsiString& line);
int indexOf(const AnsiString& text, const AnsiString& line);
void remove(AnsiString& text, int index);
// Cuts a text at its first character with code 0.
AnsiString beforeNul(const AnsiString& text);

// Between memo text and a text document: CR LF is a block break, a lone CR
// or LF is shown as a visible symbol so that reading back gives it again.
QString toDocument(const AnsiString& text);
AnsiString fromDocument(const QString& raw);
} // namespace memotext

class TStringMemo : public TStrings
{
public:
    TStringMemo() = default;
    explicit TStringMemo(const AnsiString& text) { SetText(text); }

    int Count() const override { return memotext::count(FText); }
    AnsiString Get(int index) const override { return memotext::line(FText, index); }
    void Put(int index, const AnsiString& line) override { memotext::put(FText, index, line); }
    void Add(const AnsiString& line) override { memotext::add(FText, line); }
    void Clear() override { FText.clear(); }
    AnsiString Text() const override { return FText; }
    void SetText(const AnsiString& text) override { FText = memotext::beforeNul(text); }
    int IndexOf(const AnsiString& line) const override { return memotext::indexOf(FText, line); }
    void Delete(int index) override { memotext::remove(FText, index); }

private:
    AnsiString FText;
};

// An editable multi-line control: wraps at its width, no scroll bars,
// Tab moves the focus.
class TMemo : public QPlainTextEdit, public TStrings
{
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    int Count() const override;
    AnsiString Get(int index) const override;
    void Put(int index, const AnsiString& line) override;
    void Add(const AnsiString& line) override;
    void Clear() override;
    AnsiString Text() const override;
    void SetText(const AnsiString& text) override;
    int IndexOf(const AnsiString& line) const override;
    void Delete(int index) override;

signals:
    // The memo has lost the keyboard focus.
    void exited();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace platform
