// The progress bar's slider movement, apart from its drawing.
#include <algorithm>

#include "shell.h"

// Stores the clamped slider position and returns the next one unclamped, so that its overshoot,
// when passed back in, reverses the direction.
int AppProgressMove(int position, int width, int slider, int margin, short *stored, unsigned char *direction)
{
    if (position < 0)
        *direction = APP_SLIDER_FORWARD;
    else if (position > width - slider)
        *direction = APP_SLIDER_BACK;
    int top = width - slider - 2 * margin;
    // Taking the max last yields 0 even when a narrow bar makes top negative.
    position = std::max(0, std::min(position, top));
    *stored = (short)position;
    return *direction == APP_SLIDER_BACK ? position - slider : position + slider;
}
