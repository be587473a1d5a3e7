// SPDX-License-Identifier: MIT
#include "pad/ButtonMapping.h"

#include "pad/KeyNames.h"
#include "pad/MapWords.h"
#include "pad/PointerWords.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

namespace {

// Indexed by GamepadControl's numeric value: parseButtonOutput casts an index back to a control
// and gamepadControlName indexes by one, so this order must match that enum.
constexpr std::array<const char*, 8> kControlNames{
    "A", "B", "Select", "Start", "Up", "Down", "Left", "Right",
};

// One control per row, in kButtonMap's row order, giving each button its own control in the
// gamepad defaults.
constexpr std::array<GamepadControl, kButtonMap.size()> kOwnControls{
    GamepadControl::a,  GamepadControl::b,    GamepadControl::select, GamepadControl::start,
    GamepadControl::up, GamepadControl::down, GamepadControl::left,   GamepadControl::right,
};

// Lowers ASCII letters only; every other byte passes through unchanged.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The size check comes first, so std::equal never reads past the end of b.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// The other fields keep their defaults, so there is no turbo and only one key.
ButtonOutput keyOutput(std::uint32_t keysym)
{
    ButtonOutput output;
    output.kind = OutputKind::keys;
    output.keys[0] = keysym;
    output.keyCount = 1;
    return output;
}

ButtonOutput gamepadOutput(GamepadControl control)
{
    ButtonOutput output;
    output.kind = OutputKind::gamepad;
    output.control = control;
    return output;
}

} // namespace

// Either each row sends its table letter as a keysym, or each row sends its own gamepad control.
ButtonMapping ButtonMapping::defaults(PadOutput output)
{
    ButtonMapping mapping;
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        mapping.buttons[i] = output == PadOutput::gamepad
                                 ? gamepadOutput(kOwnControls[i])
                                 : keyOutput(letterKeysym(kButtonMap[i].virtualKey));
    }
    return mapping;
}

bool ButtonLayer::empty() const
{
    return std::none_of(named.begin(), named.end(), [](bool n) { return n; });
}

bool ButtonMapping::isDefaultKeys() const
{
    // Compared with a freshly built default-letters map, which is what makes upEverySample_ hold
    // only for that map.
    return *this == defaults(PadOutput::keys);
}

bool ButtonMapping::usesGamepad() const
{
    return std::any_of(buttons.begin(), buttons.end(),
                       [](const ButtonOutput& b) { return b.kind == OutputKind::gamepad; });
}

namespace {

// Every output the map can send, base words first, then each layer's.
template <typename Visit> bool anyOutput(const ButtonMapping& mapping, Visit visit)
{
    // Stops at the first visit that returns true; holds are visited even for base rows, and a
    // layer's rows only where that layer names them.
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        if (visit(mapping.buttons[i]) || visit(mapping.holds[i]))
            return true;
    }
    for (const ButtonLayer& layer : mapping.layers) {
        for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
            if (layer.named[i] && (visit(layer.buttons[i]) || visit(layer.holds[i])))
                return true;
        }
    }
    return false;
}

} // namespace

bool ButtonMapping::usesTurbo() const
{
    return anyOutput(*this, [](const ButtonOutput& b) { return b.turboHz != 0; });
}

bool ButtonMapping::usesPointer() const
{
    return anyOutput(*this, [](const ButtonOutput& b) { return b.kind == OutputKind::pointer; });
}

bool ButtonMapping::needsPressRoad() const
{
    // The press road is needed for any pointer word, any key hold, or any row that begins a layer.
    if (usesPointer())
        return true;
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        if (holds[i].kind == OutputKind::keys || beginsLayer(i))
            return true;
    }
    return false;
}

std::vector<std::uint32_t> ButtonMapping::keysyms() const
{
    std::vector<std::uint32_t> keysyms;
    // The visitor always returns false, so every output is walked; keysyms are gathered once each,
    // in the order first met.
    anyOutput(*this, [&keysyms](const ButtonOutput& output) {
        for (std::size_t k = 0; k < output.keyCount; ++k) {
            if (std::find(keysyms.begin(), keysyms.end(), output.keys[k]) == keysyms.end())
                keysyms.push_back(output.keys[k]);
        }
        return false;
    });
    return keysyms;
}

std::optional<std::size_t> findButton(std::string_view name)
{
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        // A one-character string of the row's letter, so "u" and "Up" both find the Up row, in
        // either case.
        const char letter[] = {static_cast<char>(kButtonMap[i].virtualKey), '\0'};
        if (equalsIgnoringCase(name, kButtonMap[i].button) || equalsIgnoringCase(name, letter))
            return i;
    }
    return std::nullopt;
}

