// Sideways: one window of the middle layer including another.
#include "editor/gui/window.h"
