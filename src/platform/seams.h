#pragma once
// The seams of the program: every service, handler and factory that a lower
// layer declares for a higher one to fill. Each layer lists its own with a
// probe that tells whether the program filled it; the program's start-up
// must leave none missing and none on its built-in stand-in.
#include <QList>
#include <QString>
#include <functional>

namespace vesk::platform {

enum class TSeamState { ssMissing, ssStandIn, ssInstalled };

struct TSeam
{
    QString Name;    // "WindowServices.ShowWaitForm"
    QString Filler;  // who fills it in the program, for the report
    std::function<TSeamState()> Probe;
};

using TSeamList = QList<TSeam>;

QString SeamStateName(TSeamState aState);

// Installed when the handler is set.
template<class F> TSeamState HandlerState(const F& aHandler)
{
    return aHandler ? TSeamState::ssInstalled : TSeamState::ssMissing;
}

// "Name: state (filler)" for every seam not installed; empty when all are.
QStringList UnfilledSeams(const TSeamList& aSeams);

// The prompt service and each of its modes: the built-in scripted service
// is a stand-in.
TSeamList PlatformSeams();

} // namespace vesk::platform
