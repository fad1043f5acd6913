#pragma once

#include "core/runtime_error.h"
#include "core/value.h"
#include "support/kit.h"

#include <exception>
#include <string>
#include <vector>

namespace dyx {

/// Makes ERRORDIALOG the handler of every runtime error, and lets C++ failures that
/// reach no handler of their own (an exception no one catches, std::terminate) end in
/// the same report and dialog.
void ERRORSYS();

/// Settles the quiet errors (division by zero, an open or append refused by another
/// process) without a word; reports every other error in "Error.log" and in the dialog,
/// and gives the user's choice: retry, default, or the end of the program (status 1).
ErrorOutcome ERRORDIALOG(const ErrorRecord& rec);

/// A parameter's or local value's text in the report: text in double quotes,
/// "Classe: " + class of an object, "Tamanho: " + length of a list in 4 places, anything
/// else as the report renders values.
std::string CGETINFO(const Value& value);

namespace errors {

/// What the user chose in the dialog.
enum class Choice { Quit, Retry, Default };

/// The dialog for an error: its size, the message with its line end, the stack lines,
/// the list and the buttons the error allows, placed by their number. `ntFamily` gives
/// the taller dialog of the NT family of Windows, which this program always takes.
ErrorDialogRequest errorDialogLayout(const ErrorRecord& rec, const std::vector<std::string>& stack,
                                     bool ntFamily);
/// The choice each button of that layout stands for, in the layout's order.
std::vector<Choice> errorDialogChoices(const ErrorRecord& rec);

/// The error record of a C++ failure that reached no handler: the record of a
/// RuntimeError (which may then neither retry nor default), the type and text of any
/// other std::exception, or an abnormal end without an exception.
ErrorRecord recordOfFailure(std::exception_ptr failure);

/// The end of a C++ failure that reached no handler: the report, the dialog with
/// "&Sair" only, and the end of the program with status 1. std::terminate comes here.
[[noreturn]] void reportFailure(std::exception_ptr failure);

} // namespace errors

} // namespace dyx
