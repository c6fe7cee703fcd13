// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

/**
 * Runs input that does not come through the window system, such as a screen reader pressing a
 * button, with the discipline of a click: at once from the message loop and from the explicit
 * pump; held while a chain runs (a pause holds clicks back too), and run once it has ended.
 */
void deliverInput(std::function<void()> input);

/** While one exists, input is delivered at once even inside a chain: the explicit pump. */
class InputPump
{
public:
    InputPump();
    ~InputPump();
    InputPump(const InputPump &) = delete;
    InputPump &operator=(const InputPump &) = delete;
};
