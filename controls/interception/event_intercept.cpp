#include "controls/interception/event_intercept.h"

int EventIntercept(uint32_t, uint32_t, int mode, int) {
    if (mode == 0) return 1;
    // Seam: modes 1-3 (axis processing and the key sequences) belong to the
    // axis interception, which is not built yet; it consumes nothing.
    return 0;
}
