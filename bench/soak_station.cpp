// A station of the soak: Bitlauf's window (headless) on the soak's bus,
// driven by a seeded random script, taking commands on stdin and reporting
// what it does and receives on stdout (soak.h).

#include "mTNetzHW.h"
#include "platform/ansi.h"
#include "platform/dialogs.h"
#include "platform/memo.h"
#include "platform/thread.h"
#include "soak.h"
#include "soak_eingang.h"
#include "uBitlauf.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace {

using soak::jetzt;

constexpr int kAdresseNiemand = 9; // no station has it

class Station : public QObject
{
public:
    Station(int adresse, quint32 saat) : FZufall(saat)
    {
        FFenster = std::make_unique<TForm1>();
        FFenster->show();
        FFenster->eEAdr->setText(QString::number(adresse));
        connect(FFenster->mEmpf, &QPlainTextEdit::textChanged, this, &Station::Empfangen);

        // Commands from the soak arrive on stdin and are served by the event
        // loop: a window that hangs answers no ping.
        FBefehle = new soak::Befehlseingang([this](const QByteArray& t) { LiesBefehle(t); }, this);

        connect(&FSchau, &QTimer::timeout, this, &Station::Schau);
        FSchau.start(2);
        connect(&FSkript, &QTimer::timeout, this, &Station::Skriptschritt);
        FSkript.setSingleShot(true);
        if (saat != 0)
            FSkript.start(NaechsteMs());
        Melde("bereit " + QByteArray::number(jetzt()));
    }

    ~Station() override
    {
        FSchau.stop();
        FSkript.stop();
        // Closing the window while it may be sending: FormDestroy ends the workers.
        FFenster.reset();
    }

private:
    static void Melde(const QByteArray& zeile) { soak::melde(zeile); }

    // Eight stations at this pace leave the line alone for about a third of
    // the texts, and share it for the rest.
    int NaechsteMs() { return 2000 + static_cast<int>(FZufall.bounded(18000)); }

    platform::AnsiString ZufallsText()
    {
        // Mostly letters, now and then a line break or a code above 127; never
        // code 0, which would end the memo's text.
        platform::AnsiString text;
        const int laenge = 1 + static_cast<int>(FZufall.bounded(6));
        for (int i = 0; i < laenge; ++i) {
            const quint32 art = FZufall.bounded(20);
            if (art == 0)
                text += "\r\n";
            else if (art == 1)
                text += static_cast<char>(0x80 + FZufall.bounded(0x80));
            else
                text += static_cast<char>('a' + FZufall.bounded(26));
        }
        return text;
    }

    void Skriptschritt()
    {
        TForm1& w = *FFenster;
        const quint32 wahl = FZufall.bounded(100);
        if (wahl < 55) {
            if (!FSendet && w.bSende->isEnabled()) {
                const quint32 z = FZufall.bounded(10);
                const int ziel = z < 8 ? static_cast<int>(z) + 1 : z == 8 ? 15 : kAdresseNiemand;
                Sende(ziel, ZufallsText());
            }
        } else if (wahl < 62) {
            if (FSendet) {
                Melde("abbruch " + QByteArray::number(jetzt()));
                w.bStop->click();
            }
        } else if (wahl < 70) {
            // Off the bus to a port that does not exist, back a few seconds later.
            if (w.rbCom1->isChecked()) {
                Wechsle(w.rbCom2);
                QTimer::singleShot(2000 + static_cast<int>(FZufall.bounded(8000)), this,
                                   [this] { Wechsle(FFenster->rbCom1); });
            }
        } else if (wahl < 75 || w.mEmpf->Text().size() > 2000) {
            w.bLoesche->click();
        }
        FSkript.start(NaechsteMs());
    }

    void Sende(int ziel, const platform::AnsiString& text)
    {
        TForm1& w = *FFenster;
        w.eZAdr->setText(QString::number(ziel));
        w.mSend->SetText(text);
        Melde("send " + QByteArray::number(jetzt()) + ' ' + QByteArray::number(ziel) + ' ' +
              QByteArray::fromStdString(w.mSend->Text()).toHex());
        FSendet = true;
        w.bSende->click();
    }

    // Off the bus from the moment the switch begins, whichever way it goes.
    void Wechsle(QRadioButton* zu)
    {
        Melde("port " + QByteArray::number(jetzt()) + " 0");
        zu->click();
        Melde("port " + QByteArray::number(jetzt()) + (FFenster->FNetz->HatPort() ? " 1" : " 0"));
    }

    // The sending state and the collision label, looked at every 2 ms.
    void Schau()
    {
        TForm1& w = *FFenster;
        if (FSendet && !w.FSendetGerade && w.bSende->isEnabled()) {
            FSendet = false;
            Melde("ende " + QByteArray::number(jetzt()));
        }
        const bool kollision = !w.lKollision->text().isEmpty();
        if (kollision && !FKollision) {
            ++FKollisionen;
            Melde("kollision " + QByteArray::number(jetzt()));
        }
        FKollision = kollision;
    }

