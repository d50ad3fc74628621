#pragma once
// ZPointKey: a point ordered by exact x, then y, then z, for sorted containers. Only < is a strict weak
// ordering; <= and >= add the tolerant equality of ZPoint.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class Z_API ZPointKey : public ZPoint {
public:
    ZPointKey() = default;
    ZPointKey(float px, float py, float pz) : ZPoint(px, py, pz) {}
    explicit ZPointKey(const ZPoint* p) : ZPoint(p) {}
    ZPointKey(const ZPoint& p) : ZPoint(p) {}
    ZPointKey(const ZPointKey&) = default;
    ZPointKey& operator=(const ZPointKey&) = default;

    bool operator<(const ZPointKey& o) const;
    bool operator>(const ZPointKey& o) const { return o < *this; }
    bool operator<=(const ZPointKey& o) const { return *this < o || Equal(&o, 1e-5f); }
    bool operator>=(const ZPointKey& o) const { return o < *this || Equal(&o, 1e-5f); }
};
