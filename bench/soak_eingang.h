#pragma once
// The commands a soak process takes on stdin and the lines it reports on
// stdout, the same on Linux and Windows.

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

namespace soak {

// Hands what arrives on stdin to `stueck` on the thread that made it, in
// its event loop, so that a window that hangs takes no command; an empty
// piece: stdin has ended. On Linux a notifier on the descriptor; on Windows,
// whose pipes have none, a thread that reads and hands over.
class Befehlseingang : public QObject
{
public:
    explicit Befehlseingang(std::function<void(const QByteArray&)> stueck,
                            QObject* eltern = nullptr);
    ~Befehlseingang() override;

private:
    struct Innen;
    std::unique_ptr<Innen> FInnen;
};

// Writes one line to stdout at once, unbuffered and untranslated (no "\r"
// on Windows).
void melde(const QByteArray& zeile);

} // namespace soak
