#pragma once

#include "support/colour.h"

#include <functional>
#include <utility>
#include <variant>

namespace dyx::ui {

/// Two colours a button shades between, the first at the top, the second at the bottom.
using ColourPair = std::pair<Colour, Colour>;

/// What a colour callback gives a button: one colour, or a pair to shade.
using ButtonPaint = std::variant<Colour, ColourPair>;

/// The state of an image button as its colour callbacks see it.
struct ButtonState {
    bool pointerOver = false; ///< the mouse pointer is over the (enabled) button
    bool pressed = false;     ///< held down by the mouse or the space bar
    bool enabled = true;
};

/// A colour callback: the button passes its state each time it paints.
using ButtonColourCallback = std::function<ButtonPaint(const ButtonState&)>;

/// The colour argument of an image button: text colour, then background.
struct ButtonColours {
    ButtonColourCallback text;
    ButtonColourCallback background;
};

/// The first colour of a paint: the colour itself, or the top of a pair.
Colour firstColour(const ButtonPaint& paint);

/// The system's caption colour: dark red under the pointer, black when enabled, grey when
/// disabled. Being pressed does not change it.
Colour buttonTextColour(const ButtonState& state);

/// The system's background: a light shading that turns over under the pointer and when
/// pressed; a disabled button sits flat on the dialog's background colour.
ButtonPaint buttonBackground(const ButtonState& state);

/// The text-colour callback of the system's image buttons.
ButtonColourCallback SBUTTON1A();
/// The background callback of the system's image buttons.
ButtonColourCallback SBUTTON1B();

/// Both callbacks of the system's scheme, as dialogs pass them to an image button.
ButtonColours systemButtonColours();

/// Fixed colours for a button that does not follow the scheme (text on a plain background).
ButtonColours fixedButtonColours(Colour text, Colour background);

} // namespace dyx::ui
