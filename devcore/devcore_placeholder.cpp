// The development core's exports are added with the operation table.
#include "kestrine_abi.h"
