// What the style commands share: creating a registered style, checking its answers, its texts.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "host/tool/ModuleLibrary.h"
#include "host/tool/RegisteredClasses.h"
#include "interfaces/vxstyle.h"

// The styles' category, as messages name it.
extern const ClassKind kStyleClasses;
// The text classes' category.
extern const ClassKind kTextClasses;

// The style object from its module's class factory, as the host makes it. Throws ToolFailure.
ComPtr<IVXStyle> CreateStyle(ModuleLibrary& module, const FoundClass& found);

// Throws ToolFailure "<what>: <the code in words>" for a failure code.
void Check(HRESULT hr, const char* what);

// A BSTR as UTF-8; empty for null.
std::string Text(BSTR b);

// The lines of the error information that the last call of `object`'s interface `iid` left on
// this thread (its description, one line each), taken from the thread; none when the object does
// not say it leaves error information for that interface, or left none.
std::vector<std::string> TakeErrorLines(IUnknown* object, REFIID iid);

// The style's name in the current locale with its module's name, "Bramel (Y31903_Bramel)"; the
// module's name alone when the style gives none.
std::string StyleDisplayName(IVXStyle* style, const FoundClass& found);

// Refuses a locale id the styles have no texts for, with the list of the ids.
CLI::Validator LocaleIds();
