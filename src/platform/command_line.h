#pragma once
#include <QString>
#include <QStringList>

// Command-line switches: "-Name" or "--Name", names compared without regard
// to case. A leading "/" starts a path on this platform, never a switch.
namespace vesk::platform {

// The program's arguments without the program itself (from the application
// object, or set by SetCommandLineArguments).
QStringList CommandLineArguments();
void SetCommandLineArguments(const QStringList& aArguments);

// True when aArgument is a switch; aName receives its name and aValue the text
// after "=" or ":" (empty when none).
bool ParseCommandLineSwitch(const QString& aArgument, QString* aName = nullptr, QString* aValue = nullptr);

// True when the switch is given.
bool FindCmdLineSwitch(const QString& aSwitch);
// True when the switch is given; aValue is the text after "=" or ":" or else
// the next argument when that is not a switch itself.
bool FindCmdLineSwitch(const QString& aSwitch, QString& aValue);
bool FindCmdLineSwitch(const QStringList& aArguments, const QString& aSwitch, QString* aValue);

} // namespace vesk::platform
