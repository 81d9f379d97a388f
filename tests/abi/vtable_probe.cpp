// Compiled for GCC's class-layout dump of IGNTC (-fdump-lang-class) only.
#include "igntc.h"
