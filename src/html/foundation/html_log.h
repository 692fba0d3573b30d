#pragma once
// The viewer's debug log. Where a page goes on without a part that failed (a
// style sheet, a picture, a frame, a background), one row says what was lost
// and why, so that a page that silently looks plain can be diagnosed.
// Rows are Qt debug messages of the category "vesk.html".
#include <QLoggingCategory>
#include <QString>

#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcHtml)

// Writes "<Where>: <What> left out: <E.what()>".
void LogHtmlSkipped(const char* Where, const QString& What, const std::exception& E);
