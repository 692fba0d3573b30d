#include "model/model_classes.h"
#include "model/colors.h"
#include "model/switch_font.h"

void RegisterModelClasses()
{
    RegisterColorClasses();
    RegisterFontClasses();
}
