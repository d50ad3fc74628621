/*
 * Explicitly instantiates the array template for int and void* elements.
 */
#include "foundation/VArray.h"

template class VArray<int>;
template class VArray<void*>;
