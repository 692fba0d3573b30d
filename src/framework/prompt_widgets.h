#pragma once
#include "platform/prompt_service.h"

// Prompts shown as the desktop's modal dialogs.
class TWidgetPromptService : public vesk::platform::TPromptService
{
public:
    vesk::platform::TPromptResult MessageBox(const vesk::platform::TPromptRequest& aRequest) override;
    bool InputText(const vesk::platform::TTextPromptRequest& aRequest, QString& aValue) override;
    bool SelectFile(const vesk::platform::TFilePromptRequest& aRequest, QString& aFileName) override;
    bool SelectFiles(const vesk::platform::TFilePromptRequest& aRequest, QStringList& aFileNames, int& aFilterIndex) override;
};
