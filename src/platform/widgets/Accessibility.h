// SPDX-License-Identifier: MIT
#pragma once

/**
 * Lets a screen reader see the layer's controls as a player sees them: an image's items as
 * buttons of their own, a panel's controls in the order they show, top to bottom and left to
 * right, whatever order they were created in, and a label named by its caption. Qt asks for these only when an assistive
 * technology is listening, so they cost nothing otherwise; installing is a pointer added to a list.
 */
void installAccessibleControls();
