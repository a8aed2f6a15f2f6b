#include "templatecodes.h"
