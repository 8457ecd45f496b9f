// The main window's size steps, as data.
#pragma once

#include "app/core/widget_ops.h"

constexpr int kZoomSteps = 4;
// Window size of each step.
constexpr WinSize SizeSteps[kZoomSteps] = {{640, 448}, {800, 568}, {980, 736}, {1200, 912}};
// Client size from which a step counts as reached.
constexpr WinSize ClientSteps[kZoomSteps] = {{0, 0}, {780, 488}, {940, 656}, {1100, 832}};
// Side of the square preview area of each step.
constexpr int PreviewBoxSteps[kZoomSteps] = {320, 480, 640, 800};
// Vertical gap between the right column's elements.
constexpr int GapSteps[kZoomSteps] = {8, 16, 32, 48};
// Sizing limits of the window (outer size): narrower or lower is raised to these.
constexpr int kMinWindowWidth = 640;
constexpr int kMinWindowHeight = 448;
// Side of the square area the thumbnail is centred in (its frame lies 2 pixels outside).
constexpr int kThumbBox = 120;
// Where the window is smaller than the smallest step needs (a screen smaller than the sizing
// limits: a high scale factor on a small screen), the controls keep at least this distance from
// the client's edges, and the preview area shrinks to fit, though not below the smallest box.
constexpr int kCrampedEdge = 4;
constexpr int kSmallestPreviewBox = 160;
