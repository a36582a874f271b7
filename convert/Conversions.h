// The two implementations of IConversion, made by OpenConversion.
#pragma once

#include "convert/Conversion.h"

#include <memory>
#include <string>

namespace quavel {

std::unique_ptr<IConversion> OpenExactConversion(const std::string& path);
std::unique_ptr<IConversion> OpenFilteredConversion(const std::string& path);

}  // namespace quavel
