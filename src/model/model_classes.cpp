/*
 * Registers the colour, font and project classes through one start-up call.
 */
#include "model/model_classes.h"
#include "model/colors.h"
#include "model/switch_font.h"
#include "model/project.h"

void RegisterModelClasses()
{
    RegisterColorClasses();
    RegisterFontClasses();
    RegisterProjectClasses();
}
