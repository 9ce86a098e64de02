#pragma once

#include <memory>

namespace tidytree {

// An axis-aligned box in scene units: the extent a node's subtree covers.
class BoundingBox
{
public:
    BoundingBox() = default;
    BoundingBox(double minX, double minY, double maxX, double maxY)
        : minX(minX), minY(minY), maxX(maxX), maxY(maxY)
    {
    }

    // The smallest box holding both; neither box changes.
    std::shared_ptr<BoundingBox> expand(const BoundingBox &other) const
    {
        return std::make_shared<BoundingBox>(minX < other.minX ? minX : other.minX,
                                             minY < other.minY ? minY : other.minY,
                                             maxX > other.maxX ? maxX : other.maxX,
                                             maxY > other.maxY ? maxY : other.maxY);
    }

    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
};

using BoundingBoxPtr = std::shared_ptr<BoundingBox>;

} // namespace tidytree
