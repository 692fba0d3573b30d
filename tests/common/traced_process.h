#pragma once
// A process the test traces as a debugger does, held at the entry of the
// system calls it chooses: another program acts while the process waits
// there (at the sync of a save, at the rename that puts a file in place),
// the call fails as a disk would make it fail, or the process is killed
// there, at any step. Nothing is timed: the process waits until the test
// lets it go. Only its first thread is traced (the one that saves); threads
// it starts run untraced. x86-64 only (the registers a failing call sets).
//   TTracedProcess tool(program, {"Haus.veskiot"});
//   ASSERT_TRUE(tool.RunUntil([&](const TTracedProcess::TCall& c) { return c.number == SYS_fsync; }));
//   ... another program's step ...
//   EXPECT_EQ(tool.Finish(), 0);
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

class TTracedProcess
{
public:
    struct TCall
    {
        long number = -1;                // SYS_fsync, SYS_renameat2, ...
        std::array<quint64, 6> args {};  // as the process passed them
    };

    // aProgram with aArguments, both output channels kept (Output); stopped
    // before its first instruction. aInChild runs in the new process before
    // the program starts (a user to act as).
    TTracedProcess(const QString& aProgram, const QStringList& aArguments, const std::function<void()>& aInChild = {})
    {
#if !defined(__x86_64__)
        fWhy = QStringLiteral("tracing system calls is written for x86-64 only");
        return;
#endif
        if (!fFolder.isValid()) {
            fWhy = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray program = QFile::encodeName(aProgram);
        std::vector<QByteArray> args{program};
        for (const QString& a : aArguments)
            args.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // LeakSanitizer ends a program with a tracer of its own, which cannot
        // attach while this one traces: a program traced to its end leaves
        // the leak check to its untraced runs.
        std::vector<QByteArray> environment;
        bool asan = false;
        for (char** entry = environ; *entry; ++entry) {
            QByteArray e(*entry);
            if (e.startsWith("ASAN_OPTIONS=")) {
                e += ":detect_leaks=0";
                asan = true;
            }
            environment.push_back(e);
        }
        if (!asan)
            environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        std::vector<char*> envp;
        for (QByteArray& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const QByteArray output = QFile::encodeName(fFolder.filePath(QStringLiteral("output")));
        Start([&] {
            const int fd = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0)
                ::_exit(126);
            if (aInChild)
                aInChild();
            ::execve(program.constData(), argv.data(), envp.data());
            ::_exit(127);
        });
    }
    // aChild run in a copy of this process (its result the exit code).
    explicit TTracedProcess(const std::function<int()>& aChild)
    {
#if !defined(__x86_64__)
        fWhy = QStringLiteral("tracing system calls is written for x86-64 only");
        return;
#endif
        Start([&] { ::_exit(aChild()); });
    }
    ~TTracedProcess() { Kill(); }
    TTracedProcess(const TTracedProcess&) = delete;
    TTracedProcess& operator=(const TTracedProcess&) = delete;

    bool Started() const { return fPid > 0; }
    const QString& Why() const { return fWhy; }
    pid_t Pid() const { return fPid; }

    // Runs until a call for which aStop is True enters, and holds the
    // process there; False when it ended first (Finish then gives how).
    bool RunUntil(const std::function<bool(const TCall&)>& aStop)
    {
        while (fPid > 0 && !fEnded) {
            if (!Resume(0) || !WaitStop())
                return false;
            if (fAtEntry && aStop(fCall))
                return true;
        }
        return false;
    }
    // The call it is held at.
    const TCall& Call() const { return fCall; }
    // A text (a path) the process passed at aAddress.
    QByteArray String(quint64 aAddress) const
    {
        QByteArray text;
        char block[256];
        for (quint64 at = aAddress; text.size() < 65536;) {
            // No further than the page's end: the next page may not be there.
            const size_t want = std::min<size_t>(sizeof block, 4096 - at % 4096);
            iovec local{block, want}, remote{reinterpret_cast<void*>(at), want};
            const ssize_t n = ::process_vm_readv(fPid, &local, 1, &remote, 1, 0);
            if (n <= 0)
                break;
            const void* end = std::memchr(block, 0, size_t(n));
            text.append(block, end ? static_cast<const char*>(end) - block : n);
            if (end)
                break;
            at += quint64(n);
        }
        return text;
    }
    // The path of the process's open file aHandle.
    QByteArray HandlePath(int aHandle) const
    {
        char path[4096];
        const QByteArray link = "/proc/" + QByteArray::number(fPid) + "/fd/" + QByteArray::number(aHandle);
        const ssize_t n = ::readlink(link.constData(), path, sizeof path);
        return n > 0 ? QByteArray(path, int(n)) : QByteArray();
    }
    // The call it is held at fails with aError instead of being made; the
    // process stays held after it (at the call's return).
    bool Fail(int aError)
    {
#if defined(__x86_64__)
        user_regs_struct regs;
        if (!fAtEntry || ::ptrace(PTRACE_GETREGS, fPid, nullptr, &regs) != 0)
            return false;
        regs.orig_rax = quint64(-1); // no call
        if (::ptrace(PTRACE_SETREGS, fPid, nullptr, &regs) != 0 || !Resume(0) || !WaitStop() || fAtEntry)
            return false;
        if (::ptrace(PTRACE_GETREGS, fPid, nullptr, &regs) != 0)
            return false;
        regs.rax = quint64(-qint64(aError));
        return ::ptrace(PTRACE_SETREGS, fPid, nullptr, &regs) == 0;
#else
        (void)aError;
        return false;
#endif
    }
    // Lets it run to its end untraced; its exit code, or minus the signal
    // that ended it.
    int Finish()
    {
        if (fPid > 0 && !fEnded) {
            // Let go where it is held: it runs on as if never traced.
            if (::ptrace(PTRACE_DETACH, fPid, nullptr, nullptr) != 0)
                ::kill(fPid, SIGKILL);
            int status = 0;
            while (::waitpid(fPid, &status, __WALL) < 0 && errno == EINTR) {
            }
            Ended(status);
        }
        return fResult;
    }
    // Killed where it is held, as a crash or a power loss ends a program.
    void Kill()
    {
        if (fPid <= 0 || fEnded)
            return;
        ::kill(fPid, SIGKILL);
        for (;;) {
            int status = 0;
            const pid_t got = ::waitpid(fPid, &status, __WALL);
            if (got < 0 && errno == EINTR)
                continue;
            if (got != fPid) {
                fEnded = true;
                return;
            }
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                Ended(status);
                return;
            }
        }
    }
    // What it wrote on both channels (a started program's).
    QString Output() const
    {
        QFile f(fFolder.filePath(QStringLiteral("output")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    void Start(const std::function<void()>& aRun)
    {
        const pid_t pid = ::fork();
        if (pid < 0) {
            fWhy = QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (pid == 0) {
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                ::_exit(125);
            ::raise(SIGSTOP);
            aRun();
            ::_exit(0);
        }
        fPid = pid;
        int status = 0;
        if (::waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status) ||
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(long(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC))) != 0) {
            fWhy = QStringLiteral("the process cannot be traced here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            Kill();
            fPid = -1;
        }
    }
    bool Resume(int aSignal)
    {
        return ::ptrace(PTRACE_SYSCALL, fPid, nullptr, reinterpret_cast<void*>(long(aSignal))) == 0;
    }
    // Waits for the next stop at a call; False once it ended.
    bool WaitStop()
    {
        for (;;) {
            int status = 0;
            if (::waitpid(fPid, &status, __WALL) < 0) {
                if (errno == EINTR)
                    continue;
                fEnded = true;
                return false;
            }
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                Ended(status);
                return false;
            }
            if (!WIFSTOPPED(status))
                continue;
            const int signal = WSTOPSIG(status);
            if (signal == (SIGTRAP | 0x80)) {
                __ptrace_syscall_info info{};
                if (::ptrace(PTRACE_GET_SYSCALL_INFO, fPid, reinterpret_cast<void*>(sizeof info), &info) <= 0)
                    return false;
                fAtEntry = info.op == PTRACE_SYSCALL_INFO_ENTRY;
                if (fAtEntry) {
                    fCall.number = long(info.entry.nr);
                    for (int i = 0; i < 6; ++i)
                        fCall.args[size_t(i)] = info.entry.args[i];
                }
                return true;
            }
            // An event (the program's start) or a signal, which goes on to it.
            const int pass = (status >> 16) != 0 || signal == SIGTRAP ? 0 : signal;
            if (!Resume(pass))
                return false;
        }
    }
    void Ended(int aStatus)
    {
        fEnded = true;
        fResult = WIFEXITED(aStatus) ? WEXITSTATUS(aStatus) : WIFSIGNALED(aStatus) ? -WTERMSIG(aStatus) : -1;
    }

    QTemporaryDir fFolder;
    pid_t fPid = -1;
    bool fEnded = false;
    bool fAtEntry = false;
    int fResult = -1;
    TCall fCall;
    QString fWhy;
};
