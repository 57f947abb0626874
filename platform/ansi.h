#pragma once
// 8-bit text in the Windows-1252 code page, the programs' native string type.
// Widgets hold Unicode; everything the programs compute on is 8-bit.

#include <QString>
#include <string>
#include <string_view>

namespace platform {

using AnsiString = std::string;

// Exact for all 256 codes: the five codes the code page leaves undefined
// map to the C1 control characters of the same value, as Windows does.
QString fromAnsi(std::string_view text);

// Characters the code page lacks become '?'.
AnsiString toAnsi(const QString& text);

// Upper-casing by the code page's rules: a-z, the accented letters
// (ä to Ä = 196), š, œ, ž and ÿ to Ÿ. ß, µ and the division sign stay.
AnsiString AnsiUpperCase(std::string_view text);

} // namespace platform
