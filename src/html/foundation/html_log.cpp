#include "html/foundation/html_log.h"

Q_LOGGING_CATEGORY(lcHtml, "vesk.html")

void LogHtmlSkipped(const char* Where, const QString& What, const std::exception& E)
{
    qCDebug(lcHtml, "%s: %s left out: %s", Where, qPrintable(What), E.what());
}
