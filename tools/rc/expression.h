// Numeric and style expressions of a resource script.
//
// Values are computed in 64 bits and checked where they are stored (a WORD, a DWORD, a
// coordinate). A value is "long" when any number in it carries the L suffix: inline RCDATA
// stores such values as DWORDs. The compiler knows the documented values of the window,
// dialog, control, virtual-key and tool-bar constants, so a script needs no system header;
// a #define of the same name in the script wins.
#pragma once

#include "lexer.h"

#include <cstdint>
#include <string>

namespace rc {

struct Value {
    int64_t value = 0;
    bool isLong = false;
};

enum class UndefinedNames { AreErrors, AreZero };

// `what` names the value in messages: "expected <what>, found ...".
Value ParseExpression(TokenSource& tokens, const std::string& what,
                      UndefinedNames undefined = UndefinedNames::AreErrors);

// A style: terms joined by '|', each either an expression, which is added, or NOT followed
// by a term, which is taken away; starting from `initial` (a control's default style).
uint32_t ParseStyle(TokenSource& tokens, uint32_t initial, const std::string& what);

// True when the token can start an expression.
bool StartsExpression(const Token& token);

bool LookupConstant(const std::string& name, int64_t* value);

}  // namespace rc
