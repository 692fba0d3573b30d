#pragma once
#include <QString>

namespace vesk::platform { struct TFormatSettings; }

// Module start and end of a run: the language of the run, the single-instance
// guard, the log file and the program's number and date format.

// Module start. Returns 0 when the run goes on, or the exit code the process
// must end with (1: another instance runs; its message has been shown).
int AdvToolsInitialize();
// Module end: releases the guard, ends the log, drops the format settings.
void AdvToolsFinalize();

// Language of the run: 0 German (default), 1 English.
quint8 GetLanguage();
// "DE"/"EN", or "de"/"en" when aUpperCase is false.
QString GetLanguageCode(bool aUpperCase);
bool IsLanguageAvailable(quint8 aLanguage);
// Chooses the language for the next start; false when it is not available.
bool SetLanguage(quint8 aLanguage);
// The language resource file of a language: the program file with its
// extension replaced by "." and the code ("tessaro.EN").
QString GetLanguageFileName(quint8 aLanguage);
// Registry key and value name that keep the language of the next start.
QString LanguageRegistryKey();

// A copy of the program's format settings (en-US for English, else de-DE).
vesk::platform::TFormatSettings GetProgramFormatSettings();

// The exit code the run ends with when the message loop ends normally
// (start-up failures set it; the main window saves settings only at 0).
int GetProgramExitCode();
void SetProgramExitCode(int aCode);
