// Down, either half: allowed.
#include "app/patcher.h"
#include "editor/gui/window.h"
#include "text/words.h"
