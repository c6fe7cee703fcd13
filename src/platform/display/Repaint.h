// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

/** True where the windows reach the screen through a Wayland compositor. */
bool onWayland();

/** Carries out the pending repaint of the widget's window before it returns. */
void repaintWindowNow(QWidget *widget);
