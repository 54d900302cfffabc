#include "convert/TextHelpers.h"

#include "convert/ConvertError.h"
