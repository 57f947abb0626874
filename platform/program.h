#pragma once
// What every program does before and right after its window opens: it
// answers --version and --help on the terminal (without needing a display),
// and a start probe for install checks.

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

struct ProgramInfo
{
    QString name;    // "Bitlauf"
    QString command; // "bitlauf"
    QString summary; // one German sentence: what the program is for
    QString details; // more lines for --help, may be empty
};

// "Bitlauf 1.0 (Netzlehre)"
QString versionText(const ProgramInfo& info);
QString helpText(const ProgramInfo& info);

// The text to print when the arguments (without the program's name) ask for
// the version or help; nothing when the program should start as usual.
std::optional<QString> commandLineAnswer(const QStringList& arguments, const ProgramInfo& info);

// Prints the answer to standard output. Call before the application object
// exists; true means the program should end now, with status 0.
bool answerCommandLine(int argc, char** argv, const ProgramInfo& info);

// With NETZLEHRE_STARTPROBE set in the environment: once a window other than
// a message box is shown, prints "Fenster: <title>" and quits the event loop;
// a message box shown before that is printed as "Meldung: <text>" and
// closed. Lets a script check that an installed program starts. Call right
// after the application object is created.
void armStartProbe();

} // namespace platform
