#include "tracking.h"
