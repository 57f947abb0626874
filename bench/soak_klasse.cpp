// The class window as a process of its own, for tests on the test network:
//
//   soak --klasse netz:NAME
//
// runs "Bitlauf – Klasse: NAME" (headless), takes one command a line on
// stdin and answers on stdout: "stoerung PRO LAENGE" switches the noise on
// at PRO pulses a minute, LAENGE hundredths of a bit time ("stoerung T");
// "aus" switches it off ("aus T"); "jetzt" clicks "Jetzt stören"
// ("jetzt T"); "tabelle" gives the table, a line per row, "zeile HERKUNFT
// GESENDET HEIL BESCHAEDIGT" (the origin in hex), "schreiber N" (the
// stations' writers its reader has matched), "verworfen N..." (samples its
// network bus dropped, by reason), then "tabelle N"; "bilanz"
// gives "bilanz ERKANNT UEBERSEHEN"; "ende" ends it. "bereit T" when it
// listens, "meldung HEX" for a message.

#include "platform/dialogs.h"
#include "soak.h"
#include "soak_eingang.h"
#include "uKlassenfenster.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <memory>

namespace {

using soak::melde;

class Klasse : public QObject
{
public:
    explicit Klasse(const QString& ziel)
        : FFenster(std::make_unique<station::TKlassenfenster>(ziel))
    {
        FBefehle = new soak::Befehlseingang([this](const QByteArray& t) { LiesBefehle(t); }, this);
        melde("bereit " + QByteArray::number(soak::jetzt()));
    }

private:
    void LiesBefehle(const QByteArray& teil)
    {
        if (teil.isEmpty()) {
            QCoreApplication::quit();
            return;
        }
        FEingang.append(teil);
        for (qsizetype ende; (ende = FEingang.indexOf('\n')) >= 0;) {
            const QList<QByteArray> t = FEingang.left(ende).split(' ');
            FEingang.remove(0, ende + 1);
            Befehl(t);
        }
    }

    void Befehl(const QList<QByteArray>& t)
    {
        station::TKlassenfenster& f = *FFenster;
        const QByteArray nun = QByteArray::number(soak::jetzt());
        if (t[0] == "stoerung" && t.size() > 2) {
            f.sbStoerungProMinute->setValue(t[1].toInt());
            f.sbStoerungsLaenge->setValue(t[2].toInt());
            f.cbStoerung->setChecked(true);
            melde("stoerung " + nun);
        } else if (t[0] == "aus") {
            f.cbStoerung->setChecked(false);
            melde("aus " + nun);
        } else if (t[0] == "jetzt") {
            f.bJetztStoeren->click();
            melde("jetzt " + nun);
        } else if (t[0] == "tabelle") {
            const QAbstractItemModel& m = *f.tvStationen->model();
            for (int r = 0; r < m.rowCount(); ++r)
                melde("zeile " + m.index(r, 0).data().toString().toUtf8().toHex() + ' ' +
                      m.index(r, 2).data().toByteArray() + ' ' +
                      m.index(r, 3).data().toByteArray() + ' ' +
                      m.index(r, 4).data().toByteArray());
            melde("schreiber " + QByteArray::number(f.Schreiber()));
            QByteArray verworfen = "verworfen";
            for (const std::uint64_t n : f.Verworfen())
                verworfen += ' ' + QByteArray::number(static_cast<qulonglong>(n));
            melde(verworfen);
            melde("tabelle " + QByteArray::number(m.rowCount()));
        } else if (t[0] == "bilanz") {
            const station::Stoerbilanz& b = f.Stand().Stoerung();
            melde("bilanz " + QByteArray::number(b.erkannt) + ' ' +
                  QByteArray::number(b.uebersehen));
        } else if (t[0] == "ende") {
            QCoreApplication::quit();
        }
    }

    std::unique_ptr<station::TKlassenfenster> FFenster;
    soak::Befehlseingang* FBefehle = nullptr;
    QByteArray FEingang;
};

} // namespace

namespace soak {

int KlasseLaufen(int argc, char** argv)
{
    platform::Application app(argc, argv, QStringLiteral("Bitlauf"));
    platform::setMessagePresenter([](platform::MessageKind, const QString& text) {
        melde("meldung " + text.toUtf8().toHex());
    });
    auto klasse = std::make_unique<Klasse>(QString::fromLocal8Bit(argv[2]));
    const int ergebnis = app.exec();
    klasse.reset();
    return ergebnis;
}

} // namespace soak
