#pragma once
// Desktop stand-ins for mobile system facilities: haptic ticks (no effect on a
// desktop), immersive full screen and edge-to-edge (normal window) modes, and
// drag scrolling with the mouse for scroll areas.
class QWidget;
class QAbstractScrollArea;

namespace orv::ui {

// Selection click and medium impact; nothing happens on hardware without haptics.
void hapticSelectionClick();
void hapticMediumImpact();

// Immersive: the window of widget goes full screen. Edge-to-edge: back to the
// state it had before (maximised or normal).
void setImmersiveMode(QWidget* widget, bool immersive);
bool isImmersive(const QWidget* widget);

// Lets the area be dragged with the mouse (and touch/stylus), with overshoot.
void enableDragScrolling(QAbstractScrollArea* area);
// The same for every scroll area of the application as it is set up (text
// editors excepted: a drag there selects text).
void enableDragScrollingEverywhere();

}  // namespace orv::ui
