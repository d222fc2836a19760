// BPoint: a point in a view's, window's or the screen's coordinates.
#pragma once

class BPoint {
public:
    constexpr BPoint() = default;
    constexpr BPoint(float px, float py) : x(px), y(py) {}

    void Set(float px, float py) {
        x = px;
        y = py;
    }

    constexpr BPoint operator+(const BPoint& o) const { return BPoint(x + o.x, y + o.y); }
    constexpr BPoint operator-(const BPoint& o) const { return BPoint(x - o.x, y - o.y); }
    BPoint& operator+=(const BPoint& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    BPoint& operator-=(const BPoint& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr bool operator==(const BPoint& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const BPoint& o) const { return !(*this == o); }

    float x = 0;
    float y = 0;
};

constexpr BPoint B_ORIGIN(0, 0);
