#pragma once
// Rolling the mouse wheel over a drop-down list or spin box that does not have the keyboard focus leaves its
// value alone and scrolls what lies under it instead: a value must never change because the pointer passed.

class QWidget;

namespace ui {

// Applies to every drop-down list and spin box inside `window` now. A window calls it once its controls are
// built, and again for such controls that it makes later.
void wheelChangesOnlyFocusedFields(QWidget &window);

} // namespace ui
