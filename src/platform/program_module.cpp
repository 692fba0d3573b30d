/*
 * Looks up functions in shared libraries at run time and hands them out as plain function
 * pointers, or null. Both functions open the library through a local QLibrary object and set its
 * load hint before resolve, which loads the library on demand.
 */
#include "platform/program_module.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

QFunctionPointer ResolveProgramModule(const char* aFileName, const char* aBuildPath, const char* aSymbol,
                                      QString* aError)
{
    QStringList candidates;
    if (aFileName && QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + u'/' + QString::fromUtf8(aFileName);
    if (aBuildPath)
        candidates << QString::fromUtf8(aBuildPath);
    QString why;
    for (const QString& path : candidates) {
        if (!QFileInfo(path).isFile())
            continue;
        // Never unloaded: the Qt libraries behind a module keep state until
        // the process ends.
        QLibrary module(path);
        module.setLoadHints(QLibrary::PreventUnloadHint);
        if (QFunctionPointer symbol = module.resolve(aSymbol))
            return symbol;
        // Kept from the last existing file that failed; it stays empty when no candidate is a
        // file, and the message then lists the paths tried.
        why = module.errorString();
    }
    if (aError)
        *aError = why.isEmpty() ? QStringLiteral("not found at %1").arg(candidates.join(QStringLiteral(", "))) : why;
    return nullptr;
}

QFunctionPointer ResolveSystemLibraryExport(const char* aName, int aVersion, const char* aSymbol)
{
    QLibrary library(QString::fromUtf8(aName), aVersion);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    return library.resolve(aSymbol);
}
