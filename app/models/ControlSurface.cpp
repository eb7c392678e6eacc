#include "app/models/ControlSurface.h"

// The signals of the interface are generated beside this unit.
