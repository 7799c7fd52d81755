// The Kovrid deliverable's second class: its title and credits cards, drawn from the text styles
// of its data folder. Everything is the shared text object's.
#pragma once

#include "text/TextBase.h"

namespace style {

class KovridText : public TextBase {};

}  // namespace style
