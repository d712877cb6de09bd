// The manifest hand-over (subcommand 9): the controller collects the header
// and four digest parts, then checks the drop box and carries out its
// manifest into the partitions. See sim/README.md.
#ifndef SIM_IPMI_HANDOVER_H
#define SIM_IPMI_HANDOVER_H

#include "sim/ipmi/Controller.h"

namespace simipmi {

// Answers one hand-over request: the completion code in x.data[2].
void answerHandOver(const nlohmann::json& description, nlohmann::json& state, const std::string& root, Exchange& x);

} // namespace simipmi

#endif
