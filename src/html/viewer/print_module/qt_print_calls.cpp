/*
 * Wraps QPrinter in a table of plain functions and exports one entry point that returns it; the
 * table is static and stays valid while the module is loaded.
 */
#include "html/viewer/print_calls.h"

#include <QPrinter>

namespace {

// Entries are matched to TPrintCalls by position. Neighbours with equal signatures, such as the
// paper and page rectangles, would swap without a compile error.
const TPrintCalls Calls = {
    [] { return new QPrinter(QPrinter::HighResolution); },
    [](QPrinter* P) { delete P; },
    [](QPrinter* P) -> QPaintDevice* { return P; },
    [](const QPrinter& P) { return P.outputFormat() == QPrinter::PdfFormat; },
    [](const QPrinter& P) { return P.outputFileName(); },
    [](const QPrinter& P) { return P.isValid(); },
    [](const QPrinter& P) { return P.paperRect(QPrinter::DevicePixel); },
    [](const QPrinter& P) { return P.pageRect(QPrinter::DevicePixel); },
    [](QPrinter& P, const QString& Name) { P.setDocName(Name); },
    [](QPrinter& P) { return P.newPage(); },
    [](QPrinter& P) { return P.abort(); },
};

} // namespace

// C linkage keeps the exported name unmangled, so that it equals kPrintCallsName.
extern "C" Q_DECL_EXPORT const TPrintCalls* VeskPrintCalls()
{
    return &Calls;
}
