/*
 * Turns a list of seam probes into report lines for the seams that are not filled, and supplies
 * the list for the prompt service. Probes run when the report is built, not when the list is made,
 * so the same list can be asked again after more of start-up has run.
 */
#include "platform/seams.h"

#include "platform/prompt_service.h"

namespace vesk::platform {

QString SeamStateName(TSeamState aState)
{
    switch (aState) {
    case TSeamState::ssMissing: return QStringLiteral("missing");
    case TSeamState::ssStandIn: return QStringLiteral("stand-in");
    case TSeamState::ssInstalled: return QStringLiteral("installed");
    }
    return QString();
}

QStringList UnfilledSeams(const TSeamList& aSeams)
{
    QStringList result;
    for (const TSeam& seam : aSeams) {
        // An entry without a probe counts as missing; calling an empty std::function would throw.
        const TSeamState state = seam.Probe ? seam.Probe() : TSeamState::ssMissing;
        if (state != TSeamState::ssInstalled)
            result << QStringLiteral("%1: %2 (%3)").arg(seam.Name, SeamStateName(state), seam.Filler);
    }
    return result;
}

TSeamList PlatformSeams()
{
    auto prompts = [] {
        // Casting the pointer gives null for another service type, where a reference cast would
        // throw.
        return dynamic_cast<TScriptedPromptService*>(&GetPromptService()) ? TSeamState::ssStandIn : TSeamState::ssInstalled;
    };
    TSeamList seams;
    // The modes share one probe of the whole service, so they change state together.
    for (const char* mode : { "MessageBox", "InputText", "SelectFile (open)", "SelectFile (save)", "SelectFiles (open)",
                              "SelectFiles (save)" })
        seams << TSeam{ QStringLiteral("PromptService.") + QLatin1String(mode), QStringLiteral("program start-up"), prompts };
    return seams;
}

} // namespace vesk::platform
