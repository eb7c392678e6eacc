#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Programs that run code, seen as families rather than names, and what in the code given to them
// would run a command or evaluate a value. The selected text reaches every program a script
// starts (it is in their environment), so code that hands any value to a shell or an evaluator
// may hand it the text.
namespace glimmet::ShellInterpreterCode {

// The family of the program a command names: its name without folder and version ("python3.12"
// and "/opt/bin/python3.12" are "python", "gawk-5.3" is "gawk", "ksh2020" is "ksh"), where `known`
// takes what is left; "sh" for the running shell under another name (/proc/self/exe, a file
// descriptor); otherwise the name without its folder.
std::string family(std::string_view invoked, const std::function<bool(std::string_view)>& known);

// What in `code`, written for the language of `family`, could run a command or evaluate a value
// ("system", "s///e", "| getline"); none when nothing in it can. A family with no form known to be
// safe names itself.
std::optional<std::string> runner(std::string_view family, std::string_view code);

}  // namespace glimmet::ShellInterpreterCode
