#pragma once
// The test program run again as another process (a peer station, a station
// to kill). On Linux started with fork and exec rather than QProcess, whose
// start ThreadSanitizer cannot follow in a process that already runs
// threads; on Windows, where there is no such sanitizer, through QProcess.

#include <QByteArray>
#include <QCoreApplication>

#include <string>
#include <vector>

#ifdef _WIN32
#include "station/tests/prozessende.h"

#include <QProcess>
#include <QStringList>

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <csignal>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifdef _WIN32

struct PeerProcess
{
    explicit PeerProcess(const std::vector<std::string>& arguments)
    {
        QStringList list;
        for (const std::string& argument : arguments)
            list << QString::fromStdString(argument);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QCoreApplication::applicationFilePath(), list);
        FStarted = FProcess.waitForStarted();
        if (FStarted) {
            if (HANDLE h = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE,
                                       static_cast<DWORD>(FProcess.processId()))) {
                endetMitDiesemProzess(h);
                CloseHandle(h);
            }
        }
    }

    ~PeerProcess()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }

    bool Started() const { return FStarted; }

    bool Ended() { return FProcess.state() == QProcess::NotRunning || FProcess.waitForFinished(0); }

    // Ends it at once, as a crash would; not waited for.
    void Kill() { FProcess.kill(); }

    // Tells a peer that waits for it to go on: a line on its standard input.
    void Go()
    {
        FProcess.write("los\n");
        FProcess.waitForBytesWritten(1000);
    }

    // Stops every thread of it, as a hung program; Resume lets them go on.
    void Suspend()
    {
        EachThread([](HANDLE t) { SuspendThread(t); });
    }
    void Resume()
    {
        EachThread([](HANDLE t) { ResumeThread(t); });
    }

    // What the peer printed; it ended, so the pipe holds all of it. Its
    // standard output is in text mode: line breaks as on Linux.
    QByteArray Output() { return FProcess.readAllStandardOutput().replace("\r\n", "\n"); }

    // The next line the running peer prints, without its break; empty when
    // none comes within timeoutMs or the peer ends.
    QByteArray ReadLine(int timeoutMs)
    {
        while (!FProcess.canReadLine())
            if (!FProcess.waitForReadyRead(timeoutMs))
                return {};
        return FProcess.readLine().trimmed();
    }

    QProcess FProcess;
    bool FStarted = false;

private:
    template <typename F> void EachThread(F f)
    {
        const DWORD pid = static_cast<DWORD>(FProcess.processId());
        HANDLE alle = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (alle == INVALID_HANDLE_VALUE)
            return;
        THREADENTRY32 t{};
        t.dwSize = sizeof t;
        for (BOOL weiter = Thread32First(alle, &t); weiter; weiter = Thread32Next(alle, &t)) {
            if (t.th32OwnerProcessID != pid)
                continue;
            if (HANDLE h = OpenThread(THREAD_SUSPEND_RESUME, FALSE, t.th32ThreadID)) {
                f(h);
                CloseHandle(h);
            }
        }
        CloseHandle(alle);
    }
};

#else

struct PeerProcess
{
    explicit PeerProcess(std::vector<std::string> arguments)
    {
        const std::string program = QCoreApplication::applicationFilePath().toStdString();
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        FPid = fork();
        if (FPid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        FOut = fds[0];
    }

    ~PeerProcess()
    {
        if (FPid > 0 && !FEnded) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        if (FOut >= 0)
            close(FOut);
    }

    bool Started() const { return FPid > 0; }

    bool Ended()
    {
        if (!FEnded && FPid > 0)
            FEnded = waitpid(FPid, nullptr, WNOHANG) == FPid;
        return FEnded;
    }

    // Ends it at once, as a crash would; not waited for (a zombie counts as
    // dead too).
    void Kill()
    {
        if (FPid > 0)
            kill(FPid, SIGKILL);
    }

    // Tells a peer that waits for it to go on (SIGUSR1).
    void Go()
    {
        if (FPid > 0)
            kill(FPid, SIGUSR1);
    }

    // Stops it, as a hung program; Resume lets it go on.
    void Suspend()
    {
        if (FPid > 0)
            kill(FPid, SIGSTOP);
    }
    void Resume()
    {
        if (FPid > 0)
            kill(FPid, SIGCONT);
    }

    // What the peer printed; it ended, so the pipe holds all of it.
    QByteArray Output() const
    {
        QByteArray all;
        char buffer[256];
        for (ssize_t n; (n = read(FOut, buffer, sizeof buffer)) > 0;)
            all.append(buffer, n);
        return all;
    }

    // The next line the running peer prints, without its break; empty when
    // none comes within timeoutMs or the peer ends.
    QByteArray ReadLine(int timeoutMs)
    {
        QByteArray line;
        char c = 0;
        while (FOut >= 0) {
            pollfd p{FOut, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0 || read(FOut, &c, 1) != 1 || c == '\n')
                break;
            line.append(c);
        }
        return line;
    }

    pid_t FPid = -1;
    int FOut = -1;
    bool FEnded = false;
};

#endif
