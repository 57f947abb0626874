#pragma once
// A soak station (bench/soak.h) as a process of a test on the test network:
// started with a command line the test network gives, driven over stdin,
// and what it reported, line by line.

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SoakStation
{
    std::unique_ptr<QProcess> prozess;
    QByteArray aus;
    bool bereit = false;
    qint64 uhrVoraus = 0; // its monotonic clock minus ours when it was ready, s
    bool sendet = false;
    int kollisionen = 0;
    int gehoert = -1;     // remote stations it hears, last answer
    int leser = -1;       // readers its writer has matched, last answer
    int leitung = -1;     // the line's level, last answer
    int zweitquelle = -1; // noise refused from a second source, last answer
    QByteArray verworfen; // what its network bus dropped, by reason
    QByteArray empfangen;
    QByteArray fehler; // its stderr and messages, shown when a test ends

    // Starts it anew with befehl (program first) in umgebung; its output is
    // read in kontext's thread. Its children die with the test
    // (vorDemStart runs in the child before exec).
    void Starte(QObject* kontext, const std::vector<std::string>& befehl,
                const QProcessEnvironment& umgebung, std::function<void()> vorDemStart)
    {
        *this = SoakStation{};
        prozess = std::make_unique<QProcess>();
        prozess->setProcessEnvironment(umgebung);
        prozess->setChildProcessModifier(std::move(vorDemStart));
        QObject::connect(prozess.get(), &QProcess::readyReadStandardOutput, kontext,
                         [this] { Lies(); });
        QObject::connect(prozess.get(), &QProcess::readyReadStandardError, kontext,
                         [this] { fehler += prozess->readAllStandardError(); });
        QStringList argumente;
        for (std::size_t i = 1; i < befehl.size(); ++i)
            argumente << QString::fromStdString(befehl[i]);
        prozess->start(QString::fromStdString(befehl[0]), argumente);
    }

    void Lies()
    {
        aus += prozess->readAllStandardOutput();
        for (qsizetype ende; (ende = aus.indexOf('\n')) >= 0;) {
            const QList<QByteArray> t = aus.left(ende).trimmed().split(' ');
            aus.remove(0, ende + 1);
            if (t[0] == "bereit" && t.size() > 1) {
                bereit = true;
                const qint64 unsere = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count();
                uhrVoraus = (t[1].toLongLong() - unsere) / 1'000'000'000LL;
            } else if (t[0] == "send")
                sendet = true;
            else if (t[0] == "ende")
                sendet = false;
            else if (t[0] == "kollision")
                ++kollisionen;
            else if (t[0] == "empf" && t.size() > 2)
                empfangen += QByteArray::fromHex(t[2]);
            else if (t[0] == "leitung" && t.size() > 2)
                leitung = t[2].toInt();
            else if (t[0] == "stationen" && t.size() > 2)
                gehoert = t[2].toInt();
            else if (t[0] == "leser" && t.size() > 2)
                leser = t[2].toInt();
            else if (t[0] == "zweitquelle" && t.size() > 2)
                zweitquelle = t[2].toInt();
            else if (t[0] == "verworfen" && t.size() > 2)
                verworfen = t.mid(2).join(' ');
            else if (t[0] == "meldung" && t.size() > 1)
                fehler += QByteArray::fromHex(t[1]) + '\n';
        }
    }

    void Sage(const QByteArray& befehl) { prozess->write(befehl + '\n'); }

    // Tells it to end, kills it when it does not within wartenMs; says what
    // it said as station nummer.
    void Beende(int nummer, int wartenMs)
    {
        if (!prozess)
            return;
        if (prozess->state() != QProcess::NotRunning) {
            Sage("ende");
            if (!prozess->waitForFinished(wartenMs)) {
                prozess->kill();
                prozess->waitForFinished(10000);
            }
        }
        if (!fehler.isEmpty())
            qInfo("station %d said: %s", nummer, fehler.constData());
        prozess.reset();
    }
};

// A text of laenge letters from erstes on, round the alphabet.
inline QByteArray soakText(char erstes, int laenge)
{
    QByteArray t;
    for (int i = 0; i < laenge; ++i)
        t += static_cast<char>(erstes + i % 26);
    return t;
}
