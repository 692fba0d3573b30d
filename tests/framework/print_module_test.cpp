#include "html/viewer/html_printer.h"

#include "common/process_mappings.h"

#include <gtest/gtest.h>

// The program links no printing: Qt Print Support comes with the first
// printer the help viewer asks for.
TEST(PrintModule, QtPrintSupportIsLoadedWithTheFirstPrinterOnly)
{
    EXPECT_FALSE(LibraryMapped("libQt6PrintSupport"));
    QPrinter* Printer = CurrentPrinter();
    ASSERT_NE(Printer, nullptr);
    EXPECT_EQ(CurrentPrinter(), Printer);
    EXPECT_TRUE(LibraryMapped("tessaro_print"));
    EXPECT_TRUE(LibraryMapped("libQt6PrintSupport"));
}
