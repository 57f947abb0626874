#pragma once
// The marks on a table's changed lines, shown alike in the distance-vector
// and the link-state window.

#include "uAenderung.h"

#include "platform/memo.h"

#include <vector>

// Marks lines of a memo, new ones green and changed ones yellow, by a
// background drawn over it; its text stays as it is.
void ZeigeMarken(platform::TMemo* memo, const std::vector<TZeilenAenderung>& marken);