std::optional<ButtonOutput> parseButtonOutput(std::string_view text, std::string& error)
{
    text = trimmed(text);
    if (text.empty()) {
        error = "no output given (a key name, keys joined by +, none or pad:BUTTON)";
        return std::nullopt;
    }
    // Unlike pad: and key names, "none" matches only in lower case.
    if (text == "none") {
        ButtonOutput output;
        output.kind = OutputKind::none;
        return output;
    }
    // substr clamps its length, so text shorter than four characters is compared whole;
    // "PAD:start" finds index 3 and yields that control.
    if (equalsIgnoringCase(text.substr(0, 4), "pad:")) {
        const std::string_view control = text.substr(4);
        for (std::size_t i = 0; i < kControlNames.size(); ++i) {
            if (equalsIgnoringCase(control, kControlNames[i]))
                return gamepadOutput(static_cast<GamepadControl>(i));
        }
        error = joined({"unknown gamepad control ", quoted(text),
                        " (pad:A pad:B pad:Select pad:Start pad:Up pad:Down pad:Left pad:Right)"});
        return std::nullopt;
    }
    if (isPointerWord(text)) {
        const std::optional<PointerAction> action = findPointerAction(text);
        if (!action) {
            error = joined({"unknown pointer word ", quoted(text), " (", kPointerWordList, ")"});
            return std::nullopt;
        }
        ButtonOutput output;
        output.kind = OutputKind::pointer;
        output.pointer = *action;
        return output;
    }

    ButtonOutput output;
    output.kind = OutputKind::keys;
    std::string_view keys = text;
    // The last @ splits off the rate: "a+b@10" gives keys "a+b" and rate "10"; the whole rate must
    // parse, and it must lie from 1 to kMaxTurboHz.
    if (const std::size_t at = text.rfind('@'); at != std::string_view::npos) {
        keys = trimmed(text.substr(0, at));
        const std::string_view rate = trimmed(text.substr(at + 1));
        int hz = 0;
        const auto [end, ec] = std::from_chars(rate.data(), rate.data() + rate.size(), hz);
        if (ec != std::errc() || end != rate.data() + rate.size() || hz < 1 || hz > kMaxTurboHz) {
            error = joined({"turbo rate ", quoted(rate), " is not a whole number of 1 to 30 Hz"});
            return std::nullopt;
        }
        output.turboHz = static_cast<std::uint8_t>(hz);
    }
    // Splits on each +, so a leading, doubled or trailing + leaves an empty name and fails.
    while (true) {
        const std::size_t plus = keys.find('+');
        const std::string_view name = trimmed(keys.substr(0, plus));
        if (name.empty()) {
            error = joined({"a key name is missing in ", quoted(text)});
            return std::nullopt;
        }
        const std::uint32_t keysym = keysymFromWord(name);
        if (keysym == 0) {
            const char* spelled = syntaxCharacterName(name);
            error = spelled ? joined({"the map's own character ", quoted(name),
                                      " is spelled by its name ", quoted(spelled)})
                            : joined({"unknown key name ", quoted(name)});
            return std::nullopt;
        }
        const auto used = output.keys.begin() + output.keyCount;
        // Checked before the count limit, so a repeated key reports the repetition even when the
        // combination is full.
        if (std::find(output.keys.begin(), used, keysym) != used) {
            error = joined({"key ", quoted(name), " is named twice in ", quoted(text)});
            return std::nullopt;
        }
        // Tested before storing, so keyCount never exceeds kMaxCombinationKeys.
        if (output.keyCount == kMaxCombinationKeys) {
            error = joined({"more than 4 keys in ", quoted(text)});
            return std::nullopt;
        }
        output.keys[output.keyCount++] = keysym;
        if (plus == std::string_view::npos)
            break;
        keys.remove_prefix(plus + 1);
    }
    return output;
}

std::string gamepadControlName(GamepadControl control)
{
    std::string name = "pad:";
    name += kControlNames[static_cast<std::size_t>(control)];
    return name;
}

std::string formatButtonOutput(const ButtonOutput& output)
{
    // Each kind other than keys returns its own word here; keys fall through to be joined below.
    switch (output.kind) {
    case OutputKind::none:
        return "none";
    case OutputKind::gamepad:
        return gamepadControlName(output.control);
    case OutputKind::pointer:
        return pointerActionName(output.pointer);
    case OutputKind::keys:
        break;
    }
    std::string text;
    for (std::size_t i = 0; i < output.keyCount; ++i) {
        if (i)
            text += '+';
        const std::string name = keysymName(output.keys[i]);
        // A keysym with no name is written as ? in its place.
        text += name.empty() ? "?" : name;
    }
    // Written back in the form parseButtonOutput reads, with @ and the rate appended, so 10 Hz
    // ends in "@10".
    if (output.turboHz) {
        text += '@';
        text += std::to_string(output.turboHz);
    }
    return text;
}
