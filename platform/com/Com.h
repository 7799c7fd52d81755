// Everything of the COM stand-in in one include.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/classtable.h"
#include "platform/com/comptr.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
