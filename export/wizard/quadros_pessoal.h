#pragma once

#include <functional>

namespace dyx {

class WizardState;

/// The personnel-tables export wizard, from opening to closing: the "/QP2004" job.
void QUADROSPESSOAL2004();

/// QUADROSPESSOAL2004 with the dialog left to `showDialog`, which shows it over the state
/// and returns once it has ended: the state and the firm table, the help file and topic,
/// the dialog, then the topic again. A firm table that cannot be opened ends the wizard
/// before any window shows; the table stays open after the wizard.
void runQuadrosPessoal(const std::function<void(WizardState&)>& showDialog);

} // namespace dyx
