#include "detection.h"
