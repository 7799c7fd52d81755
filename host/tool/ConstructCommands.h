// vxhost construct PROJECT --style NAME [--out FILE.xtl] [--preview] [--seed N] [--duration S]
// [--locale ID]: makes a movie of a project with a registered style, the way the host application
// does (registry, category, class factory, durations), saves the rendered timeline as XTL and
// prints a short summary. Ctrl-C asks the style to cancel; no half-written file is left.
#pragma once

#include "host/tool/ToolCommand.h"

void AddConstructCommands(CLI::App& app, ToolContext& context);
