// Up: the plugin editor reaching into the patch run above it.
#include "app/patcher.h"
