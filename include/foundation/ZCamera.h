#pragma once
// ZCamera: a camera record mirroring the graphics system's camera attribute of a segment.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseView;

class Z_API ZCamera {
public:
    enum { ProjectionSize = 128 };  // at most 127 characters and a terminator

    ZCamera() : valid(false), field_width(0), field_height(0) { projection[0] = '\0'; }
    ZCamera(const ZCamera&) = default;
    ZCamera& operator=(const ZCamera&) = default;

    // valid false and projection emptied; the other fields keep their values.
    void InvalidateCamera() { valid = false; projection[0] = '\0'; }
    // Reads the camera of the open segment; valid says whether it has one (without one the other
    // fields are left as they were). A projection text longer than 127 characters is cut to 127.
    void Show();
    // Writes the record to the open segment's camera whatever valid says.
    void Set() const;
    // Comparisons of the camera maths: exact field and projection, points within 1e-5.
    bool CameraDifferent(const ZCamera& other) const;
    // Directions more than 8 degrees apart, fields 0.1 apart, or other projections.
    bool CameraDifferentByAngle(const ZCamera& other) const;
    // The net camera of the view's scene, marked valid.
    void GetFromView(ZBaseView* view);

    bool valid;
    ZPoint position, target, up_vector;
    float field_width, field_height;
    char projection[ProjectionSize];
};
