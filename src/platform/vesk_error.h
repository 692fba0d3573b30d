#pragma once
#include <QString>
#include <stdexcept>

// The one exception class the program raises for internal faults; the message
// starts with the class name and the operation ("TItemList.Insert: Item is nil!").
class EVeskError : public std::runtime_error
{
public:
    explicit EVeskError(const QString& aMessage)
        : std::runtime_error(aMessage.toStdString()), fMessage(aMessage) {}
    const QString& Message() const { return fMessage; }

private:
    QString fMessage;
};

// The silent abort: a cancelled operation that callers end quietly, without a message.
class EAbort : public EVeskError
{
public:
    EAbort() : EVeskError(QStringLiteral("Operation aborted")) {}
};
