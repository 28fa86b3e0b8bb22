// The sizes of a window's icon: PNG renderings of one picture, one per size the desktop asks for.
#pragma once

namespace dialogs {

// The sizes each window keeps its icon at in its resources, in pixels (kv5300_qt_resources makes them).
inline constexpr int IconSizes[] = {16, 32, 48, 256};

}  // namespace dialogs
