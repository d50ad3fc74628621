// Attribute, user-data and definition records.
#include "gfx.h"
#include "walker.h"

void zsf_install_attribute_handlers(BStreamFileToolkit&) {}
