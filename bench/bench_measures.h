#pragma once
// What the benchmarks measure: CPU time of the process or of the calling
// thread, the process's peak memory, and a case run in a process of its
// own (so that its peak memory is its own).
#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QString>

#include <sys/resource.h>
#include <time.h>

inline double CpuSeconds()
{
    rusage U{};
    ::getrusage(RUSAGE_SELF, &U);
    return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) + double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

inline double ThreadCpuSeconds()
{
    timespec Ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Ts);
    return double(Ts.tv_sec) + double(Ts.tv_nsec) / 1e9;
}

inline double PeakMB()
{
    rusage U{};
    ::getrusage(RUSAGE_SELF, &U);
    return double(U.ru_maxrss) / 1024.0;
}

// Runs this program again with "--case aCase" and reads the figures it
// prints on one line, separated by blanks. An empty string when it ran
// soundly and printed aFieldCount figures, else why not.
inline QString RunCaseProcess(const char* aCase, int aFieldCount, QList<QByteArray>& aFields)
{
    QProcess P;
    P.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), QLatin1String(aCase)});
    if (!P.waitForFinished(300000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0) {
        P.kill();
        P.waitForFinished();
        return QStringLiteral("the page did not load");
    }
    aFields = P.readAllStandardOutput().trimmed().split(' ');
    if (aFields.size() != aFieldCount)
        return QStringLiteral("no figures");
    return QString();
}
