/*
 * Passes the LED colour names and display colours and the number format to static setters of two
 * control classes.
 */
#include "framework/control_tables.h"

#include "controls/led_color_combo_box.h"
#include "controls/number_box.h"
#include "model/vesk_types.h"
#include "platform/format_settings.h"

void InstallControlTables(const vesk::platform::TFormatSettings& aFormatSettings)
{
    TveskLEDColorComboBox::SetLEDColorTable(VeskLEDColorNames(), VeskLEDDisplayColors());
    TNumberBox::SetFormatSettings(aFormatSettings);
}
