// Sideways on the bottom layer.
#include "platform/paths.h"
