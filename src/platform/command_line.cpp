/*
 * Supplies the program's arguments, from a list set by the caller or else from Qt, and looks up
 * switches in them. A search parses the arguments in order and stops at the first match; the mutex
 * guards the stored list and its flag.
 */
#include "platform/command_line.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRegularExpression>

namespace vesk::platform {

namespace {
QMutex gArgsMutex;
// Kept apart from the list, so that an empty list set on purpose still overrides Qt's arguments.
bool gArgsSet = false;
QStringList gArgs;
} // namespace

QStringList CommandLineArguments()
{
    {
        QMutexLocker lock(&gArgsMutex);
        if (gArgsSet)
            return gArgs;
    }
    QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    if (!args.isEmpty())
        args.removeFirst();
    return args;
}

void SetCommandLineArguments(const QStringList& aArguments)
{
    QMutexLocker lock(&gArgsMutex);
    gArgsSet = true;
    gArgs = aArguments;
}

bool ParseCommandLineSwitch(const QString& aArgument, QString* aName, QString* aValue)
{
    if (aArgument.size() < 2 || aArgument[0] != QLatin1Char('-'))
        return false;
    QString body = aArgument.mid(aArgument.startsWith(QLatin1String("--")) ? 2 : 1);
    // Rejects a bare "--" and three or more leading dashes.
    if (body.isEmpty() || body[0] == QLatin1Char('-'))
        return false;
    QString value;
    const qsizetype sep = body.indexOf(QRegularExpression(QStringLiteral("[=:]")));
    // The first separator splits, so "-Out=a:b" gives "Out" and "a:b"; one at position 0 stays in
    // the name.
    if (sep > 0) {
        value = body.mid(sep + 1);
        body.truncate(sep);
    }
    if (aName)
        *aName = body;
    if (aValue)
        *aValue = value;
    return true;
}

bool FindCmdLineSwitch(const QStringList& aArguments, const QString& aSwitch, QString* aValue)
{
    for (qsizetype i = 0; i < aArguments.size(); ++i) {
        QString name, value;
        if (!ParseCommandLineSwitch(aArguments[i], &name, &value)
            || name.compare(aSwitch, Qt::CaseInsensitive) != 0)
            continue;
        if (aValue) {
            // An empty value, even from "-Out=", falls back to the next argument; "-Out -x" leaves
            // it empty, since "-x" parses as a switch.
            if (value.isEmpty() && i + 1 < aArguments.size() && !ParseCommandLineSwitch(aArguments[i + 1]))
                value = aArguments[i + 1];
            *aValue = value;
        }
        return true;
    }
    return false;
}

bool FindCmdLineSwitch(const QString& aSwitch)
{
    return FindCmdLineSwitch(CommandLineArguments(), aSwitch, nullptr);
}

bool FindCmdLineSwitch(const QString& aSwitch, QString& aValue)
{
    return FindCmdLineSwitch(CommandLineArguments(), aSwitch, &aValue);
}

} // namespace vesk::platform
