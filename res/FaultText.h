// The window's words for the core's faults: the dialog's own texts, exactly as it shows them.
#pragma once

#include "base/Message.h"

#include <string>

namespace quavel {

std::string WindowText(const CFault& fault);

// What a message box shows: a front end's own words, or the fault in the window's.
std::string MessageText(const CMessage& message);

}  // namespace quavel
