#include "foundation/ZCamera.h"

#include <cstring>

#include "zelvar/zc_math.h"

void ZCamera::Show() {
    // The graphics system promises 128 bytes at most; a larger buffer and a bounded copy keep the
    // record safe whatever it returns.
    char text[1024] = {};
    valid = ZC_Show_Camera(&position.x, &target.x, &up_vector.x, &field_width, &field_height, text);
    if (!valid) return;  // no camera on the segment: the fields were left as they were
    text[sizeof text - 1] = '\0';
    std::strncpy(projection, text, ProjectionSize - 1);
    projection[ProjectionSize - 1] = '\0';
}

void ZCamera::Set() const {
    ZC_Set_Camera(&position.x, &target.x, &up_vector.x, field_width, field_height, projection);
}
