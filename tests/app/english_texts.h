#pragma once
// The program's English texts for the life of a scope, as the English program
// shows them: the built language module installed as a translator.
#include <QCoreApplication>
#include <QTranslator>

class TEnglishTexts
{
public:
    TEnglishTexts() { fLoaded = fEnglish.load(QStringLiteral(VESK_BINARY_DIR "/src/tessaro.EN")) && QCoreApplication::installTranslator(&fEnglish); }
    ~TEnglishTexts()
    {
        if (fLoaded)
            QCoreApplication::removeTranslator(&fEnglish);
    }
    TEnglishTexts(const TEnglishTexts&) = delete;
    TEnglishTexts& operator=(const TEnglishTexts&) = delete;
    bool Loaded() const { return fLoaded; }

private:
    QTranslator fEnglish;
    bool fLoaded = false;
};
