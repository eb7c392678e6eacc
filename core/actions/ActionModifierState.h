/*
 * Keeps a set of held modifier keys as bits of one integer, with the usual set operations done by
 * masks. Each named key has one bit of its own. A state comes from the four held flags, from a raw
 * value or from a list of other states; the operators give new values, while insert and remove
 * change the state in place.
 */
#pragma once

#include <cstdint>
#include <initializer_list>

namespace glimmet {

// The modifier keys held when an action was chosen. On Linux, Ctrl plays command, Alt plays
// option and Super plays control, as for every other chord of the program.
struct ActionModifierState {
    std::uint64_t rawValue = 0;

    constexpr ActionModifierState() = default;
    constexpr explicit ActionModifierState(std::uint64_t raw) : rawValue(raw) {}
    constexpr ActionModifierState(std::initializer_list<ActionModifierState> members) {
        for (const ActionModifierState member : members) {
            rawValue |= member.rawValue;
        }
    }

    // Only declared here, since the type is incomplete inside its own body; the constexpr
    // definitions follow below the struct.
    static const ActionModifierState shift;
    static const ActionModifierState option;
    static const ActionModifierState command;
    static const ActionModifierState control;

    // From the four keys as held; nothing else counts.
    static constexpr ActionModifierState fromKeys(bool shiftHeld, bool optionHeld, bool commandHeld,
                                                  bool controlHeld) {
        // Shift and command held give 1 | 4 = 5; the bits match the named constants below and must
        // change with them.
        return ActionModifierState((shiftHeld ? 1u : 0u) | (optionHeld ? 2u : 0u) | (commandHeld ? 4u : 0u) |
                                   (controlHeld ? 8u : 0u));
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    // Needs every bit of member: 5 contains 1 but not 3, and any state contains the empty one.
    constexpr bool contains(ActionModifierState member) const {
        return (rawValue & member.rawValue) == member.rawValue;
    }
    constexpr void insert(ActionModifierState member) { rawValue |= member.rawValue; }
    constexpr void remove(ActionModifierState member) { rawValue &= ~member.rawValue; }

    constexpr ActionModifierState operator|(ActionModifierState other) const {
        return ActionModifierState(rawValue | other.rawValue);
    }
    constexpr ActionModifierState operator&(ActionModifierState other) const {
        return ActionModifierState(rawValue & other.rawValue);
    }
    constexpr bool operator==(const ActionModifierState&) const = default;
};

inline constexpr ActionModifierState ActionModifierState::shift(1);
inline constexpr ActionModifierState ActionModifierState::option(2);
inline constexpr ActionModifierState ActionModifierState::command(4);
inline constexpr ActionModifierState ActionModifierState::control(8);

}  // namespace glimmet
