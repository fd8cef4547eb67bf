// Chooses a command by the network and application task codes and runs its handler.
#pragma once

#include "exchange/request.hpp"

namespace quorvel {

// Logs the "poste" line and runs the handler that bytes 2 and 3 name; a code without one gets
// the unknown-command reply and an operator notice in request.operator_notice.
void dispatch(Request& request);

// The operator notice's title.
inline constexpr const char* notice_title = " QUORV info";

}  // namespace quorvel
