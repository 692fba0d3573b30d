#include "controls/vc_types.h"

// The enumerations' meta-object lives here.
