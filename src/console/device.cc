#include "console/device.h"

volatile std::sig_atomic_t PendingBreak = 0;
