// SPDX-License-Identifier: MIT
#include "pad/MapGrammar.h"

#include "pad/KeyNames.h"
#include "pad/MapWords.h"

#include <array>
#include <initializer_list>
#include <optional>

// Splits the word at its first slash and reads each side with parseButtonOutput; output and hold
// are written only on success, so a failed word leaves both as they were.
bool parseButtonWord(std::string_view text, ButtonOutput& output, ButtonOutput& hold,
                     std::string& error)
{
    // With no slash this is npos, and substr(0, npos) below hands the whole text to the first
    // side.
    const std::size_t slash = text.find('/');
    // The slash alone is the user asking for the character, which tap-or-hold takes.
    if (trimmed(text) == "/") {
        error = joined({"the map's own character ", quoted("/"), " is spelled by its name ",
                        quoted(syntaxCharacterName("/"))});
        return false;
    }
    std::optional<ButtonOutput> first = parseButtonOutput(text.substr(0, slash), error);
    if (!first)
        return false;
    // Starts as a default output, of kind none, so a word without a slash also clears any
    // tap-or-hold the button had.
    std::optional<ButtonOutput> second = ButtonOutput{};
    if (slash != std::string_view::npos) {
        second = parseButtonOutput(text.substr(slash + 1), error);
        if (!second)
            return false;
        // Both sides must be keys: "a/b" passes, while "a/pad:A" or "none/b" fails.
        if (first->kind != OutputKind::keys || second->kind != OutputKind::keys) {
            error =
                joined({"tap or hold ", quoted(trimmed(text)), " needs a key word on each side"});
            return false;
        }
    }
    output = *first;
    hold = *second;
    return true;
}

namespace {

// The button index of each side of BUTTON or LAYER+BUTTON; layer is npos for a base word.
bool parseTarget(std::string_view target, std::size_t& layer, std::size_t& button,
                 std::string& error)
{
    layer = std::string_view::npos;
    // Only the first '+' splits the target: in "B+A" the layer is B and the button is A.
    const std::size_t plus = target.find('+');
    std::string_view names[2] = {trimmed(target.substr(0, plus)), {}};
    if (plus != std::string_view::npos) {
        names[1] = trimmed(target.substr(plus + 1));
        if (names[1].find('+') != std::string_view::npos) {
            error = joined({quoted(target), ": one layer button per chord"});
            return false;
        }
    }
    std::size_t found[2] = {0, 0};
    // This loop runs once for a base target and twice for a chord, so names[1] is looked up only
    // when a '+' was found.
    for (int n = 0; n < (plus == std::string_view::npos ? 1 : 2); ++n) {
        const std::optional<std::size_t> index = findButton(names[n]);
        if (!index) {
            error = joined({"unknown button ", quoted(names[n]),
                            " (A B Select Start Up Down Left Right, or A B S T U D L R)"});
            return false;
        }
        found[n] = *index;
    }
    if (plus == std::string_view::npos) {
        button = found[0];
        return true;
    }
    // A chord such as "A+A" would make a button a layer of itself, so it is refused.
    if (found[0] == found[1]) {
        error = joined({"chord ", quoted(target), " joins a button with itself"});
        return false;
    }
    layer = found[0];
    button = found[1];
    return true;
}

} // namespace

std::string checkLayers(const ButtonMapping& mapping)
{
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        const ButtonOutput& own = mapping.buttons[i];
        // A layer button may carry only a plain tap: none, or keys with no turbo and no hold word.
        // For example, "a@10" or "a/b" on a button that begins a layer fails.
        const bool tapOnly =
            own.kind == OutputKind::none || (own.kind == OutputKind::keys && own.turboHz == 0 &&
                                             mapping.holds[i].kind != OutputKind::keys);
        if (mapping.beginsLayer(i) && !tapOnly)
            return joined({"button ", quoted(kButtonMap[i].button),
                           " begins a layer, so its own word is a tap: a key, a combination or "
                           "none, not ",
                           quoted(formatButtonWord(own, mapping.holds[i]))});
    }
    // An empty string means every layer button passed; the first failing button in map order is
    // the one reported.
    return {};
}

bool parseMapText(std::string_view text, ButtonMapping& mapping, std::string& error)
{
    // All edits go to a copy, which is copied back only at the end, so any error leaves mapping
    // untouched.
    ButtonMapping result = mapping;
    // There is one row per layer button plus a last row, kButtonMap.size(), for base words, so
    // "A=x" and "B+A=y" do not clash, but two entries for the same button in the same row do.
    std::array<std::array<bool, kButtonMap.size()>, kButtonMap.size() + 1> named{};
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view entry = trimmed(text.substr(0, comma));
        const std::size_t equals = entry.find('=');
        // A trailing comma, as in "A=x,", leaves an empty last entry, so it fails here; empty text
        // fails the same way.
        if (entry.empty() || equals == std::string_view::npos) {
            error = entry.empty() ? std::string("an empty entry (BUTTON=OUTPUT expected)")
                                  : joined({quoted(entry), " is not BUTTON=OUTPUT"});
            return false;
        }
        const std::string_view target = trimmed(entry.substr(0, equals));
        std::size_t layer = 0;
        std::size_t index = 0;
        if (!parseTarget(target, layer, index, error))
            return false;
        bool& seen = named[layer == std::string_view::npos ? kButtonMap.size() : layer][index];
        if (seen) {
            error = joined({"button ", quoted(target), " is named twice"});
            return false;
        }
        seen = true;
        std::string why;
        ButtonOutput output;
        ButtonOutput hold;
        if (!parseButtonWord(entry.substr(equals + 1), output, hold, why)) {
            error = joined({why, " in ", quoted(entry)});
            return false;
        }
        if (layer == std::string_view::npos) {
            result.buttons[index] = output;
            result.holds[index] = hold;
        } else {
            ButtonLayer& words = result.layers[layer];
            // The named flag is what lets the layer fall back to the base word for every button it
            // leaves out.
            words.named[index] = true;
            words.buttons[index] = output;
            words.holds[index] = hold;
        }
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    // The check runs only after every entry is read, because a layer entry may come before or
    // after the layer button's own base word.
    if (std::string why = checkLayers(result); !why.empty()) {
        error = why;
        return false;
    }
    mapping = result;
    return true;
}

std::string formatButtonWord(const ButtonOutput& output, const ButtonOutput& hold)
{
    // A hold of kind keys is what marks a tap-or-hold; for any other hold kind only the output is
    // written.
    if (hold.kind != OutputKind::keys)
        return formatButtonOutput(output);
    return joined({formatButtonOutput(output), "/", formatButtonOutput(hold)});
}
