#pragma once
// The printer calls of the print module (Qt Print Support lives there, loaded
// with the first print, so the program starts without it).
#include <QRectF>
#include <QString>

class QPaintDevice;
class QPrinter;

struct TPrintCalls
{
    QPrinter* (*CreateHighResolution)();
    void (*Destroy)(QPrinter* APrinter);
    // The printer as the device a painter draws on.
    QPaintDevice* (*Device)(QPrinter* APrinter);
    bool (*PrintsToPdf)(const QPrinter& APrinter);
    QString (*OutputFileName)(const QPrinter& APrinter);
    bool (*IsValid)(const QPrinter& APrinter);
    // Paper and printable page in device pixels.
    QRectF (*PaperRect)(const QPrinter& APrinter);
    QRectF (*PageRect)(const QPrinter& APrinter);
    void (*SetDocName)(QPrinter& APrinter, const QString& AName);
    bool (*NewPage)(QPrinter& APrinter);
    bool (*Abort)(QPrinter& APrinter);
};

using TPrintCallsExport = const TPrintCalls* (*)();
inline constexpr const char* kPrintCallsName = "VeskPrintCalls";
