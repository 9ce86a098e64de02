#pragma once

#include "tidytree/tree/LayoutType.h"

#include <QMetaType>

#include <vector>

// Test data columns of these types; declared once for every test file of the
// folder, which may be compiled together.
Q_DECLARE_METATYPE(tidytree::LayoutType)
// Also tidytree::NodePath.
Q_DECLARE_METATYPE(std::vector<int>)
