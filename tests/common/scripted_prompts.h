#pragma once
// Message boxes and questions answered by script for the length of a scope.
#include "platform/prompt_service.h"

#include <QString>
#include <QStringList>

#include <memory>

class TScriptedPrompts
{
public:
    explicit TScriptedPrompts(const QStringList& aAnswers = {})
    {
        auto service = std::make_unique<vesk::platform::TScriptedPromptService>(aAnswers);
        fService = service.get();
        vesk::platform::SetPromptService(std::move(service));
    }
    ~TScriptedPrompts() { vesk::platform::SetPromptService(nullptr); }
    TScriptedPrompts(const TScriptedPrompts&) = delete;
    TScriptedPrompts& operator=(const TScriptedPrompts&) = delete;

    // The texts shown, in order.
    QStringList Texts() const
    {
        QStringList texts;
        for (const auto& r : fService->Records())
            texts << r.text;
        return texts;
    }
    // The same, each after its kind: "message …", "file …".
    QStringList TypedTexts() const
    {
        QStringList texts;
        for (const auto& r : fService->Records())
            texts << r.type + QLatin1Char(' ') + r.text;
        return texts;
    }
    vesk::platform::TScriptedPromptService* fService;
};
