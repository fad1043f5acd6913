/*
 * Supplies the colour callbacks of image buttons, each mapping a ButtonState to a text colour or a
 * background paint. The system scheme picks by state and reads the shared dialog colour for a
 * disabled button; the fixed scheme ignores the state.
 */
#include "ui/button_colours.h"

#include "support/shared_settings.h"

namespace dyx::ui {

Colour firstColour(const ButtonPaint& paint) {
    if (const auto* pair = std::get_if<ColourPair>(&paint))
        return pair->first;
    return std::get<Colour>(paint);
}

Colour buttonTextColour(const ButtonState& state) {
    // The pointer is tested first, so a disabled button never reaches here with pointerOver set.
    if (state.pointerOver)
        return NRGB(128, 0, 0);
    if (state.enabled)
        return NRGB(0, 0, 0);
    return NRGB(128, 128, 128);
}

ButtonPaint buttonBackground(const ButtonState& state) {
    // Pointer over wins over pressed, so a pressed button under the pointer keeps the hover
    // shading.
    if (state.pointerOver)
        return ColourPair{NRGB(244, 244, 244), NRGB(204, 204, 204)};
    if (state.pressed)
        return ColourPair{NRGB(204, 204, 204), NRGB(244, 244, 244)};
    if (state.enabled)
        return ColourPair{NRGB(255, 255, 255), NRGB(192, 192, 192)};
    // Read at paint time: the dialog colour is a shared setting that start-up may change.
    return shared().nDlgBkCor;
}

ButtonColourCallback SBUTTON1A() {
    return [](const ButtonState& state) -> ButtonPaint { return buttonTextColour(state); };
}

ButtonColourCallback SBUTTON1B() {
    return [](const ButtonState& state) { return buttonBackground(state); };
}

ButtonColours systemButtonColours() {
    return {SBUTTON1A(), SBUTTON1B()};
}

ButtonColours fixedButtonColours(Colour text, Colour background) {
    // Colours are captured by value, so the callbacks outlive the arguments.
    return {[text](const ButtonState&) -> ButtonPaint { return text; },
            [background](const ButtonState&) -> ButtonPaint { return background; }};
}

} // namespace dyx::ui
