/*
 * Turns the line picture's history into Value Change Dump text and back. NimmAuf copies a stretch
 * of a TLeitungsverlauf into an Aufnahme: the line's levels, the gaps without a known level, each
 * slot's levels with the addresses seen sending, the collisions and the frames. SchreibeVcd writes
 * an Aufnahme as VCD, with an ASCII header comment that lists the frames and collisions. LiesVcd
 * parses VCD text back into an Aufnahme, keeping to bounds on signals, changes, collisions and
 * length, and LiesVcdDatei adds the checks on the file itself. Aufnahmequelle serves an Aufnahme
 * as a Leitungsquelle, so that a TLeitungsverlauf can be built from a recording.
 */
#include "uVcd.h"

#include "platform/exceptions.h"
#include "platform/files.h"
#include "uUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace station {
namespace {

// A day in ns, used to fold a wall-clock time into the range 0..kTag.
constexpr Zeit kTag = 86'400'000'000'000;
// Nanoseconds per microsecond. Written instants are rounded to the nearest microsecond by adding
// kUs / 2 before dividing.
constexpr Zeit kUs = 1000;
// Read without a bit time in the file nor a pulse on the line: the
// station's default rate, 250 bit/s.
constexpr Zeit kVorgabeBitzeit = 4 * kMs;
// The bit times a recording is read at: those a station can send, from the
// fastest rate it offers down to 1 bit/s.
const Zeit kVcdKuerzesteBitzeit = BitzeitNs(kRaten.front());
const Zeit kVcdLaengsteBitzeit = BitzeitNs(1);

// Every reading error ends here with its line as a prefix. The throw leaves LiesVcd, so the code
// after a call can go on as if its check had passed.
[[noreturn]] void fehler(int zeile, const QString& text)
{
    throw platform::Exception(QStringLiteral("Zeile %1: %2").arg(zeile).arg(text));
}

// Enters level p from t on into a list that starts with the level at von.
void setze(std::vector<Flanke>& f, Zeit von, Zeit t, bool p)
{
    // An empty list gets its start at von, low. A first call with t == von therefore sets the
    // starting level, and a later call records a rise from low.
    if (f.empty())
        f.push_back({von, false});
    // Two changes at one instant collapse into the later one, and if that returns to the level
    // before, the entry goes. Example: with {0,low},{5,high}, setting low at 5 leaves {0,low}.
    if (f.back().zeit == t) {
        f.back().pegel = p;
        if (f.size() >= 2 && f[f.size() - 2].pegel == p)
            f.pop_back();
    } else if (f.back().pegel != p) {
        // A level equal to the last one adds nothing, so neighbouring entries always differ.
        f.push_back({t, p});
    }
}

// The level at t in a list that starts with the level at its beginning.
bool pegelIn(const std::vector<Flanke>& f, Zeit t)
{
    return PegelBei(f, t);
}

// ---------------------------------------------------------------------------
// Writing

struct Wert
{
    // Microseconds from the recording's start, rounded.
    Zeit us;
    char wert; // '0', '1' or 'x'
};

// A wire's values in microseconds from the start, gaps as x, each instant
// once and no value twice in a row.
std::vector<Wert> werteVon(const std::vector<Flanke>& flanken, const Aufnahme& a)
{
    // Rounds to the nearest microsecond from a.von: 1499 ns gives 1 and 1500 ns gives 2.
    auto us = [&](Zeit t) { return (t - a.von + kUs / 2) / kUs; };
    // A gap is half-open: it holds l.von but not l.bis.
    auto inLuecke = [&](Zeit t) {
        return std::any_of(a.luecken.begin(), a.luecken.end(),
                           [t](const Abschnitt& l) { return l.von <= t && t < l.bis; });
    };
    std::vector<std::pair<Zeit, char>> roh;
    // Edges outside the stretch or inside a gap are dropped. A list that starts with its level at
    // a.von keeps that first entry, which gives the wire its value at #0.
    for (const Flanke& f : flanken)
        if (f.zeit >= a.von && f.zeit <= a.bis && !inLuecke(f.zeit))
            roh.push_back({f.zeit, f.pegel ? '1' : '0'});
    // Each gap writes x at its start and, where it ends inside the stretch, the level known at its
    // end, so that the wire leaves x again.
    for (const Abschnitt& l : a.luecken) {
        roh.push_back({l.von, 'x'});
        if (l.bis < a.bis)
            roh.push_back({l.bis, pegelIn(flanken, l.bis) ? '1' : '0'});
    }
    // The stable sort keeps, at one instant, the edges before the gap entries in the order they
    // were added; in the merge below the later entry wins, so an x outranks an edge at the same
    // instant.
    std::stable_sort(roh.begin(), roh.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<Wert> werte;
    for (const auto& [t, w] : roh) {
        const Zeit u = us(t);
        // Instants that round to the same microsecond keep the later value, and an entry that then
        // repeats the one before is dropped. Example: 0@3 and 1@5, then 0 at 5, leaves only 0@3.
        if (!werte.empty() && werte.back().us == u) {
            werte.back().wert = w;
            if (werte.size() >= 2 && werte[werte.size() - 2].wert == w)
                werte.pop_back();
        } else if (werte.empty() || werte.back().wert != w) {
            werte.push_back({u, w});
        }
    }
    return werte;
}

// Identifier codes: printable characters, leaving out the two that start
// commands and instants.
QByteArray kennung(int i)
{
    // A bijective base-92 numbering over '!'..'~' without '#' and '$', low digit first, so all
    // one-character codes come before any of two. Example: kennung(91) is "~" and kennung(92) is
    // two '!'.
    QByteArray k;
    for (;;) {
        char c = static_cast<char>('!' + i % 92);
        // The two steps shift the digits from '#' on past both skipped characters: digit 2 becomes
        // '%', and digit 91 becomes '~'.
        if (c >= '#')
            ++c;
        if (c >= '$')
            ++c;
        k += c;
        i /= 92;
        if (i == 0)
            return k;
        --i;
    }
}

// Header comments in ASCII: a waveform viewer refuses a file whose header
// comment holds other bytes, and a logic-analyser reader stops at the first
// comment among the values, so frames and collisions are listed in the
// header, each with its instant.
QByteArray rahmenText(const GelesenerRahmen& r, Zeit us)
{
    // A name is kept only if it is printable ASCII without space or '$'; a '$' could form the
    // token $end, which closes the comment.
    QString zeichen = Zeichenname(r.daten);
    const bool ascii = std::all_of(zeichen.begin(), zeichen.end(), [](QChar c) {
        return c.unicode() > 0x20 && c.unicode() < 0x7F && c != QLatin1Char('$');
    });
    if (!ascii)
        zeichen.clear(); // the hex code says it all the same
    // The state words are spelled in ASCII so that the header stays ASCII.
    const QString zustand = r.praeambel ? QStringLiteral("Praeambel")
                            : r.stimmt  ? QStringLiteral("richtig")
                                        : QStringLiteral("beschaedigt (~)");
    // The data byte is written as two upper-case hex digits and the check code as four binary
    // digits, padded with zeros.
    return QStringLiteral("  bei %1 us: Rahmen an %2 von %3: %4(0x%5), Pruefcode %6, %7\n")
        .arg(us)
        .arg(r.ziel)
        .arg(r.quelle)
        .arg(zeichen.isEmpty() ? QString() : zeichen + QLatin1Char(' '))
        .arg(QString::number(r.daten, 16).toUpper().rightJustified(2, QLatin1Char('0')))
        .arg(r.pruefcode, 4, 2, QLatin1Char('0'))
        .arg(zustand)
        .toLatin1();
}

// Written so that kollisionIn reads it back: the bit read is the opposite of the bit sent, and the
// duration is rounded to µs. Example: sent 1, 4'000'400 ns, gives "gesendet 1, gelesen 0, Dauer
// 4000 us".
QByteArray kollisionText(const Kollisionsmeldung& k, Zeit us)
{
    return "  bei " + QByteArray::number(us) + " us: Kollision: gesendet " +
           QByteArray(k.gesendet ? "1" : "0") + ", gelesen " + QByteArray(k.gesendet ? "0" : "1") +
           ", Dauer " + QByteArray::number((k.dauer + kUs / 2) / kUs) + " us\n";
}

// Expects 0 ≤ imTag < kTag. Example: 3'723'000'001'000 ns gives "01:02:03.000001".
QString uhrzeit(Zeit imTag)
{
    const Zeit us = imTag / kUs;
    const Zeit s = us / 1'000'000;
    return QString::asprintf("%02d:%02d:%02d.%06d", static_cast<int>(s / 3600),
                             static_cast<int>(s / 60 % 60), static_cast<int>(s % 60),
                             static_cast<int>(us % 1'000'000));
}

// ---------------------------------------------------------------------------
// Reading
//
// A file may ask for anything; what the reader keeps is bounded apart from
// the file's size: tokens are views into the text, a comment is kept only
// as far as its first kKommentarKopf bytes, and the lists of levels, gaps
// and collisions stop at their bounds (uVcd.h).

// The comment text searched for the bit time, the address and the start.
constexpr std::size_t kKommentarKopf = 64 * 1024;
// Tokens a definition ($var, $timescale) may have: a name with its range
// written apart ("bus [7 : 0]") needs a few more than four.
constexpr int kHoechstensTeile = 32;

// The six white-space bytes, which are also the only control bytes LiesVcd lets through.
bool weiss(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

QString zitat(std::string_view token)
{
    // Long junk is cut so that the message stays readable.
    QString t = QString::fromUtf8(token.data(),
                                  static_cast<qsizetype>(std::min<std::size_t>(token.size(), 40)));
    if (token.size() > 40)
        t += QStringLiteral("…");
    return QStringLiteral("„%1“").arg(t);
}

struct Leser
{
    const char* p;
    const char* ende;
    int zeile = 1;

    // The next token, or empty at the end; its line in tokenZeile.
    int tokenZeile = 1;
    // Returns a view into the text, never a copy; it stays valid as long as the QByteArray given
    // to LiesVcd.
    std::string_view naechstes()
    {
        while (p < ende && weiss(*p)) {
            if (*p == '\n')
                ++zeile;
            ++p;
        }
        // Taken after the white space is skipped, so that it names the line the token starts on,
        // for messages.
        tokenZeile = zeile;
        const char* anfang = p;
        while (p < ende && !weiss(*p))
            ++p;
        return {anfang, static_cast<std::size_t>(p - anfang)};
    }

    [[noreturn]] void abgeschnitten(std::string_view befehl, int beginn) const
    {
        fehler(zeile, QStringLiteral("Die Datei endet in %1 aus Zeile %2, vor dessen $end; "
                                     "sie ist abgeschnitten.")
                          .arg(zitat(befehl))
                          .arg(beginn));
    }

    // The tokens up to $end of a definition that began at line beginn; a
    // definition is short.
    std::vector<std::string_view> bisEnde(std::string_view befehl, int beginn)
    {
        std::vector<std::string_view> teile;
        for (;;) {
            const std::string_view t = naechstes();
            if (t.empty())
                abgeschnitten(befehl, beginn);
            if (t == "$end")
                return teile;
            // The check comes before the push, so a definition keeps at most kHoechstensTeile
            // tokens and the next one throws.
            if (teile.size() >= kHoechstensTeile)
                fehler(beginn, QStringLiteral("%1 hat mehr als %2 Teile vor seinem $end.")
                                   .arg(zitat(befehl))
                                   .arg(kHoechstensTeile));
            teile.push_back(t);
        }
    }

    // The text up to $end of a command that began at line beginn, kept in
    // the file: a comment of any length costs nothing.
    std::string_view inhaltBisEnde(std::string_view befehl, int beginn)
    {
        // The view starts before the white space after the command, so "$comment\n a b\n$end"
        // gives "\n a b\n".
        const char* anfang = p;
        for (;;) {
            const std::string_view t = naechstes();
            if (t.empty())
                abgeschnitten(befehl, beginn);
            // t.data() points at $end in the text, so the view spans everything between the
            // command and it.
            if (t == "$end")
                return {anfang, static_cast<std::size_t>(t.data() - anfang)};
        }
    }
};

// Works like Leser::naechstes on a view it shortens. When only white space is left, it returns
// empty and leaves text empty.
std::string_view naechstesIn(std::string_view& text)
{
    std::size_t i = 0;
    while (i < text.size() && weiss(text[i]))
        ++i;
    std::size_t j = i;
    while (j < text.size() && !weiss(text[j]))
        ++j;
    const std::string_view t = text.substr(i, j - i);
    text.remove_prefix(j);
    return t;
}

// Accepts only ASCII digits and no sign. Callers also bound the number of digits before calling
// zahl.
bool istZahl(std::string_view t)
{
    return !t.empty() &&
           std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Zeit zahl(std::string_view t)
{
    Zeit wert = 0;
    // The result of from_chars is not checked here; callers first check istZahl and the length.
    std::from_chars(t.data(), t.data() + t.size(), wert);
    return wert;
}

// "Kollision: gesendet 0, gelesen 1, Dauer 4000 us", as our files have
// written a collision: in a comment of its own among the values, and after
// "bei <instant> us:" in a line of the header.
struct Kollisionstext
{
    Zeit dauer = 0;
    bool gesendet = false;
};
std::optional<Kollisionstext> kollisionIn(std::string_view text)
{
    // Exactly eight tokens with nothing after them. The fixed words sit at 0, 1, 3, 5 and 7, the
    // bits "0," or "1," at 2 and 4, and up to 12 digits at 6.
    const std::string_view soll[] = {"Kollision:", "gesendet", "", "gelesen",
                                     "",           "Dauer",    "", "us"};
    std::string_view teil[8];
    for (std::string_view& t : teil)
        t = naechstesIn(text);
    if (!naechstesIn(text).empty())
        return std::nullopt;
    for (int i : {0, 1, 3, 5, 7})
        if (teil[i] != soll[i])
            return std::nullopt;
    const auto bit = [](std::string_view t) { return t == "0," || t == "1,"; };
    if (!bit(teil[2]) || !bit(teil[4]) || !istZahl(teil[6]) || teil[6].size() > 12)
        return std::nullopt;
    // Example: "Kollision: gesendet 1, gelesen 0, Dauer 4000 us" gives 4'000'000 ns, sent high.
    // The bit read is not compared with the bit sent.
    return Kollisionstext{zahl(teil[6]) * kUs, teil[2] == "1,"};
}

// A timescale: 1, 10 or 100 of s, ms, us, ns, ps or fs, as a fraction of ns.
bool zeitskala(const QString& text, Zeit& mal, Zeit& teil)
{
    static const QRegularExpression muster(QStringLiteral("^(1|10|100)(s|ms|us|ns|ps|fs)$"));
    const QRegularExpressionMatch m = muster.match(text);
    if (!m.hasMatch())
        return false;
    const Zeit zahl = m.captured(1).toLongLong();
    const QString einheit = m.captured(2);
    // A time unit is mal / teil ns. Example: "10ps" gives 10/1000, and "100ms" gives
    // 100'000'000/1. For ns both stay at the number and 1.
    mal = zahl;
    teil = 1;
    if (einheit == QLatin1String("s"))
        mal *= 1'000'000'000;
    else if (einheit == QLatin1String("ms"))
        mal *= 1'000'000;
    else if (einheit == QLatin1String("us"))
        mal *= 1000;
    else if (einheit == QLatin1String("ps"))
        teil = 1000;
    else if (einheit == QLatin1String("fs"))
        teil = 1'000'000;
    return true;
}

QString verbunden(const std::vector<std::string_view>& teile, std::string_view zwischen)
{
    QByteArray text;
    for (std::size_t i = 0; i < teile.size(); ++i) {
        if (i > 0)
            text.append(zwischen.data(), static_cast<qsizetype>(zwischen.size()));
        text.append(teile[i].data(), static_cast<qsizetype>(teile[i].size()));
    }
    // The bytes are joined first and then decoded as UTF-8 as a whole.
    return QString::fromUtf8(text);
}

struct Signal
{
    // The width the $var names.
    int breite = 0;
    bool heisstLeitung = false;
    int platz = -1; // the slot a name "Platz_<n>" gives
    int liste = -1; // -1: not followed; 0: the line; 1 on: a slot
};

// Identifiers looked up by a view into the text, without a copy.
struct KennungHash
{
    using is_transparent = void;
    // With is_transparent and std::equal_to<>, find takes a string_view, so no std::string is
    // built for each value read.
    std::size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
};
using Kennungen = std::unordered_map<std::string, int, KennungHash, std::equal_to<>>;

// A stretch of time for a message: "3 s", "12 min", "5 h", "1157 Tage".
QString dauerText(Zeit ns)
{
    // Divisions truncate: 119 s gives "119 s", 7199 s gives "119 min", and 172'800 s gives "2
    // Tage".
    const Zeit s = ns / TLeitungsverlauf::kSekunde;
    if (s < 120)
        return QStringLiteral("%1 s").arg(s);
    if (s < 2 * 3600)
        return QStringLiteral("%1 min").arg(s / 60);
    if (s < 2 * 86'400)
        return QStringLiteral("%1 h").arg(s / 3600);
    return QStringLiteral("%1 Tage").arg(s / 86'400);
}

QString zeitText(Zeit ns)
{
    // Milliseconds get four significant digits in German notation: 1'500'000 ns gives "1,5 ms".
    if (ns >= kMs)
        return QStringLiteral("%1 ms").arg(
            QLocale(QLocale::German).toString(static_cast<double>(ns) / kMs, 'g', 4));
    if (ns >= kUs)
        return QStringLiteral("%1 µs").arg(ns / kUs);
    return QStringLiteral("%1 ns").arg(ns);
}

} // namespace

// ---------------------------------------------------------------------------

Zeit KuerzesterPuls(const std::vector<Flanke>& leitung)
{
    Zeit kuerzester = 0;
    // Starting at 2 leaves out the time from the first entry, which is the starting level and not
    // a change. Example: {0,low},{3,high},{7,low},{8,high} gives 1. With no pulse the result is 0.
    for (std::size_t i = 2; i < leitung.size(); ++i) {
        const Zeit dauer = leitung[i].zeit - leitung[i - 1].zeit;
        if (dauer > 0 && (kuerzester == 0 || dauer < kuerzester))
            kuerzester = dauer;
    }
    return kuerzester;
}

Aufnahme NimmAuf(const TLeitungsverlauf& verlauf, Zeit von, Zeit bis)
{
    Aufnahme a;
    // The start moves up to the history's beginning and to its first covered stretch.
    a.von = std::max(von, verlauf.Anfang());
    if (!verlauf.Abdeckung().empty())
        a.von = std::max(a.von, verlauf.Abdeckung().front().von);
    // bis is at most the horizon and never before von, so a stretch outside the history has von ==
    // bis.
    a.bis = std::max(a.von, std::min(bis, verlauf.Horizont()));
    a.bitzeit = verlauf.Einstellung().bitzeit;
    // Marks the bit time as given, the way LiesVcd marks one it found in the header, rather than
    // guessed from pulses.
    a.bitzeitAusDatei = true;
    a.eigeneAdresse = verlauf.Einstellung().eigeneAdresse;
    // Folds the wall-clock time into 0..kTag, even for a negative sum: −1 s gives kTag − 10⁹ ns,
    // 23:59:59.
    a.wanduhr = ((a.von + verlauf.WanduhrVersatz()) % kTag + kTag) % kTag;

    // The list starts with the level at von; setze then records only changes up to bis, both ends
    // included.
    a.leitung.push_back({a.von, verlauf.PegelBei(a.von)});
    const auto& flanken = verlauf.Flanken();
    for (std::size_t i = verlauf.ErsteFlankeNach(a.von); i < flanken.size(); ++i) {
        if (flanken[i].zeit > a.bis)
            break;
        setze(a.leitung, a.von, flanken[i].zeit, flanken[i].pegel);
    }

    // Where the history holds no level: before, between and after its stretches.
    Zeit bekannt = a.von;
    for (const Abschnitt& s : verlauf.Abdeckung()) {
        if (s.bis < a.von || s.von > a.bis)
            continue;
        if (s.von > bekannt)
            a.luecken.push_back({bekannt, s.von});
        bekannt = std::max(bekannt, s.bis);
    }
    if (verlauf.HatAufzeichnung() && bekannt < a.bis)
        a.luecken.push_back({bekannt, a.bis});
    // And where the record says it holds none (a recording's x).
    for (const Abschnitt& l : verlauf.Luecken())
        if (l.bis > a.von && l.von < a.bis)
            a.luecken.push_back({std::max(l.von, a.von), std::min(l.bis, a.bis)});
    // After sorting, gaps that overlap or touch are joined: [2,5) and [5,8) become [2,8).
    std::sort(a.luecken.begin(), a.luecken.end(),
              [](const Abschnitt& x, const Abschnitt& y) { return x.von < y.von; });
    std::vector<Abschnitt> vereint;
    for (const Abschnitt& l : a.luecken) {
        if (!vereint.empty() && l.von <= vereint.back().bis)
            vereint.back().bis = std::max(vereint.back().bis, l.bis);
        else
            vereint.push_back(l);
    }
    a.luecken = std::move(vereint);

    // The map keeps the slots in order of their numbers. Edges before von are all placed at von,
    // where setze keeps only the last one, so each list starts with the level the slot had at von.
    std::map<int, std::vector<Flanke>> plaetze;
    for (const auto& [platz, pegel] : verlauf.PlatzpegelVorher())
        setze(plaetze[platz], a.von, a.von, pegel);
    for (const Platzflanke& f : verlauf.Plaetze()) {
        // Stops at the first edge after bis, which holds only while the slot edges are ordered by
        // time.
        if (f.zeit > a.bis)
            break;
        setze(plaetze[f.platz], a.von, std::max(f.zeit, a.von), f.pegel);
    }
    for (auto& [nummer, liste] : plaetze)
        a.plaetze.push_back({nummer, std::move(liste), {}});

    for (const Kollisionsmeldung& k : verlauf.Kollisionen())
        if (k.zeit >= a.von && k.zeit <= a.bis)
            a.kollisionen.push_back(k);

    // Every frame starting in [von,bis] is kept, damaged ones and preambles included; only correct
    // frames that are not preambles teach an address.
    for (const Rahmeneintrag& e : verlauf.Rahmen()) {
        const GelesenerRahmen& r = e.rahmen;
        if (r.start < a.von || r.start > a.bis)
            continue;
        a.rahmen.push_back(r);
        if (!r.stimmt || r.praeambel)
            continue;
        // A correct frame has one sender: the only slot on at its start bit.
        Aufnahme::Platz* sender = nullptr;
        int an = 0;
        // Each slot is sampled in the middle of the first bit. If exactly one slot is high, it
        // gets the frame's source address once; with none or several high, nothing is learned.
        for (Aufnahme::Platz& p : a.plaetze)
            if (pegelIn(p.flanken, r.start + e.bitzeit / 2)) {
                sender = &p;
                ++an;
            }
        if (an == 1 && std::find(sender->adressen.begin(), sender->adressen.end(), r.quelle) ==
                           sender->adressen.end())
            sender->adressen.push_back(r.quelle);
    }
    return a;
}

QByteArray SchreibeVcd(const Aufnahme& a, const QDateTime& datum)
{
    QByteArray aus;
    aus +=
        "$date\n  " + datum.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() + "\n$end\n";
    aus += "$version\n  Bitlauf\n$end\n";
    aus += "$comment\n  Bitlauf-Aufzeichnung der Leitung\n";
    // Written in the form bitzeitMuster reads back; the rate is rounded, so 4'000'000 ns gives 250
    // bit/s.
    if (a.bitzeit > 0)
        aus += QStringLiteral("  Bitzeit: %1 ns (%2 bit/s)\n")
                   .arg(a.bitzeit)
                   .arg(qRound64(1e9 / static_cast<double>(a.bitzeit)))
                   .toUtf8();
    // A negative address or wall-clock time is unknown and is not written; LiesVcd finds these
    // lines by their patterns.
    if (a.eigeneAdresse >= 0)
        aus += QStringLiteral("  Eigene Adresse: %1\n").arg(a.eigeneAdresse).toUtf8();
    if (a.wanduhr >= 0)
        aus += "  Beginn: " + uhrzeit(a.wanduhr).toUtf8() + "\n";
    aus += "  Leitung: alle Plaetze verodert (wired-OR)\n";
    for (const Aufnahme::Platz& p : a.plaetze) {
        QStringList adressen;
        for (int adresse : p.adressen)
            adressen << QString::number(adresse);
        aus += QStringLiteral("  Platz %1: %2\n")
                   .arg(p.nummer)
                   .arg(adressen.isEmpty()
                            ? QStringLiteral("keine Adresse erkannt")
                            : QStringLiteral("Adresse %1").arg(adressen.join(QStringLiteral(", "))))
                   .toUtf8();
    }
    aus += "$end\n";

    // Frames and collisions, in time order, at their instants on the file's clock.
    const auto us = [&](Zeit t) { return (t - a.von + kUs / 2) / kUs; };
    if (!a.rahmen.empty() || !a.kollisionen.empty()) {
        aus += "$comment\n  Rahmen und Kollisionen (Zeit in us ab #0):\n";
        // Merges the two time-ordered lists: collisions before a frame's start come first, and one
        // at the frame's very start comes after it.
        std::size_t k = 0;
        for (const GelesenerRahmen& r : a.rahmen) {
            for (; k < a.kollisionen.size() && a.kollisionen[k].zeit < r.start; ++k)
                aus += kollisionText(a.kollisionen[k], us(a.kollisionen[k].zeit));
            aus += rahmenText(r, us(r.start));
        }
        for (; k < a.kollisionen.size(); ++k)
            aus += kollisionText(a.kollisionen[k], us(a.kollisionen[k].zeit));
        aus += "$end\n";
    }
    // A timescale of 1 µs makes each instant written below a count of microseconds.
    aus += "$timescale 1 us $end\n$scope module Bitlauf $end\n";

    std::vector<std::vector<Wert>> draehte;
    std::vector<QByteArray> kennungen;
    // The line always gets kennung(0) and the name "Leitung", so LiesVcd takes it before any other
    // one-bit signal; slots are named "Platz_<n>", which platzMuster reads when n has one or two
    // digits.
    aus += "$var wire 1 " + kennung(0) + " Leitung $end\n";
    draehte.push_back(werteVon(a.leitung, a));
    kennungen.push_back(kennung(0));
    for (const Aufnahme::Platz& p : a.plaetze) {
        // The count before the push is the wire's index, so the identifiers are kennung(0),
        // kennung(1), … in the order of the wires.
        kennungen.push_back(kennung(static_cast<int>(kennungen.size())));
        aus += "$var wire 1 " + kennungen.back() + " Platz_" + QByteArray::number(p.nummer) +
               " $end\n";
        draehte.push_back(werteVon(p.flanken, a));
    }
    aus += "$upscope $end\n$enddefinitions $end\n";

    // The instants of all wires, merged.
    struct Eintrag
    {
        Zeit us;
        std::size_t i;
        std::size_t j;
    };
    std::vector<Eintrag> folge;
    for (std::size_t i = 0; i < draehte.size(); ++i)
        for (std::size_t j = 0; j < draehte[i].size(); ++j)
            folge.push_back({draehte[i][j].us, i, j});
    // The stable sort keeps the wires in order within an instant, line first.
    std::stable_sort(folge.begin(), folge.end(),
                     [](const Eintrag& x, const Eintrag& y) { return x.us < y.us; });

    // Values at instant 0 go into $dumpvars. Every later instant is written once as "#n", followed
    // by its values.
    aus += "#0\n$dumpvars\n";
    std::size_t k = 0;
    for (; k < folge.size() && folge[k].us == 0; ++k)
        aus += draehte[folge[k].i][folge[k].j].wert + kennungen[folge[k].i] + "\n";
    aus += "$end\n";
    Zeit zuletzt = 0;
    for (; k < folge.size(); ++k) {
        const Eintrag& e = folge[k];
        if (e.us != zuletzt) {
            aus += "#" + QByteArray::number(e.us) + "\n";
            zuletzt = e.us;
        }
        aus += draehte[e.i][e.j].wert + kennungen[e.i] + "\n";
    }
    // A last instant marks the end of the stretch, so that reading the file back gives the same
    // bis, since LiesVcd takes bis from the last instant.
    const Zeit ende = (a.bis - a.von + kUs / 2) / kUs;
    if (ende > zuletzt)
        aus += "#" + QByteArray::number(ende) + "\n";
    return aus;
}

Aufnahme LiesVcd(const QByteArray& text)
{
    // Text only: control characters other than white space mark a binary file.
    {
        // The whole text is scanned before any parsing; the message gives the line and the
        // offending byte in hex.
        int zeile = 1;
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            if (b == '\n')
                ++zeile;
            else if ((b < 0x20 && b != '\t' && b != '\r' && b != '\f' && b != '\v') || b == 0x7F)
                fehler(zeile, QStringLiteral("Die Datei enthält Binärdaten (Byte 0x%1); sie ist "
                                             "keine VCD-Datei.")
                                  .arg(b, 2, 16, QLatin1Char('0')));
        }
    }
    // Every token is a view into text, which lives until the function returns.
    Leser leser{text.constData(), text.constData() + text.size()};

    std::string_view t = leser.naechstes();
    if (t.empty())
        fehler(1, QStringLiteral("Die Datei ist leer; sie ist keine VCD-Datei."));
    if (t[0] != '$' && t[0] != '#')
        fehler(leser.tokenZeile,
               QStringLiteral("Die Datei ist keine VCD-Datei (Value Change Dump): sie beginnt mit "
                              "%1 statt mit einem Befehl wie $date, $timescale oder $var.")
                   .arg(zitat(t)));
    // A file that does not end with a newline is taken as cut off; its last line is the number of
    // newlines plus one.
    if (!text.endsWith('\n')) {
        const int letzte = static_cast<int>(text.count('\n')) + 1;
        fehler(letzte, QStringLiteral("Die Datei bricht mitten in der Zeile ab; sie ist "
                                      "abgeschnitten."));
    }

    Aufnahme a;
    // Without a $timescale one unit is 1 ns.
    Zeit mal = 1, teil = 1; // ns per time unit, as a fraction
    Kennungen kennungen;
    std::vector<Signal> signale;
    std::string kommentar; // the first kKommentarKopf bytes of the header's comments
    // Collisions listed in the header, at instants of the file's clock in ns.
    std::vector<Kollisionsmeldung> kopfKollisionen;
    bool kollisionenAusgelassen = false;
    // Header collisions and value collisions share one bound. Past it they are dropped, and one
    // note says so at the end.
    auto nimmKollision = [&](std::vector<Kollisionsmeldung>& liste, Zeit zeit,
                             const Kollisionstext& k) {
        if (kopfKollisionen.size() + a.kollisionen.size() >= kVcdHoechstensKollisionen) {
            kollisionenAusgelassen = true;
            return;
        }
        liste.push_back({zeit, k.dauer, k.gesendet});
    };

    // The header, up to $enddefinitions.
    static const QRegularExpression platzMuster(QStringLiteral("^Platz_(\\d{1,2})$"));
    // Every token before $enddefinitions must be a command, so the loop ends only there or with an
    // error.
    for (;; t = leser.naechstes()) {
        if (t.empty())
            fehler(leser.zeile, QStringLiteral("Die Datei endet vor $enddefinitions; ihr fehlen "
                                               "die Kopfdaten mit den Signaldefinitionen."));
        const int zeile = leser.tokenZeile;
        if (t[0] != '$')
            fehler(zeile, QStringLiteral("%1 steht vor $enddefinitions; der Datei fehlen die "
                                         "Kopfdaten mit den Signaldefinitionen.")
                              .arg(zitat(t)));
        if (t == "$enddefinitions") {
            leser.inhaltBisEnde(t, zeile);
            break;
        }
        if (t == "$timescale") {
            const auto teile = leser.bisEnde(t, zeile);
            // The tokens are joined without spaces, so "1 us" and "1us" both match; the message
            // joins them with spaces.
            if (!zeitskala(verbunden(teile, ""), mal, teil)) {
                const QByteArray genannt = verbunden(teile, " ").toUtf8();
                fehler(zeile, QStringLiteral("Unbekannte Zeiteinheit %1.")
                                  .arg(zitat({genannt.constData(),
                                              static_cast<std::size_t>(genannt.size())})));
            }
        } else if (t == "$var") {
            const auto teile = leser.bisEnde(t, zeile);
            // The tokens are type, width, identifier and name; the width may have up to six
            // digits.
            if (teile.size() < 4 || !istZahl(teile[1]) || teile[1].size() > 6)
                fehler(zeile, QStringLiteral("Unvollständige Signaldefinition $var."));
            if (teile[2].size() > kVcdLaengsteKennung)
                fehler(zeile, QStringLiteral("Die Kennung %1 ist länger als %2 Zeichen.")
                                  .arg(zitat(teile[2]))
                                  .arg(kVcdLaengsteKennung));
            // Several names may share one identifier; the first one counts.
            if (kennungen.find(teile[2]) != kennungen.end())
                continue;
            if (signale.size() >= kVcdHoechstensSignale)
                fehler(zeile, QStringLiteral("Die Datei definiert mehr als %1 Signale.")
                                  .arg(kVcdHoechstensSignale));
            Signal s;
            s.breite = static_cast<int>(zahl(teile[1]));
            s.heisstLeitung = teile[3] == "Leitung";
            // No name longer than eight bytes can match the pattern, so longer names skip the
            // regular expression.
            if (teile[3].size() <= 9) {
                const QRegularExpressionMatch m = platzMuster.match(
                    QString::fromLatin1(teile[3].data(), static_cast<qsizetype>(teile[3].size())));
                if (m.hasMatch())
                    s.platz = m.captured(1).toInt();
            }
            kennungen.emplace(std::string(teile[2]), static_cast<int>(signale.size()));
            signale.push_back(s);
        } else {
            const std::string_view inhalt = leser.inhaltBisEnde(t, zeile);
            if (t == "$comment") {
                // Only the first kKommentarKopf bytes of all header comments together are kept for
                // the patterns below, each comment followed by a space; the collision lines are
                // still read from every comment in full.
                if (kommentar.size() < kKommentarKopf) {
                    kommentar.append(inhalt.substr(0, kKommentarKopf - kommentar.size()));
                    kommentar += ' ';
                }
                // The list of frames and collisions: "bei <n> us: Kollision: …".
                std::string_view rest = inhalt;
                // Each line of the comment is tried as "bei <n> us:" followed by a collision;
                // frame lines fail kollisionIn and are passed over. The instant, in µs, stays on
                // the file's clock until erstes is known.
                while (!rest.empty()) {
                    const std::size_t umbruch = rest.find('\n');
                    std::string_view zeile = rest.substr(0, umbruch);
                    rest.remove_prefix(umbruch == std::string_view::npos ? rest.size()
                                                                         : umbruch + 1);
                    if (naechstesIn(zeile) != "bei")
                        continue;
                    const std::string_view us = naechstesIn(zeile);
                    if (!istZahl(us) || us.size() > 12 || naechstesIn(zeile) != "us:")
                        continue;
                    if (const auto k = kollisionIn(zeile))
                        nimmKollision(kopfKollisionen, zahl(us) * kUs, *k);
                }
            }
            // $date, $version, $scope, $upscope and other tools' additions say
            // nothing about the line.
        }
    }

    // The line: the signal "Leitung" of a file of ours, else the first one
    // of one bit; the slots by their names.
    const int zeileEnde = leser.tokenZeile;
    // Prefers a one-bit signal named "Leitung" and falls back to the first one-bit signal defined.
    auto leitung = std::find_if(signale.begin(), signale.end(),
                                [](const Signal& s) { return s.breite == 1 && s.heisstLeitung; });
    if (leitung == signale.end())
        leitung = std::find_if(signale.begin(), signale.end(),
                               [](const Signal& s) { return s.breite == 1; });
    if (leitung == signale.end())
        fehler(zeileEnde, QStringLiteral("Die Datei definiert kein Signal von einem Bit, das die "
                                         "Leitung sein könnte."));
    leitung->liste = 0;
    std::vector<int> platzNummer;
    for (Signal& s : signale) {
        // Every other one-bit signal named "Platz_<n>" gets list 1, 2, … in the order of
        // definition; platzNummer[list − 1] holds its slot number.
        if (s.liste < 0 && s.breite == 1 && s.platz >= 0) {
            s.liste = static_cast<int>(platzNummer.size()) + 1;
            platzNummer.push_back(s.platz);
        }
    }
    std::vector<std::vector<Flanke>> listen(platzNummer.size() + 1);
    std::size_t platzWechsel = 0; // entries in the slots' lists together

    // The changes. Instants are kept from the file's first one on, so that
    // a file's clock near the end of the range costs the picture nothing.
    Zeit erstes = -1;   // the file's first instant, ns
    Zeit jetzt = -1;    // since then
    Zeit roh = 0;       // the last instant as written
    Zeit lueckeAb = -1; // the line is unknown since then
    Zeit endeBei = -1;  // where reading stopped at a bound
    QString warum;      // and why
    // A value before any "#" lies at instant 0, and that instant then starts the clock.
    auto instant = [&]() {
        if (jetzt < 0) {
            erstes = 0;
            jetzt = 0;
        }
        return jetzt;
    };
    for (t = leser.naechstes(); !t.empty(); t = leser.naechstes()) {
        const int zeile = leser.tokenZeile;
        const char c = t[0];
        if (c == '#') {
            const std::string_view ziffern = t.substr(1);
            // Up to 18 digits are accepted.
            if (!istZahl(ziffern) || ziffern.size() > 18)
                fehler(zeile, QStringLiteral("Ungültige Zeitangabe %1.").arg(zitat(t)));
            const Zeit wert = zahl(ziffern);
            // Equal instants are allowed; a smaller one is an error.
            if (jetzt >= 0 && wert < roh)
                fehler(zeile,
                       QStringLiteral("Die Zeit geht zurück: #%1 nach #%2.").arg(wert).arg(roh));
            // Keeps wert * mal in range: with a timescale of 1 s, mal is 10⁹, so wert may be at
            // most max() / 10⁹.
            if (wert > std::numeric_limits<Zeit>::max() / mal)
                fehler(zeile, QStringLiteral("Die Zeitangabe %1 ist zu groß.").arg(zitat(t)));
            roh = wert;
            // Multiplies before dividing, and the result is truncated: with 10 ps, #250 gives
            // 250·10/1000 = 2 ns.
            const Zeit ns = wert * mal / teil;
            // Every time is counted from the first instant: a file starting at #5000 with 1 µs has
            // jetzt 0 there.
            if (jetzt < 0)
                erstes = ns;
            jetzt = ns - erstes;
            // Reading stops at the first instant past kVcdLaengste, and the cut is placed at the
            // bound.
            if (jetzt > kVcdLaengste) {
                endeBei = kVcdLaengste;
                warum = QStringLiteral("Die Aufzeichnung reicht über %1; gelesen sind ihre ersten "
                                       "%2, der Rest ist ausgelassen.")
                            .arg(dauerText(ns - erstes), dauerText(kVcdLaengste));
                break;
            }
            continue;
        }
        if (c == '$') {
            if (t == "$dumpvars" || t == "$dumpall" || t == "$dumpon" || t == "$dumpoff" ||
                t == "$end")
                continue; // the values inside are read as any others
            if (t == "$comment") {
                // An earlier version of ours wrote collisions here.
                if (const auto k = kollisionIn(leser.inhaltBisEnde(t, zeile)))
                    nimmKollision(a.kollisionen, instant(), *k);
                continue;
            }
            fehler(zeile, QStringLiteral("Unbekannter Befehl %1.").arg(zitat(t)));
        }
        std::string_view wert;
        std::string_view id;
        // A scalar value and its identifier share one token ("1!"); a vector, real or string value
        // is followed by the identifier as the next token.
        if (c == '0' || c == '1' || c == 'x' || c == 'X' || c == 'z' || c == 'Z') {
            wert = t.substr(0, 1);
            id = t.substr(1);
        } else if (c == 'b' || c == 'B' || c == 'r' || c == 'R' || c == 's' || c == 'S') {
            wert = t.substr(1);
            id = leser.naechstes();
        } else {
            fehler(zeile, QStringLiteral("Unverständlicher Wert %1.").arg(zitat(t)));
        }
        if (id.empty())
            fehler(zeile, QStringLiteral("Dem Wert %1 fehlt das Signal.").arg(zitat(t)));
        const auto gefunden = kennungen.find(id);
        if (gefunden == kennungen.end())
            fehler(zeile,
                   QStringLiteral("Wert für das nicht definierte Signal %1.").arg(zitat(id)));
        const Signal& s = signale[static_cast<std::size_t>(gefunden->second)];
        // Values of signals that are not followed are passed over once their identifier is known
        // to be defined.
        if (s.liste < 0)
            continue;
        if (c == 'r' || c == 'R' || c == 's' || c == 'S' || wert.empty())
            fehler(zeile, QStringLiteral("Unverständlicher Wert %1 für ein Signal von einem Bit.")
                              .arg(zitat(t)));
        // A binary vector on a one-bit signal counts by its last bit: "b0001" gives 1.
        const char bit = wert.back();
        if (bit != '0' && bit != '1' && bit != 'x' && bit != 'X' && bit != 'z' && bit != 'Z')
            fehler(zeile, QStringLiteral("Unverständlicher Wert %1.").arg(zitat(t)));
        const Zeit zeit = instant();
        // x and z count as unknown. They are stored as low in the list, and for the line the gap
        // below records them.
        const bool bekannt = bit == '0' || bit == '1';
        std::vector<Flanke>& liste = listen[static_cast<std::size_t>(s.liste)];
        // The lists stop at their bound, at this instant: the window's
        // history keeps no more.
        const std::size_t vorher = liste.size();
        // The line's changes and gaps count together against the bound; the slots share a single
        // count. Reaching the bound cuts reading at this instant.
        if ((s.liste == 0 && vorher + a.luecken.size() >= kVcdHoechstensWechsel) ||
            (s.liste > 0 && platzWechsel >= kVcdHoechstensWechsel)) {
            endeBei = zeit;
            warum = QStringLiteral("Nach %1 Pegelwechseln %2 endet das Lesen bei %3; der Rest "
                                   "ist ausgelassen.")
                        .arg(kVcdHoechstensWechsel)
                        .arg(s.liste == 0 ? QStringLiteral("der Leitung")
                                          : QStringLiteral("der Plätze"))
                        .arg(dauerText(zeit));
            break;
        }
        // Lists start at 0, low, as setze's von.
        setze(liste, 0, zeit, bit == '1');
        if (s.liste > 0)
            platzWechsel += liste.size() - std::min(vorher, liste.size());
        // For the line, x or z opens a gap and a later 0 or 1 closes it; a gap that opens and
        // closes at one instant is dropped.
        if (s.liste == 0) {
            if (!bekannt && lueckeAb < 0)
                lueckeAb = zeit;
            else if (bekannt && lueckeAb >= 0) {
                if (zeit > lueckeAb)
                    a.luecken.push_back({lueckeAb, zeit});
                lueckeAb = -1;
            }
        }
    }
    // The recording starts at the file's first instant, and it ends at the last instant or at 0 if
    // there was none.
    a.von = 0;
    a.bis = std::max<Zeit>(jetzt, 0);
    if (endeBei >= 0) {
        // What lies at or after the cut goes; the levels before it stay.
        a.bis = endeBei;
        // At least the first entry stays, so that each list keeps its starting level.
        for (auto& liste : listen)
            while (liste.size() > 1 && liste.back().zeit >= endeBei)
                liste.pop_back();
        while (!a.luecken.empty() && a.luecken.back().von >= endeBei)
            a.luecken.pop_back();
        // The last gap left may run over the cut, so it is made to end there.
        if (!a.luecken.empty())
            a.luecken.back().bis = std::min(a.luecken.back().bis, endeBei);
        if (lueckeAb >= endeBei)
            lueckeAb = -1;
        // Collisions after the cut go; one at the cut stays.
        std::erase_if(a.kollisionen, [&](const Kollisionsmeldung& k) { return k.zeit > endeBei; });
        a.ausgelassen.append(warum);
    }
    // A gap still open at the end runs to bis.
    if (lueckeAb >= 0 && a.bis > lueckeAb)
        a.luecken.push_back({lueckeAb, a.bis});
    for (auto& liste : listen)
        if (liste.empty())
            liste.push_back({0, false});
    a.leitung = std::move(listen[0]);
    for (std::size_t i = 0; i < platzNummer.size(); ++i)
        a.plaetze.push_back({platzNummer[i], std::move(listen[i + 1]), {}});
    // The header's list, on the clock of the values.
    for (Kollisionsmeldung& k : kopfKollisionen) {
        // Header instants are moved onto the values' clock by erstes (0 without any instant);
        // those that then fall outside [0,bis] go.
        k.zeit -= std::max<Zeit>(erstes, 0);
        if (k.zeit >= 0 && k.zeit <= a.bis)
            a.kollisionen.push_back(k);
    }
    // The stable sort merges header and value collisions by time.
    std::stable_sort(
        a.kollisionen.begin(), a.kollisionen.end(),
        [](const Kollisionsmeldung& x, const Kollisionsmeldung& y) { return x.zeit < y.zeit; });
    if (kollisionenAusgelassen)
        a.ausgelassen.append(QStringLiteral("Die Datei nennt mehr als %1 Kollisionen; die "
                                            "weiteren sind ausgelassen.")
                                 .arg(kVcdHoechstensKollisionen));

    const QString kopf =
        QString::fromUtf8(kommentar.data(), static_cast<qsizetype>(kommentar.size()));
    static const QRegularExpression bitzeitMuster(QStringLiteral("Bitzeit: (\\d{1,12}) ns"));
    static const QRegularExpression adresseMuster(QStringLiteral("Eigene Adresse: (\\d{1,3})\\b"));
    static const QRegularExpression beginnMuster(
        QStringLiteral("Beginn: (\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{6})"));
    if (const auto m = bitzeitMuster.match(kopf); m.hasMatch()) {
        const Zeit bitzeit = m.captured(1).toLongLong();
        // A bit time outside what a station can send is passed over, and it is guessed from the
        // pulses below instead.
        if (bitzeit >= kVcdKuerzesteBitzeit && bitzeit <= kVcdLaengsteBitzeit) {
            a.bitzeit = bitzeit;
            a.bitzeitAusDatei = true;
        }
    }
    // Only addresses below 256 count.
    if (const auto m = adresseMuster.match(kopf); m.hasMatch() && m.captured(1).toInt() < 256)
        a.eigeneAdresse = m.captured(1).toInt();
    if (const auto m = beginnMuster.match(kopf); m.hasMatch()) {
        const Zeit s = m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 +
                       m.captured(3).toLongLong();
        // Reads back what uhrzeit writes: "01:02:03.000001" gives 3'723'000'001'000 ns, and hours
        // of 24 or more fold into one day.
        a.wanduhr = (s * 1'000'000 + m.captured(4).toLongLong()) * kUs % kTag;
    }
    if (!a.bitzeitAusDatei) {
        // Read no faster and no slower than a station can send: a pulse of a
        // nanosecond would make a frame of every few nanoseconds.
        const Zeit puls = KuerzesterPuls(a.leitung);
        // The bit time is the shortest pulse, kept within the station's rates, or 4 ms when the
        // line never changes. Each clamp adds a note to ausgelassen.
        a.bitzeit = puls > 0 ? std::clamp(puls, kVcdKuerzesteBitzeit, kVcdLaengsteBitzeit)
                             : kVorgabeBitzeit;
        if (puls > 0 && puls < kVcdKuerzesteBitzeit)
            a.ausgelassen.append(
                QStringLiteral("Der kürzeste Puls der Leitung dauert %1, kürzer als ein Bit bei "
                               "der schnellsten Rate; gelesen wird mit %2 je Bit, Kürzeres "
                               "ist ausgelassen.")
                    .arg(zeitText(puls), zeitText(kVcdKuerzesteBitzeit)));
        else if (puls > kVcdLaengsteBitzeit)
            a.ausgelassen.append(
                QStringLiteral("Der kürzeste Puls der Leitung dauert %1, länger als ein Bit bei "
                               "der langsamsten Rate; gelesen wird mit %2 je Bit.")
                    .arg(zeitText(puls), zeitText(kVcdLaengsteBitzeit)));
    }
    return a;
}

Aufnahme LiesVcdDatei(const QString& pfad)
{
    QFile datei;
    const QString name = QStringLiteral("„%1“").arg(QFileInfo(pfad).fileName());
    // Every outcome other than Opened throws with the file's name.
    switch (platform::openRegularFile(datei, pfad)) {
    case platform::OpenResult::Opened:
        break;
    case platform::OpenResult::Missing:
        throw platform::Exception(QStringLiteral("%1 gibt es nicht.").arg(name));
    case platform::OpenResult::Directory:
    case platform::OpenResult::NotRegular:
        throw platform::Exception(
            QStringLiteral("%1 ist keine gewöhnliche Datei und keine Aufzeichnung.").arg(name));
    case platform::OpenResult::Failed:
        throw platform::Exception(
            QStringLiteral("%1 lässt sich nicht öffnen: %2").arg(name, datei.errorString()));
    }
    auto zuGross = [&](qint64 groesse) {
        return platform::Exception(
            QStringLiteral("%1 ist %2 Byte groß, mehr als %3 MB; sie wird nicht geöffnet.")
                .arg(name)
                .arg(groesse)
                .arg(kVcdHoechstens / (1024 * 1024)));
    };
    // The size is checked before reading, and again on what was read.
    if (datei.size() > kVcdHoechstens)
        throw zuGross(datei.size());
    // One byte more than the limit: a file that grew since its size was asked.
    const QByteArray text = datei.read(kVcdHoechstens + 1);
    if (text.size() > kVcdHoechstens)
        throw zuGross(text.size());
    try {
        return LiesVcd(text);
    } catch (const platform::Exception& e) {
        // Reading errors get the file's name in front, so the message reads "„name“, Zeile n: …".
        throw platform::Exception(QStringLiteral("%1, %2").arg(name, e.Message()));
    }
}

// ---------------------------------------------------------------------------

Aufnahmequelle::Aufnahmequelle(Aufnahme aufnahme) : FAufnahme(std::move(aufnahme))
{
    // All slots' edges go into one time-ordered list; the stable sort keeps the slots in order at
    // one instant.
    for (const Aufnahme::Platz& p : FAufnahme.plaetze)
        for (const Flanke& f : p.flanken)
            FPlaetze.push_back({f.zeit, p.nummer, f.pegel});
    std::stable_sort(FPlaetze.begin(), FPlaetze.end(),
                     [](const Platzflanke& x, const Platzflanke& y) { return x.zeit < y.zeit; });
    FEinstellung.bitzeit = FAufnahme.bitzeit;
    // A recording without its station's address counts every correct frame
    // as one for this station.
    FEinstellung.eigeneAdresse =
        static_cast<std::uint8_t>(FAufnahme.eigeneAdresse >= 0 ? FAufnahme.eigeneAdresse : 0);
    // Without an address, alle is set along with address 0.
    FEinstellung.alle = FAufnahme.eigeneAdresse < 0;
}

Zeit Aufnahmequelle::HoleVerlauf(Zeit seit, std::vector<Flanke>& aus)
{
    const auto& l = FAufnahme.leitung;
    // Finds the first change after seit. The level at seit is that of the last entry at or before
    // seit, or low if there is none. Example: {0,low},{5,high} with seit 3 gives low, then
    // {5,high}.
    auto nach = std::upper_bound(l.begin(), l.end(), seit,
                                 [](Zeit z, const Flanke& f) { return z < f.zeit; });
    // As a bus gives it: the level at seit first, then the later changes.
    aus.push_back({seit, nach != l.begin() && std::prev(nach)->pegel});
    aus.insert(aus.end(), nach, l.end());
    // The recording's end serves as the horizon, up to which everything is known.
    return FAufnahme.bis;
}

Zeit Aufnahmequelle::HoleVerlaufMitPlaetzen(Zeit seit, std::vector<Flanke>& aus,
                                            std::vector<Platzflanke>& plaetze)
{
    // Unlike the line, this takes the slot edges at seit too, not only those after it.
    const auto ab = std::lower_bound(FPlaetze.begin(), FPlaetze.end(), seit,
                                     [](const Platzflanke& f, Zeit z) { return f.zeit < z; });
    plaetze.insert(plaetze.end(), ab, FPlaetze.end());
    return HoleVerlauf(seit, aus);
}

void Aufnahmequelle::HoleLuecken(Zeit seit, std::vector<Abschnitt>& aus)
{
    // Gaps ending after seit are given, including those that began before it.
    for (const Abschnitt& l : FAufnahme.luecken)
        if (l.bis > seit)
            aus.push_back(l);
}

std::uint64_t Aufnahmequelle::HoleLesungen(std::uint64_t ab, std::vector<Empfangslesung>&)
{
    // A recording holds no receiver reads, so the position stays where it was.
    return ab;
}

std::uint64_t Aufnahmequelle::HoleKollisionen(std::uint64_t ab, std::vector<Kollisionsmeldung>& aus)
{
    const auto& k = FAufnahme.kollisionen;
    // ab is an index into the collision list, and the list's size is returned so that the next
    // call goes on from there; an ab at or past the end adds nothing.
    if (ab < k.size())
        aus.insert(aus.end(), k.begin() + static_cast<std::ptrdiff_t>(ab), k.end());
    return k.size();
}

Zeit Aufnahmequelle::WanduhrVersatz()
{
    // Added to a time on the recording's clock, this gives the time of day. Without a wall-clock
    // time, von counts as midnight.
    return (FAufnahme.wanduhr >= 0 ? FAufnahme.wanduhr : 0) - FAufnahme.von;
}

std::unique_ptr<TLeitungsverlauf> Aufnahmequelle::NeuerVerlauf()
{
    const Zeit dauer = FAufnahme.bis - FAufnahme.von;
    // The history keeps at least the whole recording plus a second, so nothing read is dropped,
    // and it reads the recording once before it is returned.
    auto verlauf = std::make_unique<TLeitungsverlauf>(
        *this, std::max(TLeitungsverlauf::kAufbewahrung, dauer + TLeitungsverlauf::kSekunde),
        dauer);
    verlauf->Aktualisiere();
    return verlauf;
}

QString VcdAusAblage(const QMimeData* daten)
{
    if (daten == nullptr || !daten->hasUrls())
        return {};
    // Takes the first local file ending in ".vcd", in any case; without one, or without URLs, the
    // result is an empty string.
    for (const QUrl& url : daten->urls()) {
        if (url.isLocalFile() &&
            url.toLocalFile().endsWith(QLatin1String(".vcd"), Qt::CaseInsensitive))
            return url.toLocalFile();
    }
    return {};
}

} // namespace station