    void Empfangen()
    {
        const platform::AnsiString text = FFenster->mEmpf->Text();
        if (text.size() > FEmpfangen.size() &&
            text.compare(0, FEmpfangen.size(), FEmpfangen) == 0) {
            Melde("empf " + QByteArray::number(jetzt()) + ' ' +
                  QByteArray::fromStdString(text.substr(FEmpfangen.size())).toHex());
        }
        FEmpfangen = text;
    }

    void LiesBefehle(const QByteArray& teil)
    {
        if (teil.isEmpty()) {
            QCoreApplication::quit(); // the soak has gone
            return;
        }
        FEingang.append(teil);
        for (qsizetype ende; (ende = FEingang.indexOf('\n')) >= 0;) {
            const QList<QByteArray> teile = FEingang.left(ende).split(' ');
            FEingang.remove(0, ende + 1);
            if (teile[0] == "ping" && teile.size() > 1) {
                Melde("pong " + teile[1]);
            } else if (teile[0] == "rate" && teile.size() > 1) {
                const int index = FFenster->cbBaud->findText(QString::fromLatin1(teile[1]));
                if (index >= 0) {
                    FFenster->cbBaud->setCurrentIndex(index);
                    emit FFenster->cbBaud->activated(index);
                    Melde("rate " + QByteArray::number(jetzt()) + ' ' + teile[1]);
                }
            } else if (teile[0] == "sende" && teile.size() > 2) {
                if (!FSendet && FFenster->bSende->isEnabled())
                    Sende(teile[1].toInt(), QByteArray::fromHex(teile[2]).toStdString());
                else
                    Melde("besetzt " + QByteArray::number(jetzt()));
            } else if (teile[0] == "leitung") {
                Melde("leitung " + QByteArray::number(jetzt()) +
                      (FFenster->FNetz->LiesLeitung() ? " 1" : " 0"));
            } else if (teile[0] == "stationen") {
                // The remote stations a network bus hears; -1 on any other line.
                station::Netzstand stand;
                const bool netz = FFenster->FNetz->HoleNetzstand(stand);
                Melde("stationen " + QByteArray::number(jetzt()) + ' ' +
                      QByteArray::number(netz ? static_cast<int>(stand.herkunft.size()) : -1));
            } else if (teile[0] == "leser") {
                // The readers its network writer has matched; -1 on any other line.
                station::Netzstand stand;
                const bool netz = FFenster->FNetz->HoleNetzstand(stand);
                Melde("leser " + QByteArray::number(jetzt()) + ' ' +
                      QByteArray::number(netz ? stand.leser : -1));
            } else if (teile[0] == "verworfen") {
                // What the network bus dropped, by reason.
                station::Netzstand stand;
                FFenster->FNetz->HoleNetzstand(stand);
                QByteArray zeile = "verworfen " + QByteArray::number(jetzt());
                for (const std::uint64_t n : stand.verworfen)
                    zeile += ' ' + QByteArray::number(static_cast<qulonglong>(n));
                Melde(zeile);
            } else if (teile[0] == "zweitquelle") {
                // Noise the network bus refused from a second source.
                station::Netzstand stand;
                FFenster->FNetz->HoleNetzstand(stand);
                Melde("zweitquelle " + QByteArray::number(jetzt()) + ' ' +
                      QByteArray::number(stand.verworfen[static_cast<std::size_t>(
                          station::Netzfehler::Zweitquelle)]));
            } else if (teile[0] == "treibe") {
                // Holds the line on, as a station killed while driving it leaves it.
                FFenster->FNetz->SetzeLeitung(true);
                Melde("treibe " + QByteArray::number(jetzt()));
            } else if (teile[0] == "ruhe") {
                FSkript.stop();
            } else if (teile[0] == "ende") {
                Melde("kollisionen " + QByteArray::number(FKollisionen));
                QCoreApplication::quit();
            }
        }
    }

    QRandomGenerator FZufall;
    std::unique_ptr<TForm1> FFenster;
    soak::Befehlseingang* FBefehle = nullptr;
    QTimer FSchau;
    QTimer FSkript;
    QByteArray FEingang;
    platform::AnsiString FEmpfangen;
    bool FSendet = false;
    bool FKollision = false;
    int FKollisionen = 0;
};

} // namespace

namespace soak {

int StationLaufen(int argc, char** argv)
{
    platform::Application app(argc, argv, QStringLiteral("Bitlauf"));
    const int adresse = std::atoi(argv[2]);
    const auto saat = static_cast<quint32>(std::strtoul(argv[3], nullptr, 10));
    // A box would wait for a click: messages are reported instead.
    platform::setMessagePresenter([](platform::MessageKind, const QString& text) {
        soak::melde("meldung " + text.toUtf8().toHex());
    });
    auto station = std::make_unique<Station>(adresse, saat);
    const int ergebnis = app.exec();
    station.reset();
    return ergebnis;
}

} // namespace soak
