#pragma once

namespace vorrata {

/** A point or offset in a view's coordinates, in points, origin top left. */
struct KitPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const KitPoint&, const KitPoint&) = default;
};

/** A width and height in points. */
struct KitSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const KitSize&, const KitSize&) = default;
};

} // namespace vorrata
