#pragma once
// Exception classes of the networking library's message pump, timers and
// socket binding. All derive from the program's general exception class.
#include "platform/vesk_error.h"

class ENetException : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

class ENetTimerException : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

class ESocketAPIException : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

// The silent abort: background-exception handling ignores it completely.
class ENetAbort : public EVeskError
{
public:
    ENetAbort() : EVeskError(QStringLiteral("Operation aborted")) {}
    using EVeskError::EVeskError;
};
