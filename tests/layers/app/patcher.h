// Down: allowed.
#include "text/words.h"
