#include "framework/control_tables.h"

#include "controls/led_color_combo_box.h"
#include "controls/number_box.h"
#include "model/vesk_types.h"
#include "platform/format_settings.h"

void InstallControlTables(const vesk::platform::TFormatSettings& aFormatSettings)
{
    // Colours drawn for vkcOff .. vkcWhite.
    static const QList<QColor> colors = {QColor(0, 0, 0),     QColor(255, 0, 0),   QColor(0, 255, 0),
                                         QColor(255, 255, 0), QColor(0, 0, 255),   QColor(255, 0, 255),
                                         QColor(0, 255, 255), QColor(255, 255, 255)};
    TveskLEDColorComboBox::SetLEDColorTable(VeskLEDColorNames(), colors);
    TNumberBox::SetFormatSettings(aFormatSettings);
}
