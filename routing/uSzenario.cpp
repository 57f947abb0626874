/*
 * Writes the whole state of the tables as a scenario text and reads it back. The text is UTF-8: an
 * identifying line and comments, then bracketed sections for Infinity, the split-horizon switch,
 * the links list, each node's neighbour, routing and sent tables, and the link-state window's four
 * sections per node. SzenarioText writes an entry bare when it passes its section's form check,
 * and in escaped quotes otherwise. It also marks a table that lacks a final line break.
 * SzenarioAusText checks each line and refuses unknown or repeated sections, then hands each
 * finished section to Abschliessen, which stores it in a TZustand. SzenarioSchreiben and
 * SzenarioLesen add file access, a size cap and the file name in errors.
 */
#include "uSzenario.h"

#include "uBeispiele.h"
#include "uEintraege.h"

#include "platform/files.h"
#include "platform/memo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <array>
#include <optional>
#include <vector>

using platform::fromAnsi;

namespace {

// Far above any table a class would type; keeps a wrong file from filling memory.
constexpr qint64 kHoechstGroesse = 4 * 1024 * 1024;

// The order of the values matters. Nummer subtracts 2 from Nachbarn, RoutingTabelle and Verschickt
// to get 0 to 2, and both Nummer and IstLinkState treat every value from LsDatenbank on as link
// state.
enum class TArt
{
    Infinity,
    Links,
    Nachbarn,
    RoutingTabelle,
    Verschickt,
    SplitHorizon, // the node sections' numbers follow from their place above
    // The link-state window's, one each per node, after all of the above.
    LsDatenbank,
    LsWeiter,
    LsDijkstra,
    LsRouting
};

// Must equal the number of values from LsDatenbank to the end. It sizes the gesehen array and
// spaces the link-state numbers.
constexpr int kLsArten = 4;

struct TAbschnitt
{
    TArt Art;
    TKnoten Knoten = kErsterKnoten; // for the node tables
};

// Every section a scenario can hold, in the order they are written.
std::vector<TAbschnitt> AlleAbschnitte()
{
    // SzenarioText writes the single values itself and walks this list only for the tables. The
    // reader uses the list to match header names.
    std::vector<TAbschnitt> alle = {{TArt::Infinity}, {TArt::SplitHorizon}, {TArt::Links}};
    for (TKnoten x = kErsterKnoten; x <= kLetzterKnoten; ++x) {
        alle.push_back({TArt::Nachbarn, x});
        alle.push_back({TArt::RoutingTabelle, x});
        alle.push_back({TArt::Verschickt, x});
    }
    for (TKnoten x = kErsterKnoten; x <= kLetzterKnoten; ++x)
        for (const TArt art :
             {TArt::LsDatenbank, TArt::LsWeiter, TArt::LsDijkstra, TArt::LsRouting})
            alle.push_back({art, x});
    return alle;
}

QString Name(const TAbschnitt& a)
{
    // The node suffix is built for every kind but used only by the per-node ones, giving headers
    // such as "Routingtabelle C" or "LSDB A".
    const QString knoten = QStringLiteral(" ") + QLatin1Char(a.Knoten);
    switch (a.Art) {
    case TArt::Infinity:
        return QStringLiteral("Infinity");
    case TArt::SplitHorizon:
        return QStringLiteral("Split Horizon");
    case TArt::Links:
        return QStringLiteral("Links");
    case TArt::Nachbarn:
        return QStringLiteral("Nachbarn") + knoten;
    case TArt::RoutingTabelle:
        return QStringLiteral("Routingtabelle") + knoten;
    case TArt::Verschickt:
        return QStringLiteral("Verschickt") + knoten;
    case TArt::LsDatenbank:
        return QStringLiteral("LSDB") + knoten;
    case TArt::LsWeiter:
        return QStringLiteral("LSP weiter") + knoten;
    case TArt::LsDijkstra:
        return QStringLiteral("Dijkstra") + knoten;
    case TArt::LsRouting:
        return QStringLiteral("LS-Routingtabelle") + knoten;
    }
    return {};
}

int Nummer(const TAbschnitt& a)
{
    // Gives each section its own flag in SzenarioAusText's gesehen array: Infinity 0, Links 1, the
    // node tables 2 to 22, Split Horizon 23, and link state 24 to 51. Routingtabelle D is 2 + 3 ×
    // 3 + (3 − 2) = 12. LS-Routingtabelle G is 3 + 21 + 6 × 4 + 3 = 51, the last of 52.
    if (a.Art == TArt::Infinity)
        return 0;
    if (a.Art == TArt::Links)
        return 1;
    if (a.Art == TArt::SplitHorizon)
        return 2 + 3 * static_cast<int>(kAnzahlKnoten);
    if (a.Art >= TArt::LsDatenbank)
        return 3 + 3 * static_cast<int>(kAnzahlKnoten) + (a.Knoten - kErsterKnoten) * kLsArten +
               (static_cast<int>(a.Art) - static_cast<int>(TArt::LsDatenbank));
    return 2 + (a.Knoten - kErsterKnoten) * 3 + (static_cast<int>(a.Art) - 2);
}

template <class Z> auto& Tabelle(Z& z, const TAbschnitt& a)
{
    // A template, so that one switch serves both the const state SzenarioText reads and the state
    // Abschliessen fills. Every other kind falls to the default and gives the sent table, so
    // callers pass only Links and the three node-table kinds.
    switch (a.Art) {
    case TArt::Links:
        return z.Links;
    case TArt::Nachbarn:
        return z.Nachbarn[a.Knoten];
    case TArt::RoutingTabelle:
        return z.RoutingTabelle[a.Knoten];
    case TArt::Verschickt:
    default:
        return z.Verschickt[a.Knoten];
    }
}

// The two values of the split horizon switch.
std::optional<bool> Schalter(const QString& wert)
{
    // Case is ignored, so "AN" and "Aus" are accepted. SzenarioText only ever writes "an".
    if (wert.compare(QLatin1String("an"), Qt::CaseInsensitive) == 0)
        return true;
    if (wert.compare(QLatin1String("aus"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

bool IstEinzelwert(TArt art)
{
    // Sections that hold one value instead of table lines. Dijkstra's value is a step count.
    return art == TArt::Infinity || art == TArt::SplitHorizon || art == TArt::LsDijkstra;
}

bool IstLinkState(TArt art)
{
    return art >= TArt::LsDatenbank;
}

// "BA": B's LSP, received from A.
std::optional<QString> WeitergabeFehler(const AnsiString& zeile)
{
    if (zeile.size() != 2)
        return QStringLiteral("es sind nicht genau zwei Buchstaben");
    for (const char c : zeile)
        if (!IstKnoten(c))
            return QLatin1Char('\'') + fromAnsi(AnsiString(1, c)) +
                   QStringLiteral("' ist kein Knoten (A bis G)");
    return std::nullopt;
}

// Why a line is not an entry of the section's kind, or none when it is.
std::optional<QString> Formfehler(TArt art, const QString& zeile)
{
    // Single-value kinds are checked as a whole value, and each table kind by its own line check.
    // Routing, sent and link-state routing tables all take route entries, and every reason is
    // wrapped as "'line' ist …: reason".
    if (art == TArt::SplitHorizon) {
        if (!Schalter(zeile))
            return QLatin1Char('\'') + Auszug(zeile) +
                   QStringLiteral("' ist weder 'an' noch 'aus'");
        return std::nullopt;
    }
    if (art == TArt::LsDijkstra) {
        const std::optional<std::int32_t> n = GanzeZahl(platform::toAnsi(zeile));
        // The count may run from 0 to kAnzahlKnoten + 1, which is 8 for the seven nodes.
        if (!n || *n < 0 || *n > static_cast<int>(kAnzahlKnoten) + 1)
            return QLatin1Char('\'') + Auszug(zeile) +
                   QStringLiteral("' ist keine Zahl von Schritten (0 bis 8)");
        return std::nullopt;
    }
    if (art == TArt::Infinity) {
        if (!GanzeZahl(platform::toAnsi(zeile)))
            return QLatin1Char('\'') + Auszug(zeile) + QStringLiteral("' ist keine ganze Zahl");
        return std::nullopt;
    }
    const AnsiString ansi = platform::toAnsi(zeile);
    std::optional<QString> grund;
    QString was;
    if (art == TArt::Links) {
        grund = VerbindungsFehler(ansi);
        was = QStringLiteral("keine Verbindung");
    } else if (art == TArt::Nachbarn) {
        grund = NachbarFehler(ansi);
        was = QStringLiteral("kein Nachbareintrag");
    } else if (art == TArt::LsDatenbank) {
        QString warum;
        if (!LspAusZeile(ansi, &warum))
            grund = warum;
        was = QStringLiteral("kein LSP");
    } else if (art == TArt::LsWeiter) {
        grund = WeitergabeFehler(ansi);
        was = QStringLiteral("keine Weitergabe");
    } else {
        grund = RoutenFehler(ansi);
        was = QStringLiteral("kein Routeneintrag");
    }
    if (grund)
        return QLatin1Char('\'') + Auszug(zeile) + QStringLiteral("' ist ") + was +
               QStringLiteral(": ") + *grund;
    return std::nullopt;
}

bool IstLeerraum(QChar c)
{
    // Only spaces and tabs count as edge whitespace; any other character at a line's end stays
    // part of the entry.
    return c == u' ' || c == u'\t';
}

QString Beschnitten(const QString& zeile)
{
    qsizetype anfang = 0;
    qsizetype ende = zeile.size();
    while (anfang < ende && IstLeerraum(zeile[anfang]))
        ++anfang;
    while (ende > anfang && IstLeerraum(zeile[ende - 1]))
        --ende;
    return zeile.mid(anfang, ende - anfang);
}

QString InAnfuehrung(const QString& text)
{
    QString s = QStringLiteral("\"");
    for (const QChar c : text) {
        // Backslash, quote, CR, LF and tab get short escapes. Other control codes, below 0x20 or
        // from 0x7F to 0x9F, become \x with two upper-case hex digits, so U+0001 is written \x01.
        const char16_t u = c.unicode();
        if (u == u'\\')
            s += QStringLiteral("\\\\");
        else if (u == u'"')
            s += QStringLiteral("\\\"");
        else if (u == u'\r')
            s += QStringLiteral("\\r");
        else if (u == u'\n')
            s += QStringLiteral("\\n");
        else if (u == u'\t')
            s += QStringLiteral("\\t");
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            s += QStringLiteral("\\x") +
                 QString::number(u, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            s += c;
    }
    return s + QLatin1Char('"');
}

// An entry as written: as it stands when it has the form its section asks
// for, else in quotes, so that reading it back gives the very same text.
QString Eintrag(TArt art, const QString& zeile)
{
    // A bare line is trimmed and form-checked when read back. A line with spaces at its edges, or
    // one that fails the check, is therefore quoted to come back unchanged: " AB1" is written in
    // quotes, "AB1" as it stands.
    const bool ohneRand = zeile == Beschnitten(zeile);
    if (ohneRand && !Formfehler(art, zeile))
        return zeile;
    return InAnfuehrung(zeile);
}

void Anhaengen(QString& text, TArt art, const QString& zeile)
{
    text += Eintrag(art, zeile);
    text += QLatin1Char('\n');
}

[[noreturn]] void Fehler(int zeile, const QString& text)
{
    // Every read error names its line, counted from 1.
    throw ESzenarioFehler(QStringLiteral("Zeile %1: ").arg(zeile) + text);
}

int HexWert(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QString AusAnfuehrung(const QString& s, int nr)
{
    // Expects s to be trimmed and to start with the opening quote, which the caller checks. i
    // walks from just after that quote.
    QString text;
    qsizetype i = 1;
    for (;;) {
        if (i >= s.size())
            Fehler(nr, QStringLiteral("das Anführungszeichen wird nicht geschlossen"));
        const QChar c = s[i];
        if (c == u'"')
            break;
        if (c != u'\\') {
            text += c;
            ++i;
            continue;
        }
        if (i + 1 >= s.size())
            Fehler(nr, QStringLiteral("das Anführungszeichen wird nicht geschlossen"));
        const QChar e = s[i + 1];
        i += 2;
        // After an escape, i points past its two characters. \x needs two more hex digits, so
        // "\x41" yields the character 0x41, while "\x4" followed by the closing quote is reported
        // as an unknown escape.
        if (e == u'\\' || e == u'"') {
            text += e;
        } else if (e == u'r') {
            text += u'\r';
        } else if (e == u'n') {
            text += u'\n';
        } else if (e == u't') {
            text += u'\t';
        } else if (e == u'x' && i + 1 < s.size() && HexWert(s[i]) >= 0 && HexWert(s[i + 1]) >= 0) {
            text += QChar(static_cast<char16_t>(HexWert(s[i]) * 16 + HexWert(s[i + 1])));
            i += 2;
        } else {
            Fehler(nr, QStringLiteral("unbekannte Escape-Folge '\\") + e + QLatin1Char('\''));
        }
    }
    // i stands on the closing quote, which must be the last character of the trimmed line. Any
    // text after it is an error.
    if (i + 1 != s.size())
        Fehler(nr, QStringLiteral("nach dem schließenden Anführungszeichen steht noch etwas"));
    return text;
}

// A table line from the file's text; the tables hold Windows-1252 text.
AnsiString TabellenZeile(const QString& zeile, int nr)
{
    // Each character, with a surrogate pair taken together, must come back unchanged from a round
    // trip through the ANSI conversion. NUL is refused before that check.
    for (qsizetype i = 0; i < zeile.size(); ++i) {
        const QChar c = zeile[i];
        if (c.unicode() == 0)
            Fehler(nr, QStringLiteral("eine Tabelle kann das Zeichen \\x00 nicht halten"));
        const bool paar = c.isHighSurrogate() && i + 1 < zeile.size();
        const QString zeichen = paar ? zeile.mid(i, 2) : QString(c);
        if (fromAnsi(platform::toAnsi(zeichen)) != zeichen)
            Fehler(nr, QStringLiteral("das Zeichen '") + zeichen +
                           QStringLiteral("' gibt es in einer Tabelle nicht (Windows-1252)"));
    }
    return platform::toAnsi(zeile);
}

std::optional<TAbschnitt> AbschnittNamens(const QString& name)
{
    // A case-insensitive match over all 52 names. The caller has already collapsed the whitespace
    // inside the brackets.
    for (const TAbschnitt& a : AlleAbschnitte())
        if (Name(a).compare(name, Qt::CaseInsensitive) == 0)
            return a;
    return std::nullopt;
}

// What is read of one section so far.
struct TGelesen
{
    TAbschnitt Abschnitt;
    // The header's line, which an error about the section as a whole names.
    int Kopfzeile = 0;
    std::vector<AnsiString> Zeilen;
    std::optional<QString> Wert; // of [Infinity] or [Split Horizon]
    // Set by the backslash line; the last entry then gets no CRLF.
    bool OhneUmbruch = false;
};

void Abschliessen(const TGelesen& g, TZustand& z)
{
    // Dijkstra and Split Horizon values passed Formfehler when read, bare or quoted, so GanzeZahl
    // and Schalter find a value here. A quoted Infinity may hold any text.
    if (IstEinzelwert(g.Abschnitt.Art)) {
        if (!g.Wert)
            Fehler(g.Kopfzeile,
                   QLatin1Char('[') + Name(g.Abschnitt) + QStringLiteral("] ohne Wert"));
        if (g.Abschnitt.Art == TArt::Infinity)
            z.Infinity = *g.Wert;
        else if (g.Abschnitt.Art == TArt::LsDijkstra)
            z.LinkState.DijkstraSchritte[g.Abschnitt.Knoten] =
                *GanzeZahl(platform::toAnsi(*g.Wert));
        else
            z.SplitHorizon = Schalter(*g.Wert).value_or(false);
        return;
    }
    if (g.Abschnitt.Art == TArt::LsDatenbank) {
        std::vector<TLsp>& db = z.LinkState.Datenbank[g.Abschnitt.Knoten];
        for (std::size_t i = 0; i < g.Zeilen.size(); ++i) {
            const TLsp lsp = *LspAusZeile(g.Zeilen[i]);
            // Each database must list its nodes in strict letter order, with at most one LSP per
            // node: A, C, D is accepted, while A, C, C and C, A are refused.
            if (!db.empty() && db.back().Knoten >= lsp.Knoten)
                Fehler(g.Kopfzeile + 1 + static_cast<int>(i),
                       QStringLiteral("die LSPs stehen nicht einmal je Knoten in der "
                                      "Reihenfolge der Buchstaben"));
            db.push_back(lsp);
        }
        return;
    }
    if (g.Abschnitt.Art == TArt::LsWeiter) {
        // Every line passed WeitergabeFehler, so it holds exactly two letters: the LSP's node and
        // the node it came from.
        for (const AnsiString& zeile : g.Zeilen)
            z.LinkState.Weiter[g.Abschnitt.Knoten].push_back({zeile[0], zeile[1]});
        return;
    }
    AnsiString text;
    for (std::size_t i = 0; i < g.Zeilen.size(); ++i) {
        text += g.Zeilen[i];
        // Lines are rejoined with CRLF, and the last one goes without only after the marker line.
        // "AB1" and "BC2" give "AB1\r\nBC2\r\n", or "AB1\r\nBC2" with the marker.
        if (i + 1 < g.Zeilen.size() || !g.OhneUmbruch)
            text += "\r\n";
    }
    if (g.Abschnitt.Art == TArt::LsRouting)
        z.LinkState.Routing[g.Abschnitt.Knoten] = text;
    else
        Tabelle(z, g.Abschnitt) = text;
}

// Opens a regular file for reading, and only that. False when it cannot be
// read for another reason.
bool Oeffnen(QFile& datei, const QString& pfad, const QString& name)
{
    // A directory and any other failure return false, and the caller reports them as unreadable.
    switch (platform::openRegularFile(datei, pfad)) {
    case platform::OpenResult::Opened:
        return true;
    case platform::OpenResult::Missing:
        throw ESzenarioFehler(QStringLiteral("Die Datei '%1' gibt es nicht").arg(name));
    case platform::OpenResult::NotRegular:
        throw ESzenarioFehler(
            QStringLiteral("'%1' ist keine gewöhnliche Datei und kein Szenario").arg(name));
    case platform::OpenResult::Directory:
    case platform::OpenResult::Failed:
        break;
    }
    return false;
}

} // namespace

QByteArray SzenarioText(const TZustand& zustand)
{
    // The identifying line comes first, because the reader demands it of the first line that is
    // neither blank nor a comment.
    QString text = QString::fromLatin1(kSzenarioKennung) + QLatin1Char('\n');
    // A worksheet saved again keeps its title and task.
    text += BlattKommentar(zustand.Blatt);
    text += HinweisKommentar();
    text += QStringLiteral("\n[Infinity]\n");
    Anhaengen(text, TArt::Infinity, zustand.Infinity);
    // Only when on: a file without the section has it off, as every file
    // written before the switch existed.
    if (zustand.SplitHorizon)
        text += QStringLiteral("\n[Split Horizon]\nan\n");
    for (const TAbschnitt& a : AlleAbschnitte()) {
        if (IstEinzelwert(a.Art) || IstLinkState(a.Art))
            continue;
        const AnsiString& tabelle = Tabelle(zustand, a);
        // Empty tables get no section, so reading leaves such a table as a fresh TZustand holds
        // it.
        if (tabelle.empty())
            continue;
        text += QStringLiteral("\n[") + Name(a) + QStringLiteral("]\n");
        for (const AnsiString& zeile : platform::memotext::lines(tabelle))
            Anhaengen(text, a.Art, fromAnsi(zeile));
        // A table whose text does not end in CRLF gets the marker line, which reading turns back
        // into a missing final break. "AB1\r\nBC2" is written with the marker, "AB1\r\n" without.
        if (tabelle.size() < 2 || tabelle.compare(tabelle.size() - 2, 2, "\r\n") != 0)
            text += QStringLiteral("\\ ohne Zeilenumbruch am Ende\n");
    }
    // Only what the link-state window holds: a file without link state reads
    // as before, and one with it only in a Wegtafel that has the window.
    const TLsZustand& ls = zustand.LinkState;
    for (const TKnoten x : kAlleKnoten) {
        const auto kopf = [&](TArt art) {
            text += QStringLiteral("\n[") + Name({art, x}) + QStringLiteral("]\n");
        };
        if (!ls.Datenbank[x].empty()) {
            kopf(TArt::LsDatenbank);
            for (const TLsp& lsp : ls.Datenbank[x])
                Anhaengen(text, TArt::LsDatenbank, fromAnsi(LspZeile(lsp)));
        }
        if (!ls.Weiter[x].empty()) {
            kopf(TArt::LsWeiter);
            for (const TWeitergabe& w : ls.Weiter[x])
                Anhaengen(text, TArt::LsWeiter, fromAnsi(AnsiString{w.Lsp, w.Von}));
        }
        if (ls.DijkstraSchritte[x] > 0) {
            kopf(TArt::LsDijkstra);
            Anhaengen(text, TArt::LsDijkstra, QString::number(ls.DijkstraSchritte[x]));
        }
        if (!ls.Routing[x].empty()) {
            kopf(TArt::LsRouting);
            for (const AnsiString& zeile : platform::memotext::lines(ls.Routing[x]))
                Anhaengen(text, TArt::LsRouting, fromAnsi(zeile));
        }
    }
    return text.toUtf8();
}

TZustand SzenarioAusText(const QByteArray& text)
{
    TZustand z;
    // One flag per section number: 3 + (3 + 4) × 7 = 52 flags, covering Nummer's 0 to 51.
    std::array<bool, 3 + (3 + kLsArten) * kAnzahlKnoten> gesehen{};
    std::optional<TGelesen> aktuell;
    bool kennungGelesen = false;

    // Splitting at LF, and chopping a trailing CR below, accepts both LF and CRLF line ends.
    const QList<QByteArray> zeilen = text.split('\n');
    for (qsizetype index = 0; index < zeilen.size(); ++index) {
        const int nr = static_cast<int>(index) + 1;
        QByteArray roh = zeilen[index];
        // A UTF-8 byte order mark is dropped, and only at the start of the file.
        if (index == 0 && roh.startsWith("\xEF\xBB\xBF"))
            roh.remove(0, 3);
        if (roh.endsWith('\r'))
            roh.chop(1);
        // A new stateless decoder for each line, so hasError reports only this line's bytes.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString zeile = utf8.decode(roh);
        if (utf8.hasError())
            Fehler(nr, QStringLiteral("die Zeile ist kein UTF-8-Text"));
        const QString s = Beschnitten(zeile);
        // Blank lines and lines starting with '#' are skipped anywhere, also before the
        // identifying line.
        if (s.isEmpty() || s.startsWith(QLatin1Char('#')))
            continue;

        if (!kennungGelesen) {
            if (s != QLatin1String(kSzenarioKennung))
                Fehler(nr, QStringLiteral("die Datei ist kein Wegtafel-Szenario (erwartet: '%1')")
                               .arg(QLatin1String(kSzenarioKennung)));
            kennungGelesen = true;
            continue;
        }

        if (s.startsWith(QLatin1Char('['))) {
            if (!s.endsWith(QLatin1Char(']')))
                Fehler(nr, QStringLiteral("dem Abschnitt '%1' fehlt die ']'").arg(Auszug(s)));
            // simplified trims and collapses whitespace, so "[ Nachbarn   B ]" names the same
            // section as "[Nachbarn B]".
            const std::optional<TAbschnitt> a =
                AbschnittNamens(s.mid(1, s.size() - 2).simplified());
            if (!a)
                Fehler(nr, QStringLiteral("unbekannter Abschnitt '%1'").arg(Auszug(s)));
            // Each section may appear once. The previous section is stored only when the next
            // header arrives, or after the last line.
            if (gesehen[static_cast<std::size_t>(Nummer(*a))])
                Fehler(nr, QStringLiteral("der Abschnitt '[%1]' steht zweimal in der Datei")
                               .arg(Name(*a)));
            gesehen[static_cast<std::size_t>(Nummer(*a))] = true;
            if (aktuell)
                Abschliessen(*aktuell, z);
            aktuell = TGelesen{*a, nr, {}, std::nullopt, false};
            continue;
        }

        if (!aktuell)
            Fehler(nr, QStringLiteral("Eintrag vor dem ersten Abschnitt"));
        TGelesen& g = *aktuell;
        const bool einzelwert = IstEinzelwert(g.Abschnitt.Art);

        // The marker must follow at least one table entry and stand only once. It is refused in
        // single-value sections.
        if (s.startsWith(QLatin1Char('\\'))) {
            if (einzelwert || g.Zeilen.empty() || g.OhneUmbruch)
                Fehler(nr, QStringLiteral("'\\' steht nur einmal, gleich hinter dem letzten "
                                          "Eintrag einer Tabelle"));
            g.OhneUmbruch = true;
            continue;
        }
        if (g.OhneUmbruch)
            Fehler(nr, QStringLiteral("nach der Zeile mit '\\' folgt kein Eintrag mehr"));

        QString eintrag;
        // A quoted line is unescaped first. For table sections and Infinity its text is then taken
        // as it stands.
        if (s.startsWith(QLatin1Char('"'))) {
            eintrag = AusAnfuehrung(s, nr);
            // The Infinity field may hold any text, the switch only its two
            // values; link state holds no text a user typed.
            if (g.Abschnitt.Art == TArt::SplitHorizon || IstLinkState(g.Abschnitt.Art))
                if (const std::optional<QString> grund = Formfehler(g.Abschnitt.Art, eintrag))
                    Fehler(nr, *grund);
        } else {
            eintrag = s;
            // A bare line must pass its section's check, which is why SzenarioText quotes every
            // line that fails it.
            if (const std::optional<QString> grund = Formfehler(g.Abschnitt.Art, s))
                Fehler(nr, *grund);
        }
        if (einzelwert) {
            // A second value in a single-value section is an error; it does not replace the first.
            if (g.Wert)
                Fehler(nr, QLatin1Char('[') + Name(g.Abschnitt) +
                               QStringLiteral("] hat nur einen Wert"));
            g.Wert = eintrag;
        } else {
            // Table lines must fit Windows-1252, so a quoted line with other characters is refused
            // here.
            g.Zeilen.push_back(TabellenZeile(eintrag, nr));
        }
    }
    // A file of only blank lines and comments fails with its last line number.
    if (!kennungGelesen)
        Fehler(static_cast<int>(zeilen.size()),
               QStringLiteral("die Datei ist kein Wegtafel-Szenario (erwartet: '%1')")
                   .arg(QLatin1String(kSzenarioKennung)));
    if (aktuell)
        Abschliessen(*aktuell, z);
    z.Blatt = BlattAusText(text);
    return z;
}

void SzenarioSchreiben(const QString& pfad, const TZustand& zustand)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any old file as it was.
    QSaveFile datei(pfad);
    const QByteArray text = SzenarioText(zustand);
    if (!datei.open(QIODevice::WriteOnly) || datei.write(text) != text.size() || !datei.commit())
        throw ESzenarioFehler(QStringLiteral("Das Szenario lässt sich nicht in '%1' schreiben")
                                  .arg(QDir::toNativeSeparators(pfad)));
}

TZustand SzenarioLesen(const QString& pfad)
{
    const QString name = QFileInfo(pfad).fileName();
    QFile datei;
    if (!Oeffnen(datei, pfad, name))
        throw ESzenarioFehler(QStringLiteral("Die Datei '%1' lässt sich nicht lesen").arg(name));
    // The size a file reports can be wrong or grow while it is read: what is
    // read is bounded, not what is reported.
    const QByteArray text = datei.read(kHoechstGroesse + 1);
    if (datei.error() != QFileDevice::NoError)
        throw ESzenarioFehler(QStringLiteral("Die Datei '%1' lässt sich nicht lesen").arg(name));
    // Reading one byte beyond the limit tells a file of exactly 4 MiB, which is accepted, from a
    // larger one.
    if (text.size() > kHoechstGroesse)
        throw ESzenarioFehler(
            QStringLiteral("Die Datei '%1' ist zu groß für ein Szenario").arg(name));
    try {
        return SzenarioAusText(text);
    } catch (const ESzenarioFehler& e) {
        // Errors from the text get the file name in front of their line number.
        throw ESzenarioFehler(QStringLiteral("Szenario '%1', ").arg(name) + e.Message());
    }
}
