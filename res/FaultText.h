// The window's words for the core's faults: the dialog's own texts, exactly as it shows them.
#pragma once

#include "base/Message.h"

#include <string>

namespace quavel {

std::string WindowText(const CFault& fault);

// The start of a file as a message names it (its first bytes from head: four, or twelve where
// they begin "RIFF"), printable ASCII, others as \xNN.
std::string FileStart(const std::string& head);

// Why a file cannot be opened, from what the system says of it now, and what to do.
std::string CannotOpenReason(const std::string& path);

// Why the filtered conversion cannot open a file (a fault SoundOpenFailed), and what to do;
// libsndfile's own reason where nothing more is known of the file.
std::string SoundOpenReason(const CFault& fault);

// Why the exact conversion refuses a WAV (IConversion::Refusal's particulars), in the English
// both the window's refusal line and the command line give: "mono 16-bit is not taken by the
// exact conversion (...)", "its samples are µ-law, not PCM"; empty for None.
std::string ExactProblemText(const CExactProblem& problem);

// What a message box shows: a front end's own words, or the fault in the window's.
std::string MessageText(const CMessage& message);

}  // namespace quavel
